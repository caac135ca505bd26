// morvakey: the key engine on the command line. The arguments are the key
// engine's argument vector exactly as the drive builds it, but for the PIN
// and key that can be kept off the command line (see engineArguments).
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/output_checks.h"
#include "cli/secret_arguments.h"
#include "cli/usage.h"
#include "engine/key_engine.h"
#include "engine/locked_memory.h"
#include "engine/process_protection.h"

int main(int argc, char** argv) {
  try {
    morva::protectProcessSecrets();
  } catch (const std::exception& error) {
    std::cerr << "morvakey: cannot keep secrets out of core files: " << error.what() << '\n';
    return 1;
  }
  morva::setLockShortfallReport([](const std::string& text) { std::cerr << "morvakey: " << text << '\n'; });
  std::ios::sync_with_stdio(false);
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-help" || argument == "-h") {
      std::cout << morva::cli::kUsage;
      return 0;
    }
    if (argument == "--version" || argument == "-version") {
      std::cout << "morvakey " MORVA_VERSION "\n";
      return 0;
    }
  }
  if (argc == 1) {
    std::cerr << morva::cli::kUsage;
    return 2;
  }

  try {
    const morva::cli::EngineArguments arguments = morva::cli::engineArguments(argc - 1, argv + 1);
    std::vector<const char*> pointers;
    for (const morva::SecretText& argument : arguments.elements) pointers.push_back(argument.c_str());
    morva::KeyEngine engine(static_cast<int>(pointers.size()), pointers.data());
    engine.reportShowsPin = arguments.pinOnCommandLine;
    morva::cli::refuseUnsafeOutput(engine);
    const bool survey = engine.pin == "*" || engine.modeName == "*";
    if (survey && (engine.encryptRequested || engine.decryptRequested)) {
      std::cerr << "morvakey: a survey (PIN or mode \"*\") harvests no key to encrypt or decrypt with\n";
      return 1;
    }
    // A key given with -k and no keypic is used as it is; otherwise keys are harvested.
    if (!(engine.imagePath.empty() && !engine.pool.empty())) engine.run();
    if (engine.encryptRequested) {
      engine.encrypt();
    } else if (engine.decryptRequested) {
      engine.decrypt();
    }
  } catch (const std::exception& error) {
    std::cerr << "morvakey: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
