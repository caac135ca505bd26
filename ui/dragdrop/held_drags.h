#pragma once

// The drags out of a window, each holding its data. The desktop's drag code
// is done with a drag once its drop is over, or once it was canceled, and
// says so with deleteLater, at a moment of its own: perhaps while the
// receiving side's request for the data is still being served, since the
// files are made while the window goes on handling events. So a held drag
// is deleted only here: the drags that serve no request go when the next
// drag starts, the others when the holder ends.

#include <memory>
#include <vector>

class QDrag;
class QObject;

namespace morva {

class VeltDragSource;

class HeldDrags {
 public:
  HeldDrags();
  HeldDrags(const HeldDrags&) = delete;
  HeldDrags& operator=(const HeldDrags&) = delete;
  ~HeldDrags();

  // A new drag of `data` out of `source`, held from now on; the earlier
  // drags that serve no request are released first.
  QDrag& start(QObject& source, std::unique_ptr<VeltDragSource> data);

 private:
  struct Held {
    std::unique_ptr<QDrag> drag;
    const VeltDragSource* data;
  };
  std::vector<Held> held_;
};

}  // namespace morva
