#include "ui/dragdrop/velt_drop_target.h"

#include <fmt/format.h>

#include <QAbstractItemView>
#include <QDropEvent>
#include <string>

#include "bus/queue.h"
#include "services/bindings.h"
#include "services/service_context.h"
#include "services/service_log.h"
#include "ui/dragdrop/dropped_files.h"
#include "ui/files/name_bytes.h"
#include "ui/menus/copy_here_menu.h"
#include "ui/window/offer_later.h"
#include "ui/window/reporting_failures.h"

namespace morva {

namespace {

namespace fs = std::filesystem;

// The buttons of a drag as the drop side reads them (see the header).
struct DragKeys {
  bool left;
  bool right;
};

// A file manager that offers only to move is dragging with Shift held.
bool offers_move_only(const QDropEvent& event) { return !(event.possibleActions() & Qt::CopyAction); }

DragKeys drag_keys(const QDropEvent& event) {
  const Qt::MouseButtons buttons = event.buttons();
  const bool noButton = !(buttons & (Qt::LeftButton | Qt::RightButton));
  return DragKeys{(buttons & Qt::LeftButton) || noButton,
                  (buttons & Qt::RightButton) || (event.modifiers() & Qt::ShiftModifier) || offers_move_only(event)};
}

// Files from the desktop that may be copied, even where only a move is
// offered; never a drag out of this program's own views.
bool offers_files_to_copy(const QDropEvent& event) {
  return event.source() == nullptr && (event.possibleActions() & (Qt::CopyAction | Qt::MoveAction)) &&
         event.mimeData() && offers_local_files(*event.mimeData());
}

// Every accepted drag is a copy: the source is never removed. Where only a
// move is offered, the drag is accepted as the source proposes, or it could
// not be dropped at all; the drop itself then reports no action, so that
// the source has no move to finish by deleting its file.
void answer(QDropEvent& event, bool copy) {
  if (!copy) {
    event.ignore();
    return;
  }
  if (!offers_move_only(event))
    event.setDropAction(Qt::CopyAction);
  else if (event.type() == QEvent::Drop)
    event.setDropAction(Qt::IgnoreAction);
  else
    event.setDropAction(event.proposedAction());
  event.accept();
}

// Whether a row of the view is named so; a widget without rows shows no
// name.
bool shows_name(const QWidget& widget, const std::string& name) {
  const auto* view = qobject_cast<const QAbstractItemView*>(&widget);
  if (!view) return false;
  const QAbstractItemModel& model = *view->model();
  for (int row = 0; row < model.rowCount(); ++row)
    if (name_bytes_of(model.index(row, 0).data(NameBytesRole)) == name) return true;
  return false;
}

}  // namespace

VeltDropTarget::VeltDropTarget(ServiceContext& context, TargetKind kind, QWidget& view)
    : QObject(&view), targetKind(kind), context_(context), view_(view) {
  // The views within turn their own drops off whenever their items become
  // fixed in place; drags that they do not take come here.
  view.setAcceptDrops(true);
  view.installEventFilter(this);
}

bool VeltDropTarget::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter: {
      auto& enter = static_cast<QDragEnterEvent&>(*event);
      answer(enter, OnDragEnter(enter));
      return true;
    }
    case QEvent::DragMove: {
      auto& move = static_cast<QDragMoveEvent&>(*event);
      answer(move, OnDragOver(move));
      return true;
    }
    case QEvent::DragLeave: OnDragLeave(); return true;
    case QEvent::Drop: {
      auto& drop = static_cast<QDropEvent&>(*event);
      answer(drop, OnDropEx(drop));
      return true;
    }
    default: return false;
  }
}

bool VeltDropTarget::OnDragEnter(const QDragEnterEvent& event) {
  dropAllowed = false;
  if (!offers_files_to_copy(event)) return false;
  if (targetKind == KeypicViewTarget) {
    dropAllowed = true;
  } else {
    // Without a binding too: the drop then says so and offers to bind.
    encryptOnDrop = !drag_keys(event).right;
    dropAllowed = true;
  }
  return dropAllowed;
}

bool VeltDropTarget::OnDragOver(const QDragMoveEvent& event) const {
  if (!dropAllowed) return false;
  if (targetKind == KeypicViewTarget) {
    const DragKeys keys = drag_keys(event);
    return keys.left && !keys.right;
  }
  // The file view takes the drag with either button, and every drag is
  // read as having one.
  return true;
}

void VeltDropTarget::OnDragLeave() {
  encryptOnDrop = false;
  dropAllowed = false;
}

bool VeltDropTarget::OnDropEx(const QDropEvent& event) {
  if (!dropAllowed) return false;
  publish_log("VeltOleDropTarget::OnDropEx(): offered data as CF_HDROP");
  bool copied = false;
  reporting_failures([&] {
    if (targetKind == KeypicViewTarget || encryptOnDrop)
      copied = takeFiles(dropped_files(*event.mimeData()));
    else
      copied = dropForCopying(event);
  });
  return copied;
}

void request_keypic_addition(const std::string& picture, const std::string& folder) {
  rms::publish_group({rms::Event("KeyPicCopySrc", picture), rms::Event("KeyPicCopyDst", folder),
                      rms::Event("KeyPicDecode", picture), rms::Event("KeyPicDecodeShadow", folder)});
}

bool VeltDropTarget::takeFiles(const std::vector<fs::path>& files) const {
  if (targetKind == KeypicViewTarget) {
    dropKeypics(files);
    return true;
  }
  if (!validBinding()) {
    refuseForWantOfBinding(files);
    return false;
  }
  context_.dropHandOff.hand_off(DropKind::Encrypt, files, fs::current_path().string());
  return true;
}

void VeltDropTarget::dropKeypics(const std::vector<fs::path>& files) const {
  const std::string folder = fs::current_path().string();
  for (const fs::path& file : files) {
    const std::string source = file.string();
    if (shows_name(view_, file.filename().string())) {
      publish_log(fmt::format("Skipped {}: a keypic named {} is already here", source, file.filename().string()));
      continue;
    }
    reporting_failures_of(source, [&] { request_keypic_addition(source, folder); });
  }
}

bool VeltDropTarget::dropForCopying(const QDropEvent& event) const {
  if (!ask_copy_here(&view_, view_.mapToGlobal(event.position().toPoint()))) {
    publish_log("VeltOleDropTarget::OnDropEx(): drop was canceled or errored out!");
    return false;
  }
  context_.dropHandOff.hand_off(DropKind::Copy, dropped_files(*event.mimeData()), fs::current_path().string());
  return true;
}

void VeltDropTarget::refuseForWantOfBinding(const std::vector<fs::path>& files) const {
  publish_log("ERROR: no valid binding available on drop!");
  if (offerBinding) offer_later(&view_, [offer = offerBinding, files] { offer(files); });
}

bool VeltDropTarget::validBinding() const {
  bool found = false;
  reporting_failures([&] { found = find_binding(context_, fs::current_path().string(), true).found; });
  return found;
}

}  // namespace morva
