#include "ui/dragdrop/held_drags.h"

#include <QDrag>
#include <QEvent>
#include <algorithm>
#include <utility>

#include "ui/dragdrop/velt_drag_source.h"

namespace morva {

namespace {

// Deleted only by its holder: the desktop's deleteLater just says that it
// is done with the drag.
class HeldDrag final : public QDrag {
 public:
  using QDrag::QDrag;

 protected:
  bool event(QEvent* event) override { return event->type() == QEvent::DeferredDelete || QDrag::event(event); }
};

}  // namespace

HeldDrags::HeldDrags() = default;

HeldDrags::~HeldDrags() = default;

QDrag& HeldDrags::start(QObject& source, std::unique_ptr<VeltDragSource> data) {
  std::erase_if(held_, [](const Held& held) { return !held.data->serving(); });
  auto drag = std::make_unique<HeldDrag>(&source);
  const VeltDragSource* held = data.get();
  drag->setMimeData(data.release());
  return *held_.emplace_back(Held{std::move(drag), held}).drag;
}

}  // namespace morva
