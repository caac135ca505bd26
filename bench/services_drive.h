// A drive on the services alone for the benchmarks: a home folder bound to
// a noisy JPEG keypic with the settings of a fresh context, its log read by
// a LogCountingWindow, and folders of same-size files to encrypt into it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "bus/queue.h"
#include "log_counting_window.h"
#include "services/bindings.h"
#include "services/service_context.h"
#include "test_pictures.h"

namespace morva::bench {

// The keypic's place and PIN in every benchmark drive: "keypic.jpg" in the
// home folder's ".keypics".
inline constexpr const char* KeypicName = "keypic.jpg";
inline constexpr const char* Pin = "482913";

// Binds the folder for ten hours through the binding worker, as the
// binding dialog does.
inline void publish_ten_hour_binding(const std::filesystem::path& folder) {
  const auto expiry = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::system_clock::now().time_since_epoch() + std::chrono::hours(10));
  rms::publish_group({rms::Event("KeyPicBind1", folder.string()), rms::Event("KeyPicBind2", KeypicName),
                      rms::Event("KeyPicBind3", Pin), rms::Event("KeyPicBind4", std::int64_t{expiry.count()})});
}

// Writes `files` files of `bytes` bytes each into a new folder.
inline void write_folder(const std::filesystem::path& folder, std::size_t files, std::size_t bytes) {
  std::filesystem::create_directories(folder);
  const std::string content = test::patternBytes(bytes, 5);
  for (std::size_t file = 0; file < files; ++file) test::writeFile(folder / ("file" + std::to_string(file)), content);
}

struct ServicesDrive {
  test::TempDir dir;
  std::filesystem::path home = dir.path() / "MorvaDrive";
  std::shared_ptr<LogCountingWindow> window = std::make_shared<LogCountingWindow>();
  ServiceContext context;

  ServicesDrive(std::uint64_t keypicWidth, std::uint64_t keypicHeight) {
    set_main_window(window);
    start_services(context, home.string());
    test::writeNoisyJpeg(home / ".keypics" / KeypicName, keypicWidth, keypicHeight, 11);
    publish_ten_hour_binding(home);
    window->wait_for_binding();
    // The binding worker logs a binding just before it stores it.
    while (!find_binding(context, home.string(), true).found) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~ServicesDrive() { set_main_window(nullptr); }
  ServicesDrive(const ServicesDrive&) = delete;
  ServicesDrive& operator=(const ServicesDrive&) = delete;
};

}  // namespace morva::bench
