// The main window's side of drag and drop: a drop target on each view and
// the drags out of the file view.

#include <fmt/format.h>

#include <QAbstractItemView>
#include <QDrag>
#include <filesystem>
#include <memory>
#include <utility>

#include "services/bindings.h"
#include "services/service_log.h"
#include "ui/dragdrop/drag_entries.h"
#include "ui/dragdrop/drag_gesture.h"
#include "ui/dragdrop/drag_selection.h"
#include "ui/dragdrop/velt_drag_source.h"
#include "ui/dragdrop/velt_drop_target.h"
#include "ui/views/file_view.h"
#include "ui/views/keypic_view.h"
#include "ui/window/offer_later.h"
#include "ui/window/reporting_failures.h"
#include "ui/window/velt_dlg.h"

namespace morva {

// Sets up the drop targets on the keypic and file views, and starts drags out of the file view. A
// DragGesture on each of the file view's item views calls one of two entry points: the decrypting
// drag first checks that a binding covers the current folder, while the other drags the entries as
// stored. Both end in OnLvnBeginXDragFileView, which fills a VeltDragSource with the selected
// entries and runs the drag with a copy action.
void VeltDlg::ConnectDragAndDrop() {
  keypicDropTarget = new VeltDropTarget(context_, VeltDropTarget::KeypicViewTarget, *keypicView_);
  fileDropTarget = new VeltDropTarget(context_, VeltDropTarget::FileViewTarget, *fileView_);
  // Once bound, the dropped files are taken as if dropped again.
  fileDropTarget->offerBinding = [this](const std::vector<std::filesystem::path>& files) {
    // The list is captured by value, so the retry after binding takes the same files once the drop
    // is over.
    OfferBinding("the dropped files were not encrypted", [this, files] { fileDropTarget->takeFiles(files); });
  };
  auto* gesture =
      new DragGesture([this](bool asStored) { asStored ? OnLvnBeginRDragFileView() : OnLvnBeginDragFileView(); }, this);
  for (QAbstractItemView* view : fileView_->itemViews()) gesture->watch(*view);
}

void VeltDlg::OnLvnBeginDragFileView() {
  publish_log("OnLvnBeginDragFileView()!");
  reporting_failures([&] {
    const std::filesystem::path current = std::filesystem::current_path();
    // Without a binding the drag does not start at all; the offer to bind goes through offer_later
    // instead of being shown inside the gesture.
    if (!find_binding(context_, current.string(), true).found) {
      publish_log("ERROR: no valid binding would be available on drop!");
      offer_later(this, [this] { OfferBinding("nothing can be dragged out decrypted"); });
      return;
    }
    OnLvnBeginXDragFileView(current, true);
  });
}

void VeltDlg::OnLvnBeginRDragFileView() {
  publish_log("OnLvnBeginRDragFileView()!");
  reporting_failures([&] { OnLvnBeginXDragFileView(std::filesystem::current_path(), false); });
}

void VeltDlg::OnLvnBeginXDragFileView(const std::filesystem::path& base, bool decrypt) {
  auto source = std::make_unique<VeltDragSource>(context_, decrypt, this);
  // Each path collected for the selected names is added to the source together with base.
  const std::vector<std::filesystem::path> dragPaths = collect_drag_entries(base, fileView_->selectedNames());
  publish_log(fmt::format("OnLvnBeginXDragFileView(): FULL files/folders={}", dragPaths.size()));
  for (const std::filesystem::path& entry : dragPaths) source->addEntry(entry, base);

  // The source's ownership passes to dragSource. exec returns only when the drag is over, and an
  // ignored drop, whether cancelled or failed, is only logged.
  QDrag& drag = dragSource.start(*this, std::move(source));
  claim_drag_selection(*this);
  if (drag.exec(Qt::CopyAction) == Qt::IgnoreAction)
    publish_log("VeltDlg::OnLvnBeginXDragFileView(): drop was canceled or errored out!");
}

}  // namespace morva
