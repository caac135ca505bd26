#pragma once

// Tells, in its last 30 seconds, that the binding of the folder shown is
// about to end, in a notice that offers to bind its keypic again (the PIN
// is asked for again). The notice goes when the binding ends or is renewed;
// one the user closed does not come back for the same binding.

#include <QObject>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>

#include "services/bindings.h"

namespace morva {

class BindingEndNotice;
struct ServiceContext;

class BindingEndWatch : public QObject {
 public:
  // bindAgain gets the binding that ends.
  BindingEndWatch(ServiceContext& context, BindingEndNotice& notice,
                  std::function<void(const BindingLookup&)> bindAgain, QObject* parent);

  // Looks at the binding of the folder shown; the timer calls it every second.
  void check();
  // The services are about to go: the watch looks no more.
  void stop() { timer_.stop(); }

 private:
  ServiceContext& context_;
  BindingEndNotice& notice_;
  std::function<void(const BindingLookup&)> bindAgain_;
  QTimer timer_;
  // The binding that the notice is about, once told.
  std::string toldFolder_;
  std::string toldKeypic_;
};

// "The binding of [Photos] with harbour.png ends within 30 seconds. Bind it
// again to go on working; the PIN is asked for again."
std::string binding_end_notice_text(const BindingLookup& binding, const std::filesystem::path& home);

}  // namespace morva
