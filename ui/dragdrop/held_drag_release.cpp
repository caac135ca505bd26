/*
 * Holds back, on X11, the release of the button that drags until the drop target accepts, then
 * sends that release back to this program as a core event. The constructor records the buttons
 * down and installs a native event filter. The filter swallows matching core and XInput 2
 * releases, keeps the first in core form, and notes each XdndStatus answer. Once
 * hand_on_after_answer is called, posted moves repeat until the target accepts or the wait ends,
 * and hand_on then sends the held release and stop removes the filter.
 */
#include "ui/dragdrop/held_drag_release.h"

#include <xcb/xinput.h>

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ui/dragdrop/x11_connection.h"

namespace morva {

namespace {

using namespace std::chrono_literals;

// How long a held release waits for the target to accept the data.
constexpr auto AcceptWait = 3s;
// How often the drag moves on the spot until the target accepts.
constexpr auto NudgeEvery = 150ms;

// The core protocol's mask of a button, as in an event's state.
std::uint16_t button_mask(std::uint32_t button) {
  // Core masks go up a bit per button from XCB_BUTTON_MASK_1, so button 3 gives XCB_BUTTON_MASK_3.
  // Any button outside 1 to 5 gives 0 and so never matches.
  return button >= 1 && button <= 5 ? static_cast<std::uint16_t>(XCB_BUTTON_MASK_1 << (button - 1)) : 0;
}

// XInput 2 positions are 16.16 fixed point, so dropping the low 16 bits keeps whole pixels:
// 0x00640000 becomes 100.
std::int16_t whole_pixels(xcb_input_fp1616_t position) { return static_cast<std::int16_t>(position >> 16); }

// The top bit of the response type marks an event sent by a client; clearing it lets sent and
// server events match alike.
std::uint8_t event_code(const std::uint8_t* event) { return event[0] & 0x7f; }

Qt::MouseButtons qt_buttons(std::uint16_t mask) {
  Qt::MouseButtons buttons;
  if (mask & XCB_BUTTON_MASK_1) buttons |= Qt::LeftButton;
  if (mask & XCB_BUTTON_MASK_2) buttons |= Qt::MiddleButton;
  if (mask & XCB_BUTTON_MASK_3) buttons |= Qt::RightButton;
  return buttons;
}

// A failed pointer query (null reply) counts as no button down, which keeps the holder inactive.
std::uint16_t buttons_down(xcb_connection_t* connection) {
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  const std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> pointer(
      xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr), &std::free);
  return pointer ? pointer->mask & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3) : 0;
}

}  // namespace

CoreButtonRelease core_release_of_xi2(const void* event) {
  xcb_input_button_release_event_t xi2;
  // `event` must hold a whole XInput 2 button release, followed by its button mask when
  // buttons_len is above zero.
  std::memcpy(&xi2, event, sizeof xi2);
  // The buttons down before the release follow the event, a bit per button.
  std::uint32_t buttons = 0;
  if (xi2.buttons_len > 0)
    std::memcpy(&buttons, static_cast<const std::uint8_t*>(event) + sizeof xi2, sizeof buttons);
  std::uint16_t state = static_cast<std::uint16_t>(xi2.mods.effective & 0xff);
  for (std::uint32_t button = 1; button <= 5; ++button)
    if (buttons & (1u << button)) state |= button_mask(button);

  xcb_button_release_event_t core{};
  core.response_type = XCB_BUTTON_RELEASE;
  core.detail = static_cast<xcb_button_t>(xi2.detail);
  core.sequence = xi2.sequence;
  core.time = xi2.time;
  core.root = xi2.root;
  core.event = xi2.event;
  core.child = xi2.child;
  core.root_x = whole_pixels(xi2.root_x);
  core.root_y = whole_pixels(xi2.root_y);
  core.event_x = whole_pixels(xi2.event_x);
  core.event_y = whole_pixels(xi2.event_y);
  core.state = state;
  core.same_screen = 1;
  CoreButtonRelease bytes;
  static_assert(sizeof core == bytes.size());
  std::memcpy(bytes.data(), &core, sizeof core);
  return bytes;
}

HeldDragRelease::HeldDragRelease(QWidget* window) {
  xcb_connection_t* connection = x11_connection();
  // When it returns early active_ stays false, the filter is never installed, and every other
  // method does nothing.
  if (!connection || !window) return;
  window_ = window->window()->windowHandle();
  buttonMask_ = buttons_down(connection);
  if (buttonMask_ == 0) return;
  if (const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(connection, &xcb_input_id);
      xinput && xinput->present)
    xinputOpcode_ = xinput->major_opcode;
  statusAtom_ = x11_atom(connection, "XdndStatus");
  latest_.setSingleShot(true);
  // latest_ is single-shot, so hand_on runs once per start, whether after the full wait or at once
  // on acceptance.
  QObject::connect(&latest_, &QTimer::timeout, [this] { hand_on(); });
  QObject::connect(&nudges_, &QTimer::timeout, [this] { nudge(); });
  QCoreApplication::instance()->installNativeEventFilter(this);
  active_ = true;
}

HeldDragRelease::~HeldDragRelease() { stop(); }

void HeldDragRelease::hand_on_after_answer(bool nothingToDrop) {
  if (!active_) return;
  answered_ = true;
  // There is nothing to wait for when nothing is dropped or an acceptance was already seen.
  if (nothingToDrop || targetAccepts_) {
    hand_on();
    return;
  }
  latest_.start(AcceptWait);
  nudges_.start(NudgeEvery);
  nudge();
}

bool HeldDragRelease::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (!active_ || eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const std::uint8_t*>(message);
  if (const std::optional<bool> accepts = status_accepts(event)) {
    targetAccepts_ = *accepts;
    // Handed on after the toolkit has taken the target's answer in.
    if (answered_ && targetAccepts_) latest_.start(0);
    return false;
  }
  // Returning true swallows the event, so a held release never reaches the toolkit directly.
  return holds_release(event);
}

bool HeldDragRelease::holds_release(const std::uint8_t* event) {
  // Every form in which the release reaches this program is held; the first
  // is the one handed on.
  if (event_code(event) == XCB_BUTTON_RELEASE) {
    const auto* core = reinterpret_cast<const xcb_button_release_event_t*>(event);
    if (!(button_mask(core->detail) & buttonMask_)) return false;
    if (!held_) std::memcpy(held_.emplace().data(), event, held_->size());
    return true;
  }
  if (event_code(event) == XCB_GE_GENERIC && xinputOpcode_ != 0) {
    const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
    if (generic->extension != xinputOpcode_) return false;
    if (generic->event_type != XCB_INPUT_BUTTON_RELEASE) return false;
    const auto* xi2 = reinterpret_cast<const xcb_input_button_release_event_t*>(event);
    if (!(button_mask(xi2->detail) & buttonMask_)) return false;
    if (!held_) held_ = core_release_of_xi2(event);
    return true;
  }
  return false;
}

std::optional<bool> HeldDragRelease::status_accepts(const std::uint8_t* event) const {
  if (event_code(event) != XCB_CLIENT_MESSAGE) return std::nullopt;
  const auto* status = reinterpret_cast<const xcb_client_message_event_t*>(event);
  if (status->type != statusAtom_ || status->format != 32) return std::nullopt;
  // In XdndStatus, the lowest bit of the second 32-bit word is the target's accept flag.
  return (status->data.data32[1] & 1u) != 0;
}

void HeldDragRelease::nudge() {
  if (!window_) return;
  const QPoint global = QCursor::pos();
  const QPointF local = window_->mapFromGlobal(global);
  // Posted, so that the target has the answer to its request first.
  QCoreApplication::postEvent(window_, new QMouseEvent(QEvent::MouseMove, local, local, global, Qt::NoButton,
                                                       qt_buttons(buttonMask_), QGuiApplication::keyboardModifiers()));
}

void HeldDragRelease::hand_on() {
  if (!active_) return;
  // With nothing held, only the filter is removed, and a later release reaches the toolkit as
  // usual.
  if (held_) {
    xcb_connection_t* connection = x11_connection();
    const auto* release = reinterpret_cast<const xcb_button_release_event_t*>(held_->data());
    // Sent to the window's maker, which is this program, as the server's own.
    xcb_send_event(connection, 0, release->event, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(held_->data()));
    xcb_flush(connection);
    held_.reset();
  }
  stop();
}

void HeldDragRelease::stop() {
  // The active_ check lets stop run twice: hand_on calls it, and so does the destructor.
  if (!active_) return;
  active_ = false;
  latest_.stop();
  nudges_.stop();
  QCoreApplication::instance()->removeNativeEventFilter(this);
}

}  // namespace morva
