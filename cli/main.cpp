// morvakey: the key engine on the command line. The arguments are the key
// engine's argument vector exactly as the drive builds it.
#include <iostream>
#include <string_view>

#include "cli/usage.h"
#include "engine/key_engine.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-help" || argument == "-h") {
      std::cout << morva::cli::kUsage;
      return 0;
    }
  }
  if (argc == 1) {
    std::cerr << morva::cli::kUsage;
    return 2;
  }

  try {
    morva::KeyEngine engine(argc - 1, argv + 1);
    if (engine.pool.empty()) {
      std::cerr << "morvakey: no key: give one with -k HEX\n";
      return 1;
    }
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
