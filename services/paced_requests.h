#pragma once

// Requests that one worker hands on to another, paced.
//
// A worker may turn one request into thousands (a dropped folder into one
// request per file). Queued all at once they would not fit the bus, and the
// requests that did not fit would be lost; so a worker hands requests on
// paced: it waits while a receiving queue holds a backlog, or the bus has no
// room, until the receivers catch up.
//
// Waiting cannot close a cycle, because:
// - only workers and the drop hand-off (drop_hand_off.h) publish paced,
//   never the window's thread: workers wait for the window (main_window.h),
//   so the window never waits for them, and the window only hands a drop's
//   list to the hand-off's own list;
// - no worker hands requests to its own queue: a folder walk keeps the
//   folders still to visit itself (folder_fan_out.h);
// - requests are handed on one way only, down these chains: drop hand-off
//   -> dropped file or folder -> file encryption; drop hand-off -> file or
//   folder to copy -> file copy; folder opening -> keypic decode -> keypic
//   shrink -> keypic icon, and decode -> keypic delete; clipboard paste ->
//   keypic copy and keypic decode. Nothing waits for the hand-off. No
//   worker waits for one higher up its chain; the last of each chain waits
//   only for the window and for the files it works on, the file encryption
//   worker also for its file threads (file_work_pool.h), which wait only
//   for the window and their files;
// - the event log, which takes a copy of every event, waits only for the
//   window.
// So each wait ends once a receiver takes an event or its queue closes at
// shutdown. Should the bus stay full with nothing received anywhere for the
// patience below (only a worker stuck outside the bus could do that), the
// publish throws instead and the caller names what was not handed on.

#include <chrono>
#include <cstdint>
#include <initializer_list>

#include "bus/queue.h"

namespace morva {

// At most this many events wait in a receiving queue for a paced publisher.
inline constexpr std::int32_t RequestBacklog = 128;
inline constexpr std::chrono::milliseconds RequestPatience{10'000};

// Publishes the events as one run (rms::publish_group), paced. Throws what
// rms::publish_group_paced throws. Workers only.
void publish_request(std::initializer_list<rms::Event> events);

}  // namespace morva
