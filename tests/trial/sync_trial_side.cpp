// One side of the sync trial (scripts/trial-sync.sh): the drive services on
// a drive folder, driven as the window drives them, one request per run.
//
//   sync_trial_side HOME drop FILE            encrypts FILE into HOME as a drop does
//   sync_trial_side HOME open NAME OUT        decrypts HOME/NAME into OUT as opening does
//   sync_trial_side HOME rows                 the rows the file view shows for HOME, each
//                                             with "opens" or "does not open"
//   sync_trial_side HOME edit NAME PRIVATE    opens HOME/NAME into a copy below PRIVATE,
//                                             prints "copy <path>", then reads lines from
//                                             standard input: "write <text>" replaces the
//                                             copy's bytes, "end" ends the program as the
//                                             window does, answering Yes to saving back
//
// HOME's ".keypics" holds "key.ppm"; the binding's PIN is "trial-pin-2468".
// Log lines are printed as "log: <line>". Exit status 0 when the request
// did what it was asked, 1 otherwise.

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bus/queue.h"
#include "engine/key_engine.h"
#include "services/bindings.h"
#include "services/decryption.h"
#include "services/file_engine.h"
#include "services/hand_out_folder.h"
#include "services/main_window.h"
#include "services/service_context.h"

namespace {

namespace fs = std::filesystem;
using namespace morva;
using namespace std::chrono_literals;

constexpr const char* Keypic = "key.ppm";
constexpr const char* Pin = "trial-pin-2468";

// A window that only prints its log and notes its file rows.
class PrintingWindow final : public MainWindowOperations {
 public:
  void SetDriveCaption(const fs::path&) override {}
  TreeItem EnsureTreeItem(const fs::path&) override { return TreeItem{1}; }
  TreeItem FindTreeItem(const fs::path&) override { return TreeItem::None; }
  void DeleteTreeItem(TreeItem) override {}
  std::int32_t InsertFileItem(const fs::path& entry, bool isFolder) override {
    std::lock_guard lock(mutex_);
    rows_.push_back(ListedEntry{entry, isFolder});
    return 0;
  }
  void InsertFileItems(const std::vector<ListedEntry>& entries) override {
    std::lock_guard lock(mutex_);
    rows_.insert(rows_.end(), entries.begin(), entries.end());
  }
  void RemoveFileItem(const fs::path&) override {}
  void SortFileView(std::int32_t, bool) override { sorted_ = true; }
  SortState GetSortState() override { return {}; }
  void SetFileViewRedraw(bool) override {}
  void ClearFileView() override {
    std::lock_guard lock(mutex_);
    rows_.clear();
  }
  void ClearKeypicView() override {}
  std::int64_t AddKeypicIcon(const IconImage&, const fs::path&, bool) override { return 0; }
  std::int32_t InsertKeypicItem(const fs::path&, std::int64_t) override { return 0; }
  void RemoveKeypicItem(const fs::path&) override {}
  void AppendLogLine(const std::string& line) override {
    std::lock_guard lock(mutex_);
    std::cout << "log: " << line.substr(0, line.find_last_not_of(" \n") + 1) << '\n' << std::flush;
    log_.push_back(line);
  }

  bool logged(const std::string& text) {
    std::lock_guard lock(mutex_);
    for (const std::string& line : log_)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  std::vector<ListedEntry> rows() {
    std::lock_guard lock(mutex_);
    return rows_;
  }
  bool sorted() const { return sorted_; }

 private:
  std::mutex mutex_;
  std::vector<std::string> log_;
  std::vector<ListedEntry> rows_;
  std::atomic<bool> sorted_{false};
};

template <typename Condition>
bool wait_for(Condition condition, std::chrono::seconds limit = 60s) {
  for (const auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

class Side {
 public:
  explicit Side(const fs::path& home) : home_(fs::absolute(home)) {
    set_main_window(window_);
    start_services(context_, home_.string());
    const auto expiry = std::chrono::duration_cast<std::chrono::seconds>(
                            (std::chrono::system_clock::now() + 10min).time_since_epoch())
                            .count();
    rms::publish_group({rms::Event("KeyPicBind1", home_.string()), rms::Event("KeyPicBind2", Keypic),
                        rms::Event("KeyPicBind3", Pin), rms::Event("KeyPicBind4", std::int64_t{expiry})});
    if (!wait_for([&] { return find_binding(context_, home_.string(), true).found; }))
      throw std::runtime_error("the binding was not made");
  }
  ~Side() {
    set_main_window(nullptr);
    stop_services(context_);
  }
  Side(const Side&) = delete;
  Side& operator=(const Side&) = delete;

  bool drop(const fs::path& file) {
    rms::publish_group({rms::Event("EncryptUnknownSrc", file.string()), rms::Event("EncryptUnknownDst", home_.string())});
    return wait_for([&] { return window_->logged("... encrypt took ") || window_->logged("ERROR"); }) &&
           window_->logged("... encrypt took ");
  }

  bool open(const std::string& name, const fs::path& output) {
    KeyEngine engine;
    return decrypt_file(context_, (home_ / name).string(), engine, output.string());
  }

  // The rows of the file view once the unfinished writes of earlier runs
  // are swept away, as at the program's start.
  bool print_rows() {
    if (context_.unfinishedFilesSweep.joinable()) context_.unfinishedFilesSweep.join();
    rms::publish("FolderOpen", home_.string());
    if (!wait_for([&] { return window_->sorted(); })) return false;
    for (const ListedEntry& row : window_->rows()) {
      KeyEngine engine;
      const bool opens = !row.isFolder && decrypt_file(context_, row.path.string(), engine, std::nullopt);
      std::cout << fmt::format("row {}{} {}\n", row.path.filename().string(), row.isFolder ? "/" : "",
                               row.isFolder ? "folder" : opens ? "opens" : "does not open");
    }
    return true;
  }

  bool edit(const std::string& name, const fs::path& privateFolder) {
    const fs::path source = home_ / name;
    context_.handedOut.use_folder(privateFolder);
    HandOutFolder& handOut = context_.handedOut.new_folder("open");
    handOut.list(source.filename(), HandOutKind::OpenedCopy, source.string(), current_file_settings(context_));
    handOut.save_manifest();
    const fs::path copy = handOut.path() / source.filename();
    if (!open(name, copy)) return false;
    handOut.record_handed_out();
    std::cout << "copy " << copy.string() << '\n' << std::flush;
    for (std::string line; std::getline(std::cin, line);) {
      if (line.starts_with("write ")) {
        std::ofstream(copy, std::ios::binary | std::ios::trunc) << line.substr(6);
        continue;
      }
      if (line != "end") continue;
      context_.handedOut.return_all(
          context_,
          [](const fs::path& changed, const std::string& driveFile) {
            std::cout << fmt::format("asked to save {} back into {}: Yes\n", changed.string(), driveFile);
            return true;
          },
          [](const std::string& text) { std::cout << "told: " << text << '\n'; });
      return true;
    }
    return false;
  }

 private:
  const fs::path home_;
  const std::shared_ptr<PrintingWindow> window_ = std::make_shared<PrintingWindow>();
  ServiceContext context_;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  try {
    if (words.size() < 2) throw std::invalid_argument("usage: sync_trial_side HOME drop|open|rows|edit ...");
    // Paths are taken from where the trial runs: the services make the
    // drive the current directory.
    const auto make_absolute = [](std::string& path) { path = fs::absolute(path).string(); };
    make_absolute(words[0]);
    if (words[1] == "drop" && words.size() > 2) make_absolute(words[2]);
    if (words.size() > 3) make_absolute(words[3]);
    Side side(words[0]);
    const std::string& request = words[1];
    bool done = false;
    if (request == "drop" && words.size() == 3)
      done = side.drop(words[2]);
    else if (request == "open" && words.size() == 4)
      done = side.open(words[2], words[3]);
    else if (request == "rows" && words.size() == 2)
      done = side.print_rows();
    else if (request == "edit" && words.size() == 4)
      done = side.edit(words[2], words[3]);
    else
      throw std::invalid_argument("unknown request");
    return done ? 0 : 1;
  } catch (const std::exception& error) {
    std::cerr << "sync_trial_side: " << error.what() << '\n';
    return 1;
  }
}
