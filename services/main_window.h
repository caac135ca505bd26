#pragma once

// The operations through which the workers change the main window: the
// caption, the folder tree, the file view, the keypic view and the log pane.
//
// Every call is synchronous for the caller: the window carries it out on its
// own thread while the calling worker waits, and returns after the last
// change is made. The window's thread never waits for a worker, so a worker
// blocked in a call always completes. Any worker may call any operation;
// calls from several workers are carried out one at a time.
//
// The services reach the window only through the process-wide main window
// below. It is empty before the window exists and after it has closed, and
// the workers then skip their window updates.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morva {

// A folder tree item, opaque to the services.
enum class TreeItem : std::uintptr_t { None = 0 };

// The IconImage pixel value of a transparent pixel: blue 254, green 0, red 254.
inline constexpr std::uint32_t TransparentIconPixel = 0x00FE00FE;

// A picture for the keypic view (128 x 128 in practice): row-major from the
// top, each pixel the bytes blue, green, red, alpha, read as a little-endian
// 32-bit value.
struct IconImage {
  std::vector<std::uint32_t> pixels;
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// An entry of a folder listing, for a row of the file view.
struct ListedEntry {
  std::filesystem::path path;
  bool isFolder = false;
};

// The file view's sort column (0 name, 1 date modified, 2 type, 3 size) and
// that column's direction.
struct SortState {
  std::int32_t column = 0;
  bool descending = false;
};

// A dropped file whose name is taken in the drive folder it goes to.
struct NameConflict {
  std::filesystem::path driveFile;  // the file of that name in the drive
  std::filesystem::path dropped;    // the file dropped
};

enum class ConflictChoice { Replace, KeepBoth, Skip };

// The user's answer to a name conflict; with applyToAll it holds for the
// rest of the drop.
struct ConflictAnswer {
  ConflictChoice choice = ConflictChoice::KeepBoth;
  bool applyToAll = false;
};

// What the user asked for and the services refused; the window words it.
enum class RefusalKind {
  KeypicTooSmall,    // a picture brought in as keypic, with too few pixels
  KeypicNotPicture,  // a picture brought in as keypic that does not decode
  KeypicUnreadable,  // a picture brought in as keypic that cannot be read
  NotEncrypted,      // a file that went into the drive
  NotDecrypted,      // a drive file opened, dragged or copied out
  NotCopied,         // a stored file copied into the drive as it is
  NotBound,          // a binding the bind worker refused
  FolderNotMade,     // a new folder
};

struct Refusal {
  RefusalKind kind = RefusalKind::NotEncrypted;
  std::filesystem::path subject;  // the file, picture or folder concerned
  std::string reason;             // the facts, as the log gives them
  // For KeypicTooSmall: the keys to harvest that the picture gives (0 for
  // all it allows), when it gives any.
  std::optional<std::int32_t> fittingKeyPoolSize;
};

class MainWindowOperations {
 public:
  virtual ~MainWindowOperations() = default;

  // The caption becomes "MORVA™ Drive: [<relativeFolder>]".
  virtual void SetDriveCaption(const std::filesystem::path& relativeFolder) = 0;

  // Finds or inserts the folder's tree item, with the missing items on the
  // way from the home folder, and scrolls it into view; never selects.
  virtual TreeItem EnsureTreeItem(const std::filesystem::path& folder) = 0;
  // The folder's existing item (the home folder gives the root item), or
  // TreeItem::None.
  virtual TreeItem FindTreeItem(const std::filesystem::path& folder) = 0;
  // EnsureTreeItem for each folder in turn, in one call, so that the
  // sub-folders of a big folder reach the window in a few calls.
  virtual void EnsureTreeItems(const std::vector<std::filesystem::path>& folders);
  // Removes the item with its subtree and repaints the tree.
  virtual void DeleteTreeItem(TreeItem item) = 0;
  // Removes the items of those folders that have one, with their subtrees,
  // in one call.
  virtual void DeleteTreeItems(const std::vector<std::filesystem::path>& folders);

  // Inserts a row for the entry at the top of the file view, out of sort
  // order; returns its row index.
  virtual std::int32_t InsertFileItem(const std::filesystem::path& entry, bool isFolder) = 0;
  // Inserts the rows of the entries as InsertFileItem would one entry after
  // another, each at the top, but in one call: the last entry's row comes
  // first, and the rows of a big folder reach the window in a few calls.
  virtual void InsertFileItems(const std::vector<ListedEntry>& entries);
  // Removes the entry's row when its parent is the current directory.
  virtual void RemoveFileItem(const std::filesystem::path& entry) = 0;
  // RemoveFileItem for each entry in turn, in one call.
  virtual void RemoveFileItems(const std::vector<std::filesystem::path>& entries);
  virtual void SortFileView(std::int32_t column, bool descending) = 0;
  virtual SortState GetSortState() = 0;
  // Suspends (false) and resumes (true) repainting of the file view.
  virtual void SetFileViewRedraw(bool on) = 0;
  virtual void ClearFileView() = 0;

  // Deletes every row of the keypic view; its images stay in the list.
  virtual void ClearKeypicView() = 0;
  // Copies the picture into the keypic image list and returns its image
  // index; with addRow also inserts a row named after the keypic's file
  // name. The caller keeps the picture.
  virtual std::int64_t AddKeypicIcon(const IconImage& icon, const std::filesystem::path& keypic, bool addRow) = 0;
  // Inserts a row for the keypic with an image already in the list.
  virtual std::int32_t InsertKeypicItem(const std::filesystem::path& keypic, std::int64_t imageIndex) = 0;
  // Removes the keypic's row when it belongs to the current directory's
  // ".keypics" folder.
  virtual void RemoveKeypicItem(const std::filesystem::path& keypic) = 0;

  // Asks the user what becomes of the dropped file: replace the drive file,
  // keep both, or skip the dropped one. Nothing when no one answered (the
  // question was closed, or the window cannot ask); the default cannot ask.
  virtual std::optional<ConflictAnswer> AskNameConflict(const NameConflict& conflict);

  // Appends one line (ending in a line feed) at the end of the log pane and
  // scrolls the pane to it. Only the event log calls it, and publish_log
  // for a message that finds no room in the bus (service_log.h).
  virtual void AppendLogLine(const std::string& line) = 0;

  // Tells the user, where they look, what was refused and what they can do;
  // the log has its own line already. The default tells no one.
  virtual void ReportRefusal(const Refusal& refusal);
};

// Installs the process-wide main window; nullptr removes it. A worker that
// fetched the window before it was removed keeps the object alive until its
// call returns, so the window's own object may go away independently.
void set_main_window(std::shared_ptr<MainWindowOperations> window);

// The process-wide main window, or nullptr when there is none.
std::shared_ptr<MainWindowOperations> main_window();

// ReportRefusal on the main window, when there is one.
void report_refusal(const Refusal& refusal);

}  // namespace morva
