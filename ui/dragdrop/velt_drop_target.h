#pragma once

// Drops from the desktop onto the keypic view and the file view. A file
// manager drags files as a list of local file URLs; names that cannot be
// resolved are left out, and drags out of this program's own views are
// refused. Every accepted drop first logs
// "VeltOleDropTarget::OnDropEx(): offered data as CF_HDROP".
//
// Keypic view: each dropped picture whose name the view does not show yet
// becomes a keypic of the folder shown, through "KeyPicCopySrc" (the
// picture's canonical path), "KeyPicCopyDst" (the folder), "KeyPicDecode"
// (the path) and "KeyPicDecodeShadow" (the folder). A drag with the right
// button is refused.
//
// File view, left button: the dropped files are encrypted into the folder
// shown, "EncryptUnknownSrc" (canonical path) and "EncryptUnknownDst" (the
// folder) per file, published by the drop hand-off of the services
// (services/drop_hand_off.h) so that this thread never waits for the bus, while a valid binding governs the folder.
// Without one the drop encrypts nothing: it logs "ERROR: no valid binding available on drop!", reports no copy, and
// once it is over calls offerBinding. File view, right button: after "Copy here" (ask_copy_here) the files are
// copied as they are stored, "CopyUnknownSrc" and "CopyUnknownDst" per
// file; otherwise "VeltOleDropTarget::OnDropEx(): drop was canceled or
// errored out!".
//
// Desktops often report no button for a drag that comes from another
// program: no button counts as the left one. Shift held counts as the right
// button, so that copying as stored is always within reach, and so does a
// drag that offers only a move (what a file manager offers with Shift held):
// it is taken as a copy, and its source is never removed. The kind of a
// drop onto the file view is settled as the drag enters.

#include <QObject>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QWidget;

namespace morva {

struct ServiceContext;

// Asks for the picture to be copied into the folder's ".keypics" and shown
// as a keypic, as a drop on the keypic view does.
void request_keypic_addition(const std::string& picture, const std::string& folder);

class VeltDropTarget : public QObject {
 public:
  enum TargetKind : std::int32_t { KeypicViewTarget = 0, FileViewTarget = 1 };

  // Takes the drags onto the view, which owns the target: the keypic view,
  // whose rows name the keypics shown, or the file view.
  VeltDropTarget(ServiceContext& context, TargetKind kind, QWidget& view);

  const std::int32_t targetKind;
  // File view: whether the drag in progress is encrypted, not copied.
  bool encryptOnDrop = false;
  // Whether the drag in progress was accepted as it entered.
  bool dropAllowed = false;
  // Called with the dropped files after a drop onto the file view that was
  // refused for want of a binding.
  std::function<void(const std::vector<std::filesystem::path>& files)> offerBinding;

  // Takes files as a drop of them with the left button does: keypics into
  // the keypic view, files encrypted into the file view while a binding
  // governs the folder shown. Returns whether they were taken.
  bool takeFiles(const std::vector<std::filesystem::path>& files) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Each returns whether the drag is accepted, as a copy.
  bool OnDragEnter(const QDragEnterEvent& event);
  bool OnDragOver(const QDragMoveEvent& event) const;
  void OnDragLeave();
  bool OnDropEx(const QDropEvent& event);

  void dropKeypics(const std::vector<std::filesystem::path>& files) const;
  bool dropForCopying(const QDropEvent& event) const;
  bool validBinding() const;
  void refuseForWantOfBinding(const std::vector<std::filesystem::path>& files) const;

  ServiceContext& context_;
  QWidget& view_;
};

}  // namespace morva
