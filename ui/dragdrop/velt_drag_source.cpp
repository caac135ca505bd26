/*
 * Makes a drag's files when the first request for its URL list comes, and answers every request
 * with the same list. retrieveData counts the requests it is serving, starts a HeldDragRelease and
 * calls render. render runs render_into on a worker under a progress dialog. render_into makes
 * folders in order and hands files to a pool, where render_entry and OnRenderFileData decrypt or
 * copy each one while a digest takes in what is written. The written states are recorded
 * afterwards, or on cancel everything made is removed.
 */
#include "ui/dragdrop/velt_drag_source.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <map>
#include <system_error>
#include <utility>

#include "engine/byte_stream.h"
#include "engine/file_io.h"
#include "engine/key_engine.h"
#include "services/decryption.h"
#include "services/drive_bounds.h"
#include "services/file_state.h"
#include "services/file_work_pool.h"
#include "services/hand_out_folder.h"
#include "services/queued_requests.h"
#include "services/service_context.h"
#include "services/service_log.h"
#include "services/source_file.h"
#include "ui/dragdrop/held_drag_release.h"
#include "ui/dragdrop/work_with_progress.h"
#include "ui/files/file_urls.h"
#include "ui/window/fitting_settings_offer.h"
#include "ui/window/offer_later.h"
#include "ui/window/reporting_failures.h"

namespace morva {

namespace {

namespace fs = std::filesystem;

// The only format offered, and the only one retrieveData answers.
const QString UriListFormat = QStringLiteral("text/uri-list");

// The storage medium reported in the request line: contents handed over
// through memory.
constexpr int MemoryMedium = 1;

fs::filesystem_error failure(const char* operation, const fs::path& path) {
  return fs::filesystem_error(operation, path, std::error_code(errno, std::system_category()));
}

// mkdir leaves group and others without access and fails if the name exists, rather than reusing
// it.
void make_private_folder(const fs::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0) throw failure("create_directory", folder);
}

// Writes the file whole: it appears under its name complete or not at all.
void store(const fs::path& output, ByteSource& contents, const StreamWatch& watch, const ByteTap& tap) {
  AtomicFileWriter file(output.string());
  TappedSink tapped(file, tap);
  // If pump throws, as when the watch stops it, commit is never reached.
  pump(contents, contents.remaining(), tapped, watch);
  file.commit();
}

}  // namespace

VeltDragSource::VeltDragSource(ServiceContext& context, bool decrypt, QWidget* window)
    : context_(context), decryptOnRender(decrypt), window_(window) {}

// describe_drag_entry runs before either push, so a throw leaves both vectors unchanged and index
// i still matches.
void VeltDragSource::addEntry(const fs::path& entry, const fs::path& base) {
  descriptors_.push_back(describe_drag_entry(entry, base, decryptOnRender, context_.encryption));
  sourcePaths.push_back(entry.string());
}

QStringList VeltDragSource::formats() const { return {UriListFormat}; }

QVariant VeltDragSource::retrieveData(const QString& mimeType, QMetaType) const {
  if (mimeType != UriListFormat) return {};
  // The count keeps serving() true for the whole call, including the wait while events are
  // handled, so HeldDrags keeps this drag.
  ++requestsServed_;
  if (!rendered_) {
    // render sets renderStarted_ first, so a request that comes in while the files are made only
    // waits.
    if (!renderStarted_) {
      heldRelease_ = std::make_unique<HeldDragRelease>(window_);
      render();
    } else {
      handle_events_until([this] { return renderFinished_.load(); });
    }
    // Whichever request gets here first builds the list and releases the button once. After a
    // cancel topEntries_ is empty, so the release goes on at once.
    if (!rendered_) {
      QList<QUrl> entries;
      for (const fs::path& entry : topEntries_) entries.append(file_url(entry));
      rendered_ = entries;
      heldRelease_->hand_on_after_answer(entries.isEmpty());
    }
  }
  QVariantList urls;
  for (const QUrl& url : *rendered_) urls.append(url);
  --requestsServed_;
  return urls;
}

void VeltDragSource::render() const {
  renderStarted_ = true;
  reporting_failures([&] {
    HandOutFolder& handOut = context_.handedOut.new_folder("drag");
    FileProgress progress;
    const Generation generation = context_.generation.load();
    work_with_progress(
        window_, decryptOnRender ? "Decrypting for the drop:" : "Copying for the drop:", file_count(), progress,
        [&] {
          reporting_failures([&] { topEntries_ = render_into(handOut, progress, generation); });
          renderFinished_ = true;
        },
        file_bytes_total());
  });
  // Also when not even the folder for the files could be made.
  renderFinished_ = true;
  // The offer runs later with copies of the window pointer and the source, after the files are
  // made.
  if (const std::optional<std::string> source = keysDoNotFit_)
    offer_later(window_, [&context = context_, window = window_, source = *source] {
      reporting_failures([&] { offer_fitting_settings(window, context, source); });
    });
}

std::size_t VeltDragSource::file_count() const {
  return static_cast<std::size_t>(std::count_if(descriptors_.begin(), descriptors_.end(),
                                                [](const DragDescriptor& descriptor) { return !descriptor.isFolder; }));
}

std::uint64_t VeltDragSource::file_bytes_total() const {
  std::uint64_t total = 0;
  // Only files add their sizes: files of 10 and 20 bytes beside a folder give 30.
  for (std::size_t lindex = 0; lindex < descriptors_.size(); ++lindex)
    if (!descriptors_[lindex].isFolder) total += file_bytes(sourcePaths[lindex]);
  return total;
}

std::vector<fs::path> VeltDragSource::render_into(HandOutFolder& handOut, FileProgress& progress,
                                                  Generation generation) const {
  // Every entry is listed in the manifest before anything is made.
  for (std::size_t lindex = 0; lindex < descriptors_.size(); ++lindex)
    handOut.list(descriptors_[lindex].name,
                 descriptors_[lindex].isFolder ? HandOutKind::DraggedFolder : HandOutKind::DraggedFile,
                 sourcePaths[lindex]);
  handOut.save_manifest();
  const fs::path folder = handOut.path();
  // Sized up front, so each task writes only its own slot through a reference that no growth can
  // invalidate.
  std::vector<RenderedEntry> entries(descriptors_.size());
  // The dialog's Cancel, or the status line's, which drops the files of a
  // drag-out that started before it.
  const auto canceled = [&] {
    // A status-line Cancel after this drag's generation sets the dialog's flag, so both stop the
    // same way.
    if (cancelled_since(context_, generation)) progress.canceled = true;
    return progress.canceled.load();
  };
  const auto leave_out = [this](std::size_t lindex) {
    cancel_queued_file(context_, WorkKind::DragOut, sourcePaths[lindex]);
  };
  // The bytes of every file as they pass, for the dialog; each file stops
  // at a Cancel, leaving nothing.
  const StreamWatch watch{[&progress](std::uint64_t bytes) { progress.bytes += bytes; }, canceled};
  {
    // The tasks hold references to this function's locals, so the pool is scoped to end before
    // they are read.
    FileWorkPool files(file_work_threads(), log_failure_with("ERROR: "));
    for (std::size_t lindex = 0; lindex < descriptors_.size(); ++lindex)
      if (!descriptors_[lindex].isFolder)
        context_.progress.queue_file(WorkKind::DragOut, file_bytes(sourcePaths[lindex]));
    std::size_t lindex = 0;
    // Submitting stops at the first cancel, and lindex then marks the first entry never handed to
    // the pool.
    for (; lindex < descriptors_.size() && !canceled(); ++lindex) {
      const fs::path output = folder / descriptors_[lindex].name;
      // A folder is made here, before the files that go into it are handed on.
      if (descriptors_[lindex].isFolder) {
        // Made on this thread in drag order, so a folder exists before any task writes into it.
        render_entry(lindex, output, entries[lindex]);
        continue;
      }
      files.submit([this, lindex, output, &entry = entries[lindex], &progress, &canceled, &leave_out, &watch] {
        if (canceled()) {
          leave_out(lindex);
          return;
        }
        // Done when the file was made (entry.rendered), failed otherwise.
        if (run_counted(
                context_.progress, WorkKind::DragOut, sourcePaths[lindex],
                [&](const StreamWatch& counting) {
                  render_entry(lindex, output, entry, counting);
                  return entry.rendered;
                },
                watch) != FileOutcome::Cancelled)
          ++progress.finished;
      });
    }
    for (; lindex < descriptors_.size(); ++lindex)
      if (!descriptors_[lindex].isFolder) leave_out(lindex);
  }  // every file started is finished once the pool has ended
  // Logs are published after the pool ends, in drag order, whatever order the threads finished in.
  for (const RenderedEntry& entry : entries) publish_logs(entry.log);
  if (progress.canceled) {
    // Nobody has seen what was made: it goes at once.
    handOut.remove_unchanged();
    handOut.settle({});
    publish_log(
        fmt::format("Drag out canceled after {} of {} files; those made were removed and nothing was handed over",
                    progress.finished.load(), file_count()));
    return {};
  }
  // Handed over only once recorded: a file left unrecorded is removed unseen.
  // What each file holds was taken as it was written, not read back.
  std::map<fs::path, FileState> written;
  for (std::size_t lindex = 0; lindex < descriptors_.size(); ++lindex)
    if (entries[lindex].written) written.emplace(descriptors_[lindex].name, *entries[lindex].written);
  handOut.record_handed_out(written);
  std::vector<fs::path> topEntries;
  for (std::size_t lindex = 0; lindex < descriptors_.size(); ++lindex)
    if (entries[lindex].rendered && !descriptors_[lindex].name.has_parent_path())
      topEntries.push_back(folder / descriptors_[lindex].name);
  return topEntries;
}

void VeltDragSource::render_entry(std::size_t lindex, const fs::path& output, RenderedEntry& entry,
                                  const StreamWatch& watch) const {
  LogBatch batch;
  const DragDescriptor& descriptor = descriptors_[lindex];
  try {
    if (descriptor.isFolder) {
      // A folder reached through a link out of the drive may throw here, before it is made.
      require_no_link_out_of_drive(context_, sourcePaths[lindex], "not copied");
      make_private_folder(output);
    }
    FileStateDigest written;
    entry.rendered = descriptor.isFolder || OnRenderFileData(lindex, output, watch, written);
    if (entry.rendered && !descriptor.isFolder) entry.written = written.finish();
  } catch (const StreamStopped&) {
    entry.log = batch.take();
    throw;
  } catch (const std::exception& error) {
    publish_log(fmt::format("ERROR: {}", error.what()));
  }
  entry.log = batch.take();
}

bool VeltDragSource::OnRenderFileData(std::size_t lindex, const fs::path& output, const StreamWatch& watch,
                                      FileStateDigest& written) const {
  publish_log(fmt::format("VeltOleDataSource::OnRenderFileData(): request for cf_FILECONTENTS, lindex={}, tymed={}",
                          lindex, MemoryMedium));
  const std::string& source = sourcePaths[lindex];
  // Each written piece also goes into the digest, so the file's state is known without reading it
  // back.
  const ByteTap tap = [&written](const std::uint8_t* data, std::size_t size) { written.add(data, size); };
  if (decryptOnRender) {
    // Streamed into the file, which appears whole once the tag verified.
    KeyEngine engine;
    engine.watch = watch;
    engine.outputTap = tap;
    DecryptFailure failure = DecryptFailure::None;
    if (!decrypt_file(context_, source, engine, output.string(), &failure)) {
      publish_log(fmt::format("Decrypt of '{}' FAILED!", source));
      // File threads run side by side, so the first source whose keys did not fit is recorded
      // under the lock.
      const std::lock_guard lock(keysDoNotFitLock_);
      if (failure == DecryptFailure::KeysDoNotFit && !keysDoNotFit_) keysDoNotFit_ = source;
      return false;
    }
    publish_log(fmt::format("Decrypted {}!", source));
  } else {
    const SourceFile file(context_, source, "not copied");
    FileSource stored(file.path().string());
    store(output, stored, watch, tap);
    publish_log(fmt::format("Copied {}!", source));
  }
  // The descriptor's system-clock time is converted to the file clock.
  fs::last_write_time(output, std::chrono::file_clock::from_sys(descriptors_[lindex].writeTime));
  return true;
}

}  // namespace morva
