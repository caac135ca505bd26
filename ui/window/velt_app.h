#pragma once

// The application: starts the drive services on the home folder, cleans up
// the plaintext that a killed earlier run left, shows the main window on
// it, ends every binding when the user leaves the desk (unless the user
// turned that off) or `morvadrive --end-bindings` asks, and on the way out, also when a termination signal ends it, cleans
// up what this run handed out and stops the services before the window
// goes.

#include <filesystem>
#include <memory>
#include <optional>

namespace morva {

class InstanceService;
class MainWindowBridge;
class SessionWatch;
class TerminationSignals;
class VeltDlg;
struct ServiceContext;

class VeltApp {
 public:
  // Starts the services on the home folder and prepares the main window,
  // which asks for the start folder to be opened, or the home folder when
  // none is given or the one given is refused (see refusal_of_start_folder):
  // then the reason goes to standard error, the log and a message box over
  // the window. Needs the QApplication. Throws what start_services throws.
  explicit VeltApp(const std::filesystem::path& homeFolder,
                   const std::optional<std::filesystem::path>& startFolder = std::nullopt);
  // Cleans up what was handed out of the drive, asking whether to save
  // changed copies back (after a termination signal, changed copies stay
  // without a question), then stops the services; workers caught in a call
  // to the window are let through before they are joined.
  ~VeltApp();
  VeltApp(const VeltApp&) = delete;
  VeltApp& operator=(const VeltApp&) = delete;

  // Runs the main window until the user ends the program.
  void exec();

  ServiceContext& context() const { return *context_; }
  VeltDlg& dialog() const { return *dialog_; }
  const SessionWatch& sessionWatch() const { return *sessionWatch_; }

 private:
  std::filesystem::path folder_to_show(const std::optional<std::filesystem::path>& startFolder);
  void watch_the_desk();
  void return_handed_out_files();
  void shut_down();

  std::unique_ptr<ServiceContext> context_;
  std::unique_ptr<VeltDlg> dialog_;
  bool endedBySignal_ = false;
  // Ends the program in order on a termination signal; handled until the
  // very end, so that a second signal also finds the way out open.
  std::unique_ptr<TerminationSignals> signals_;
  // End the bindings from outside the window; they go before the services.
  std::unique_ptr<SessionWatch> sessionWatch_;
  std::unique_ptr<InstanceService> instanceService_;
};

}  // namespace morva
