/*
 * Turns each bus event into at most one line of the log pane. A tag that starts with "Log" is
 * always written, and any other tag only while verbose logging is on, with the data of a
 * secret-carrying tag masked. log_worker drains the catch-all queue through log_event and then
 * wipes any text data. It reports its own failures straight to the pane under the tag "Log", so
 * they are written even when verbose logging is off.
 */
#include "services/event_log.h"

#include <fmt/format.h>

#include <variant>

#include "engine/secret_bytes.h"
#include "services/main_window.h"
#include "services/secret_tags.h"
#include "services/service_context.h"
#include "services/utc_text.h"
#include "services/worker_loop.h"

namespace morva {

namespace {

struct DataText {
  std::string operator()(std::int32_t value) const { return fmt::format("{}", value); }
  // The # flag adds the 0x prefix, so 255 becomes "0xff".
  std::string operator()(std::int64_t value) const { return fmt::format("{:#0x}", value); }
  std::string operator()(double value) const { return fmt::format("{}", value); }
  // Text is left-aligned and padded with spaces to 132 columns; longer text is kept whole, not
  // cut.
  std::string operator()(const std::string& text) const { return fmt::format("{:132}", text); }
};

void append_to_log_pane(const std::string& line) {
  if (const auto window = main_window()) window->AppendLogLine(line);
}

// The log worker cannot report its own failures through the bus (they would
// come back to it), so it writes them straight into the pane.
void log_own_failure(const ServiceContext& context, std::string_view message) {
  const rms::Value text = "ERROR: " + std::string(message);
  if (const auto line = log_line("Log", text, context.clock(), false)) append_to_log_pane(*line);
}

}  // namespace

std::string log_data_text(const rms::Value& value) { return std::visit(DataText{}, value); }

std::optional<std::string> log_line(std::string_view tag, const rms::Value& value,
                                    std::chrono::system_clock::time_point now, bool verbose) {
  if (tag.starts_with("Log")) return fmt::format("{} {}\n", utc_text(now), log_data_text(value));
  if (!verbose) return std::nullopt;
  // The data is swapped for the mask before formatting, so the secret itself never reaches the
  // line.
  const std::string data = carries_secret(tag) ? log_data_text(std::string(SecretMask)) : log_data_text(value);
  return fmt::format("{} AutoLOG: tag={} data={}\n", utc_text(now), tag, data);
}

void log_event(ServiceContext& context, const rms::Value& value, std::string_view tag) {
  if (const auto line = log_line(tag, value, context.clock(), context.verboseLogging.load())) append_to_log_pane(*line);
}

void log_worker(std::stop_token, ServiceContext& context) {
  // A default-constructed stop token never reports a stop, so the loop ends only when its queue
  // closes.
  run_worker_loop(
      std::stop_token(), context.subscriptions[LogSubscription].queue,
      [&context](RequestReader& reader) {
        ReceivedEvent event = reader.event();
        log_event(context, event.value, event.tag);
        // Every event passes here, the PIN of a new binding among them.
        if (std::string* text = std::get_if<std::string>(&event.value)) wipeText(*text);
      },
      [&context](std::string_view message) { log_own_failure(context, message); });
}

}  // namespace morva
