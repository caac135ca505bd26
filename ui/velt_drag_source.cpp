/*
 * Supplies a drag's files as a URI list, creating them only when the drop target first asks for
 * the data. The first request lists every entry in a new hand-out folder and saves its manifest,
 * makes folders in order on the calling thread and gives files to a worker pool, then publishes
 * each entry's log in entry order. Each file is decrypted into memory or copied as stored, written
 * whole, and given the entry's write time. The resulting URLs are kept, so later requests reuse
 * them.
 */
#include "ui/velt_drag_source.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "engine/byte_stream.h"
#include "engine/file_io.h"
#include "engine/key_engine.h"
#include "services/decryption.h"
#include "services/drive_bounds.h"
#include "services/file_work_pool.h"
#include "services/hand_out_folder.h"
#include "services/service_context.h"
#include "services/service_log.h"
#include "services/source_file.h"
#include "ui/file_urls.h"
#include "ui/private_temp_folder.h"
#include "ui/reporting_failures.h"

namespace morva {

namespace {

namespace fs = std::filesystem;

const QString UriListFormat = QStringLiteral("text/uri-list");

// The storage medium reported in the request line: contents handed over
// through memory.
constexpr int MemoryMedium = 1;

// Reads errno when called, so it must come straight after the failing system call, before anything
// else can change errno.
fs::filesystem_error failure(const char* operation, const fs::path& path) {
  return fs::filesystem_error(operation, path, std::error_code(errno, std::system_category()));
}

void make_private_folder(const fs::path& folder) {
  // Mode 0700 keeps the folder to its owner; mkdir fails if the folder already exists.
  if (::mkdir(folder.c_str(), 0700) != 0) throw failure("create_directory", folder);
}

// Writes the file whole: it appears under its name complete or not at all.
void store(const fs::path& output, ByteSource& contents) {
  AtomicFileWriter file(output.string());
  pump(contents, contents.remaining(), file);
  file.commit();
}

}  // namespace

VeltDragSource::VeltDragSource(ServiceContext& context, bool decrypt) : context_(context), decryptOnRender(decrypt) {}

// descriptors_ and sourcePaths stay parallel: index lindex of each names the same entry, as render
// and render_entry assume.
void VeltDragSource::addEntry(const fs::path& entry, const fs::path& base) {
  descriptors_.push_back(describe_drag_entry(entry, base, decryptOnRender, context_.encryption));
  sourcePaths.push_back(entry.string());
}

QStringList VeltDragSource::formats() const { return {UriListFormat}; }

QVariant VeltDragSource::retrieveData(const QString& mimeType, QMetaType) const {
  if (mimeType != UriListFormat) return {};
  // A failed render is kept as an empty list, so a later request does not retry it.
  if (!rendered_) rendered_ = render();
  QVariantList urls;
  for (const QUrl& url : *rendered_) urls.append(url);
  return urls;
}

QList<QUrl> VeltDragSource::render() const {
  QList<QUrl> urls;
  // A failure in any step below is logged and leaves urls empty, so the drop receives no files.
  reporting_failures([&] {
    HandOutFolder& handOut = context_.handedOut.new_folder(private_temp_folder(), "drag");
    for (std::size_t lindex = 0; lindex < descriptors_.size(); ++lindex)
      handOut.list(descriptors_[lindex].name,
                   descriptors_[lindex].isFolder ? HandOutKind::DraggedFolder : HandOutKind::DraggedFile,
                   sourcePaths[lindex]);
    handOut.save_manifest();
    const fs::path folder = handOut.path();
    // One slot per entry, each written only by its own task, so the workers share no slot.
    std::vector<RenderedEntry> entries(descriptors_.size());
    {
      FileWorkPool files(file_work_threads(), log_failure_with("ERROR: "));
      for (std::size_t lindex = 0; lindex < descriptors_.size(); ++lindex) {
        const fs::path output = folder / descriptors_[lindex].name;
        // A folder is made here, before the files that go into it are handed on.
        if (descriptors_[lindex].isFolder)
          render_entry(lindex, output, entries[lindex]);
        else
          files.submit([this, lindex, output, &entry = entries[lindex]] { render_entry(lindex, output, entry); });
      }
    }  // every file is rendered once the pool has ended
    QList<QUrl> topEntries;
    for (std::size_t lindex = 0; lindex < descriptors_.size(); ++lindex) {
      // Logs come out in entry order, not in the order the workers finished.
      publish_logs(entries[lindex].log);
      // Only names without a parent path get a URL: "a/b.txt" has parent "a" and travels inside
      // that folder.
      if (entries[lindex].rendered && !descriptors_[lindex].name.has_parent_path())
        topEntries.append(file_url(folder / descriptors_[lindex].name));
    }
    // Handed over only once recorded: a file left unrecorded is removed unseen.
    handOut.record_handed_out();
    urls = topEntries;
  });
  return urls;
}

void VeltDragSource::render_entry(std::size_t lindex, const fs::path& output, RenderedEntry& entry) const {
  LogBatch batch;
  const DragDescriptor& descriptor = descriptors_[lindex];
  reporting_failures([&] {
    if (descriptor.isFolder) {
      // If this throws, the folder is not made and entry.rendered is left unset.
      require_no_link_out_of_drive(context_, sourcePaths[lindex], "not copied");
      make_private_folder(output);
    }
    // A folder counts as rendered once made, a file only when OnRenderFileData returns true.
    entry.rendered = descriptor.isFolder || OnRenderFileData(lindex, output);
  });
  entry.log = batch.take();
}

bool VeltDragSource::OnRenderFileData(std::size_t lindex, const fs::path& output) const {
  publish_log(fmt::format("VeltOleDataSource::OnRenderFileData(): request for cf_FILECONTENTS, lindex={}, tymed={}",
                          lindex, MemoryMedium));
  const std::string& source = sourcePaths[lindex];
  if (decryptOnRender) {
    KeyEngine engine;
    // On failure nothing is written to output.
    if (!decrypt_file(context_, source, engine, std::nullopt)) {
      publish_log(fmt::format("Decrypt of '{}' FAILED!", source));
      return false;
    }
    publish_log(fmt::format("Decrypted {}!", source));
    StringSource plaintext(std::move(engine.outputBuffer));
    store(output, plaintext);
  } else {
    // The stored bytes are copied as they are, without decrypting.
    const SourceFile file(context_, source, "not copied");
    FileSource stored(file.path().string());
    store(output, stored);
    publish_log(fmt::format("Copied {}!", source));
  }
  // Set after the write, which would otherwise leave the current time on the file.
  fs::last_write_time(output, std::chrono::file_clock::from_sys(descriptors_[lindex].writeTime));
  return true;
}

}  // namespace morva
