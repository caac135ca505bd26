// Running services with a keypic and, when a test asks, a binding of the
// home folder made through the bus as the window makes it. The keys to
// harvest are kept small so that each file operation is quick.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>

#include "bus/queue.h"
#include "services/bindings.h"
#include "services/settings.h"
#include "services_fixture.h"
#include "test_pictures.h"

namespace morva::test {

namespace fs = std::filesystem;

class DriveTest : public ServicesTest {
 protected:
  static constexpr std::int32_t TestKeys = 16;
  static constexpr const char* Keypic = "key.ppm";
  static constexpr const char* Pin = "p4s5w0rd91";

  DriveTest() : savedKeyPoolSize_(keyPoolSize.exchange(TestKeys)) {}
  ~DriveTest() override { keyPoolSize = savedKeyPoolSize_; }

  // Starts the services on a new home folder that holds a keypic.
  void start_drive() {
    start();
    writeNoisyPpm(home() / ".keypics" / Keypic, 200, 200, 7);
  }

  // Binds the folder to the home keypic for ten minutes of the test clock.
  void bind(const fs::path& folder, const std::string& pin = Pin) {
    const auto expiry = std::chrono::duration_cast<std::chrono::seconds>(MayFirst13h.time_since_epoch()) + 600s;
    rms::publish_group({rms::Event("KeyPicBind1", folder.string()), rms::Event("KeyPicBind2", Keypic),
                        rms::Event("KeyPicBind3", pin), rms::Event("KeyPicBind4", std::int64_t{expiry.count()})});
    ASSERT_TRUE(eventually([&] { return find_binding(*context_, folder.string(), true).found; }));
  }

  // A file outside the drive with the given bytes and a last-write time
  // well in the past.
  fs::path outside_file(const fs::path& relative, const std::string& bytes) {
    const fs::path path = temp_.path() / "outside" / relative;
    fs::create_directories(path.parent_path());
    writeFile(path, bytes);
    fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(24 * 365));
    return path;
  }

  static void publish_pair(const char* firstTag, const fs::path& first, const char* secondTag, const fs::path& second) {
    rms::publish_group({rms::Event(firstTag, first.string()), rms::Event(secondTag, second.string())});
  }

  std::size_t log_count(const std::string& text) const {
    const auto lines = window_->log_lines();
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; }));
  }

  // Waits until at least `count` log lines contain the text.
  bool wait_for_logs(const std::string& text, std::size_t count = 1) const {
    return eventually([&] { return log_count(text) >= count; });
  }

  bool called(const std::string& call) const {
    const auto calls = window_->calls();
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }

  bool wait_for_call(const std::string& call) const {
    return eventually([&] { return called(call); });
  }

  // The log lines that are messages, not traces of events.
  std::vector<std::string> messages() const {
    std::vector<std::string> lines = window_->log_lines();
    std::erase_if(lines, [](const std::string& line) { return line.find("AutoLOG") != std::string::npos; });
    return lines;
  }

 private:
  std::int32_t savedKeyPoolSize_;
};

}  // namespace morva::test
