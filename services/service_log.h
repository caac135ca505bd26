#pragma once

// Messages for the user: every component reports by publishing a "Log"
// event, which the event log writes into the log pane.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morva {

// Publishes "Log" with the text. A text longer than the bus carries is cut
// at the last whole UTF-8 character that fits, so that long reports (an
// error naming two long paths) still reach the user. When the bus has no
// room, or is gone as the program ends, the line goes straight into the log
// pane instead, from the calling thread; it never waits for room, and a
// failure to publish never reaches the caller, who may be reporting one. While a LogBatch lives on the calling
// thread, the text goes into that batch instead.
void publish_log(std::string_view text);

// Publishes the texts as one run of "Log" events, so that no other line
// falls between them. When the bus has no room for them all, or is gone,
// they go straight into the log pane, in order, from the calling thread.
void publish_logs(std::span<const std::string> texts);

// Logs "ERROR: '<entry>' was not passed on: <reason>", for a request about
// one entry (a file to encrypt, say) that could not be published.
void log_not_passed_on(std::string_view entry, std::string_view reason);

// Keeps what publish_log receives on this thread while the batch lives and
// publishes it as one run when the batch ends, so that the lines of one
// file stay together while other threads log their own files. Batches on
// one thread nest: an inner batch hands its lines on to the outer one.
class LogBatch {
 public:
  LogBatch();
  ~LogBatch();
  LogBatch(const LogBatch&) = delete;
  LogBatch& operator=(const LogBatch&) = delete;

  // The lines kept so far, for a caller that publishes them itself; the
  // batch keeps none of them.
  std::vector<std::string> take();

 private:
  friend void publish_log(std::string_view text);
  std::vector<std::string> lines_;
  LogBatch* outer_;
};

}  // namespace morva
