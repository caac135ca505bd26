// The main window's side of bindings ending early: "End all bindings" and
// the notice that the binding shown is about to end.

#include <QAction>
#include <QKeySequence>

#include "services/bindings.h"
#include "ui/window/binding_end_notice.h"
#include "ui/window/binding_end_watch.h"
#include "ui/window/velt_dlg.h"
#include "ui/window/work_status_line.h"

namespace morva {

void VeltDlg::ConnectBindingEnd() {
  endAllBindingsAction = new QAction("End all bindings", this);
  endAllBindingsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
  endAllBindingsAction->setShortcutContext(Qt::WindowShortcut);
  connect(endAllBindingsAction, &QAction::triggered, this, [this] { EndAllBindings("asked for in the window"); });
  addAction(endAllBindingsAction);

  bindingEndNotice_ = std::make_unique<BindingEndNotice>(*messageBar_);
  bindingEndWatch_ = new BindingEndWatch(
      context_, *bindingEndNotice_,
      [this](const BindingLookup& binding) { ShowBindingDialog(binding.keypic, binding.folder); }, this);
}

std::size_t VeltDlg::EndAllBindings(const std::string& reason) {
  const std::size_t ended = end_all_bindings(context_, reason);
  statusLine_->refresh();
  bindingEndWatch_->check();
  return ended;
}

}  // namespace morva
