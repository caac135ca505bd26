#pragma once

// A logout, a shutdown, Ctrl+C in the terminal the program was started from
// or the end of that terminal (SIGTERM, SIGINT, SIGHUP) would otherwise end
// the program on the spot, leaving the plaintext it handed out behind until
// the next start. While an object of this class lives, these signals become
// a call on the window's thread instead, from its event loop, so that the
// program can end in order.

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace morva {

class TerminationSignals : public QObject {
 public:
  // At most one lives at a time; `onSignal` gets the signal's number.
  explicit TerminationSignals(std::function<void(int)> onSignal, QObject* parent = nullptr);
  // Gives the signals the actions they had before.
  ~TerminationSignals() override;
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

 private:
  void readSignal();

  std::function<void(int)> onSignal_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace morva
