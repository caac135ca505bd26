/*
 * Polls every 50 ms on a timer parented to the owner, so it goes with it, until the folder is
 * found bound or 20 seconds pass; then the timer stops and deletes itself, and the action runs
 * only when bound.
 */
#include "ui/window/after_binding.h"

#include <QTimer>
#include <chrono>
#include <memory>

#include "services/bindings.h"
#include "ui/window/reporting_failures.h"

namespace morva {

namespace {

constexpr std::chrono::milliseconds LookEvery{50};
constexpr std::chrono::seconds GiveUpAfter{20};

}  // namespace

void after_binding(QObject* owner, ServiceContext& context, std::string folder, std::function<void()> action) {
  auto* look = new QTimer(owner);
  const auto deadline = std::chrono::steady_clock::now() + GiveUpAfter;
  // The context is held by reference and must outlive the timer.
  QObject::connect(look, &QTimer::timeout, look, [look, &context, folder, action, deadline] {
    bool bound = false;
    reporting_failures([&] { bound = find_binding(context, folder, true).found; });
    if (!bound && std::chrono::steady_clock::now() < deadline) return;
    look->stop();
    look->deleteLater();
    if (bound) action();
  });
  look->start(LookEvery);
}

}  // namespace morva
