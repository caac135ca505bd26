#pragma once

// A file manager asks for a drag's data while the mouse still moves over
// it, and accepts the drop only once it has the data, and then only in its
// answer to the drag's next move. Making the files of a large drag-out
// takes longer than a hand holds the button, and the toolkit cancels a drag
// whose button comes up over a target that has not accepted: the files were
// made and nothing was delivered.
//
// From the target's request until it accepts, this holds back the release
// of the button that drags. Once the data is answered, it moves the drag on
// the spot, so that the target looks again with the data in hand, and
// hands the release on as soon as the target accepts (or has had its time
// to), so that the drop lands where the hand let go. The release reaches
// the toolkit as the server's own event would, so its idea of the buttons
// stays true.
//
// Does nothing where the desktop is not X11, or when no button is down
// (a request at the drop itself).

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <array>
#include <cstdint>
#include <optional>

class QWidget;

namespace morva {

// A core X button-release event, as the server sends it (32 bytes).
using CoreButtonRelease = std::array<std::uint8_t, 32>;

// The core form of an XInput 2 button release (`event` points at its
// bytes), which the toolkit handles as it would the server's.
CoreButtonRelease core_release_of_xi2(const void* event);

class HeldDragRelease : public QAbstractNativeEventFilter {
 public:
  // For a drag out of `window`.
  explicit HeldDragRelease(QWidget* window);
  ~HeldDragRelease() override;
  HeldDragRelease(const HeldDragRelease&) = delete;
  HeldDragRelease& operator=(const HeldDragRelease&) = delete;

  // The data has been answered: a release held back, or one that comes
  // before the target accepts, goes on once it does, at the latest after a
  // short wait; at once when there is nothing to drop.
  void hand_on_after_answer(bool nothingToDrop);

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  bool holds_release(const std::uint8_t* event);
  // Whether the target accepts the drop, when `event` is its status.
  std::optional<bool> status_accepts(const std::uint8_t* event) const;
  // A move of the drag where the pointer is, which the target answers.
  void nudge();
  void hand_on();
  void stop();

  QPointer<QWindow> window_;
  bool active_ = false;
  bool answered_ = false;
  bool targetAccepts_ = false;
  std::uint16_t buttonMask_ = 0;
  std::uint8_t xinputOpcode_ = 0;
  std::uint32_t statusAtom_ = 0;
  std::optional<CoreButtonRelease> held_;
  QTimer nudges_;
  QTimer latest_;
};

}  // namespace morva
