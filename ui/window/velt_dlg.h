#pragma once

// The main window: folder tree, keypic view, file view and log pane, each
// under its title (see window_panes.h), below a menu bar with every command
// (see menu_bar.h), with splitters between them that follow the window's
// size, the status line of the drive's work, the caption naming the folder
// shown, and OK and Cancel, which end the program as closing the window
// does, after a question when that would end a binding or file work (see
// closing_question.h). The window keeps its size and splitters between
// runs. The keys of a file
// manager work in the views (see velt_dlg_keys.cpp); Enter and Escape never
// close the window.
//
// The operations that the drive services call (see services/main_window.h)
// are methods here that must run on the window's thread; MainWindowBridge
// carries the workers' calls over to it.

#include <QDialog>
#include <QIcon>
#include <QImage>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "services/main_window.h"
#include "ui/dragdrop/held_drags.h"
#include "ui/views/file_row.h"
#include "ui/views/file_type_icons.h"

class QAction;
class QKeyEvent;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QTreeWidgetItem;

namespace morva {

class BindingEndNotice;
class BindingEndWatch;
class DialogUnits;
struct FileAreaState;
class FileView;
struct FileViewEntry;
class FolderTree;
class KeypicView;
class LogPane;
class MessageBar;
enum class MenuPlace;
struct ServiceContext;
class VeltDropTarget;
class WorkStatusLine;

class VeltDlg : public QDialog {
 public:
  explicit VeltDlg(ServiceContext& context, QWidget* parent = nullptr);
  ~VeltDlg() override;

  // Reports the text locale when logging is verbose, shows the drive
  // folder (absolute) in the caption and asks for it to be opened. Call
  // once the services can reach the window.
  void OnInitDialog(const std::filesystem::path& folder);

  // The main window operations.
  void SetDriveCaption(const std::filesystem::path& relativeFolder);
  // EnsureTreeItem for a folder given relative to the home folder, as
  // relative_to_home gives it, and whether it is the folder shown. Working
  // those out looks at the disk, so that workers do it on their own thread.
  TreeItem EnsureRelativeTreeItem(const std::filesystem::path& relativeFolder, bool shown);
  TreeItem FindTreeItem(const std::filesystem::path& folder);
  void DeleteTreeItem(TreeItem item);
  std::int32_t InsertFileItem(const FileRow& row);
  void InsertFileItems(std::vector<FileViewEntry> entries);
  void RemoveFileItem(const std::filesystem::path& entry);
  void RemoveFileItems(const std::vector<std::filesystem::path>& entries);
  void SortFileView(std::int32_t column, bool descending);
  SortState GetSortState() const;
  void SetFileViewRedraw(bool on);
  void ClearFileView();
  void ClearKeypicView();
  std::int64_t AddKeypicIcon(const QImage& thumbnail, const std::filesystem::path& keypic, bool addRow);
  std::int32_t InsertKeypicItem(const std::filesystem::path& keypic, std::int64_t imageIndex);
  void RemoveKeypicItem(const std::filesystem::path& keypic);
  void AppendLogLine(const std::string& line);
  // Tells the refusal in the message bar (see velt_dlg_refusals.cpp).
  void ReportRefusal(const Refusal& refusal);

  // What the user does.
  // Opens a row of the file view by its name: a folder is shown, a file
  // decrypted and handed to the desktop.
  void OpenItem(const std::string& name);
  // Asks for a PIN and a duration for the keypic and requests the binding,
  // once its PIN and keypic open the encrypted files already in the folder
  // or the user says to bind anyway (see binding_check.h). Returns whether
  // the binding was requested.
  bool ShowBindingDialog(const std::string& keypicName);
  // The same for a keypic of a folder other than the one shown.
  bool ShowBindingDialog(const std::string& keypicName, const std::string& folder);
  // Ends every binding at once and wipes its keys, giving the reason in the
  // log; says so in the status line at once. Returns how many were valid.
  std::size_t EndAllBindings(const std::string& reason);
  // After something was refused for want of a binding: says so and offers
  // to bind a keypic of the folder shown (see binding_offer.h); once bound,
  // what was refused goes on.
  void OfferBinding(const std::string& refusal, std::function<void()> goOn = {});
  // Opens the Entropy Explorer on a keypic: harvests keys with a chosen
  // mode and pool size, reports their statistics and can save them.
  void ShowEntropyExplorer(const std::string& keypicName);
  // A click on a column heading: the sort column again flips its
  // direction, another column sorts in the direction it had last.
  void OnLvnColumnclickFileView(std::int32_t column);
  // Adds a "New folder" row and lets the user name the folder.
  void StartNewFolderNaming();
  // Asks for files and copies them into the folder shown as they are
  // stored, as a copy drop does.
  void ImportStoredFiles();
  void SetViewMode(std::int32_t mode);

  // The menu bar's own commands (see menu_bar.h).
  // Pictures chosen in a picker become keypics as a drop of them does.
  void AddKeypics();
  // Files chosen in a picker are encrypted as a drop of them is.
  void EncryptFiles();
  // Binds the selected keypic, the only one, or one the user picks.
  void BindKeypic();
  // Ends the binding that governs the folder shown.
  void EndBinding();
  void ExploreKeypic();
  // Opens the name of the one selected row for editing; a confirmed name
  // renames the entry (see entry_renaming.h).
  void RenameSelected();
  // Delete and Properties of what has the focus: the selected keypics or
  // rows, or for Properties the whole view.
  void DeleteSelected();
  void ShowSelectedProperties();
  void ShowFileFilter();
  // What the file view's empty-area menu shows checked.
  FileAreaState fileAreaState() const;
  // Drags out of the file view (see velt_drag_source.h): with the left
  // button decrypted, which needs a valid binding; with the right button
  // or Shift as stored.
  void OnLvnBeginDragFileView();
  void OnLvnBeginRDragFileView();

  // The context menus of the keypic view and the file view (see
  // context_menus.h). A request in either view, at a point on the screen,
  // shows the menu of what lies there, the empty area or a row, and
  // carries out the chosen command; other windows have no menu.
  void OnContextMenu(QWidget* window, const QPoint& screenPoint);
  // The place's menu as the present state makes it; none for a row of the
  // file view while no row is selected.
  std::unique_ptr<QMenu> BuildContextMenu(MenuPlace place, QWidget* owner);
  // Carries out a command of the place's menu; 0 (dismissed) does nothing.
  void OnMenuCommand(MenuPlace place, int command);

  // Closes the window unless the user keeps it open (see closing_question.h);
  // OK, Cancel and the close box all come here.
  void done(int result) override;
  // Closes the window without asking, and every dialog over it: the
  // program is told to end (see termination_signals.h).
  void closeWithoutAsking();

  FolderTree& folderTree() const { return *folderTree_; }
  KeypicView& keypicView() const { return *keypicView_; }
  FileView& fileView() const { return *fileView_; }
  LogPane& logPane() const { return *logPane_; }
  WorkStatusLine& statusLine() const { return *statusLine_; }
  BindingEndNotice& bindingEndNotice() const { return *bindingEndNotice_; }
  BindingEndWatch& bindingEndWatch() const { return *bindingEndWatch_; }

  // "End all bindings" (Ctrl+Shift+L), for the window's menus.
  QAction* endAllBindingsAction = nullptr;
  // Where the window tells the user what became of what they did; any part
  // of the program may show a message there.
  MessageBar& messageBar() const { return *messageBar_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void LayOut(const DialogUnits& units, QPushButton* ok, QPushButton* cancel);
  void OnTvnSelchangedFolderTree(QTreeWidgetItem* item);
  void OnNMDblclkFileView();
  void OnNMDblclkKeypicView();
  void OnFolderNamed(const QString& name);
  void OnRenameConfirmed(const std::string& name, const QString& newName);
  // Decrypts a file of the folder shown and hands it to the desktop; when
  // that is refused for want of a binding, or the file needs other Expert
  // settings, offers what helps.
  void OpenDriveFile(const std::filesystem::path& file);
  void ConnectDragAndDrop();
  void OnLvnBeginXDragFileView(const std::filesystem::path& base, bool decrypt);
  void ConnectContextMenus();
  void ConnectBindingEnd();
  void OnKeypicAreaCommand(int command);
  void OnKeypicRowCommand(int command);
  void OnFileAreaCommand(int command);
  void OnFileRowCommand(int command);

  ServiceContext& context_;
  std::int32_t sortColumn = 0;
  std::array<std::int32_t, 4> sortDescending{};
  QIcon folderIcon;
  QIcon driveIcon;
  FileTypeIcons fileTypeIcons;
  KeypicView* keypicView_;
  FileView* fileView_;
  // The drop targets live as long as their views.
  VeltDropTarget* keypicDropTarget = nullptr;
  VeltDropTarget* fileDropTarget = nullptr;
  // The drag out that is under way or came last, with its data; a new
  // drag releases it once no request for its files is being served.
  HeldDrags dragSource;
  LogPane* logPane_;
  MessageBar* messageBar_;
  FolderTree* folderTree_;
  WorkStatusLine* statusLine_;
  QLineEdit* fileFilter_ = nullptr;
  // Between the keypic view and the file view, between the tree and the
  // views, and above the log pane.
  std::array<QSplitter*, 3> splitters_{};
  bool askBeforeClosing_ = true;
  // Tells of the binding shown that it is about to end.
  std::unique_ptr<BindingEndNotice> bindingEndNotice_;
  BindingEndWatch* bindingEndWatch_ = nullptr;
};

}  // namespace morva
