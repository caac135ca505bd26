#pragma once

// The data of a drag out of the file view: a list of local file URLs
// (text/uri-list), made only when the receiving side asks for it. At that
// moment every entry of the drag is decrypted (or copied as it is stored)
// into a fresh folder of its own inside the private folder for decrypted
// copies (see choose_hand_out_place): folders 0700, files 0600 and written whole,
// each file with its source's write time without the fraction of a second.
// The URLs of the drag's top entries are handed over; a folder brings its
// contents along. This happens once per drag: a later request gets the same
// list. The folder stays while the program runs, since the receiving side
// may read the files after the drop, and goes when the program ends (see
// HandedOutFiles).
//
// Log lines, per file:
//   "VeltOleDataSource::OnRenderFileData(): request for cf_FILECONTENTS, lindex=<i>, tymed=1"
//       i is the entry's index in the drag; tymed 1 says that the contents
//       are handed over through memory
//   "Decrypted <source>!"
//   "Decrypt of '<source>' FAILED!"     the file is left out, the others still come
// When a file failed because its tag did not verify, the other Expert
// settings are offered once the files are made (offer_fitting_settings).
//   "Copied <source>!"
// A file that cannot be written, or one inside the drive reached through a
// link that leads out of it, is left out after an "ERROR: " line.
//
// Each file is streamed into its place, decrypted or as stored, so that a
// file of any size passes with little memory. The files are rendered side
// by side on a pool of file threads while the window goes on handling
// events, with a progress dialog in files and bytes and a Cancel button
// once it takes a moment (work_with_progress); each entry's lines are
// logged together, in the order of the drag. On Cancel the files not yet
// started are left out (each after "Cancelled <source>"), those under way
// stop and leave nothing, those made are removed at once, and the
// receiving side gets no files, now or when it asks again:
//   "Drag out canceled after <n> of <N> files; those made were removed and nothing was handed over"
// The status line's Cancel does the same to a drag-out that started before
// it. The files are counted in the drive's work progress as drag-out work:
// all queued when the rendering starts, then done or failed as each is
// made, or cancelled when left out.
// A request that comes while the files are being made (the receiving side
// may ask again at the drop) waits for the same files. A release of the
// drag's button meanwhile is held back until the target has the files
// (HeldDragRelease). The drag that holds
// the data must not go meanwhile: see serving and HeldDrags.

#include <QList>
#include <QMimeData>
#include <QUrl>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/byte_stream.h"
#include "services/file_state.h"
#include "services/queued_requests.h"
#include "ui/dragdrop/drag_descriptor.h"
#include "ui/dragdrop/held_drag_release.h"

class QWidget;

namespace morva {

class HandOutFolder;
struct FileProgress;
struct ServiceContext;

class VeltDragSource : public QMimeData {
 public:
  // Decrypting with the binding of the folder shown, or copying as stored;
  // the progress dialog goes over `window`.
  VeltDragSource(ServiceContext& context, bool decryptOnRender, QWidget* window = nullptr);

  // Adds the next entry of the drag (see collect_drag_entries), which lies
  // in the base folder or below it, each folder before its contents.
  // Throws what describe_drag_entry throws.
  void addEntry(const std::filesystem::path& entry, const std::filesystem::path& base);

  QStringList formats() const override;

  // Whether a request for the files is being served.
  bool serving() const { return requestsServed_ > 0; }

 protected:
  QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

 private:
  // What rendering one entry gave: whether it is there, what a file holds
  // as it was written, and its log lines.
  struct RenderedEntry {
    bool rendered = false;
    std::optional<FileState> written;
    std::vector<std::string> log;
  };

  void render() const;
  std::size_t file_count() const;
  std::uint64_t file_bytes_total() const;
  // Makes every entry in the hand-out folder and returns the paths of the
  // top entries handed out; none when canceled. Runs on a thread of its own.
  // The Cancel of the status line counts when it comes after `generation`.
  std::vector<std::filesystem::path> render_into(HandOutFolder& handOut, FileProgress& progress,
                                                 Generation generation) const;
  // Makes entry `lindex`, a folder or a file, at `output`, its bytes passing
  // by the watch; throws only StreamStopped, when the watch stops it, and
  // never touches the window, since the window's thread waits for it.
  void render_entry(std::size_t lindex, const std::filesystem::path& output, RenderedEntry& entry,
                    const StreamWatch& watch = {}) const;
  // Streams the contents of entry `lindex`, a file, into `output`, each
  // piece also into `written`; false when it is left out. Throws
  // StreamStopped when the watch stops it; no file is left then.
  bool OnRenderFileData(std::size_t lindex, const std::filesystem::path& output, const StreamWatch& watch,
                        FileStateDigest& written) const;

  ServiceContext& context_;
  const bool decryptOnRender;
  // Entry i's full path, UTF-8; descriptor i describes it.
  std::vector<std::string> sourcePaths;
  std::vector<DragDescriptor> descriptors_;
  mutable std::optional<QList<QUrl>> rendered_;
  QWidget* window_;
  // While the files are made, the window handles events, among them
  // perhaps another request for them. The top entries are written by the
  // thread that makes the files before it sets renderFinished_.
  mutable bool renderStarted_ = false;
  mutable std::atomic<bool> renderFinished_{false};
  mutable std::vector<std::filesystem::path> topEntries_;
  mutable int requestsServed_ = 0;
  // The drag's button comes up over the target only once it has the files.
  mutable std::unique_ptr<HeldDragRelease> heldRelease_;
  // The first file that the binding's keys did not fit with the current
  // settings, written by the file threads.
  mutable std::mutex keysDoNotFitLock_;
  mutable std::optional<std::string> keysDoNotFit_;
};

}  // namespace morva
