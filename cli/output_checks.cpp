/*
 * Checks the output path only when the io configuration's second character is 'f' and encryption
 * or decryption is requested. An output that does not exist yet passes. An existing output must be
 * a regular file, and it must not share device and inode with a file input, so another path or a
 * hard link to the input is refused too.
 */
#include "cli/output_checks.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <stdexcept>

namespace morva::cli {

void refuseUnsafeOutput(const KeyEngine& engine) {
  const bool fileOutput = engine.ioConfig.size() > 1 && engine.ioConfig[1] == 'f';
  if (!fileOutput || !(engine.encryptRequested || engine.decryptRequested)) return;
  struct stat output {};
  if (::stat(engine.outputPath.c_str(), &output) != 0) return;  // nothing there yet
  if (!S_ISREG(output.st_mode))
    throw std::invalid_argument(
        fmt::format("the output {} exists and is not a regular file; nothing is written over it", engine.outputPath));
  struct stat input {};
  const bool fileInput = !engine.ioConfig.empty() && engine.ioConfig[0] == 'f';
  if (fileInput && ::stat(engine.textPath.c_str(), &input) == 0 && input.st_dev == output.st_dev &&
      input.st_ino == output.st_ino)
    throw std::invalid_argument(
        fmt::format("the output {} is the input {}; choose another output, so that the input "
                    "stays as it is whatever the outcome",
                    engine.outputPath, engine.textPath));
}

}  // namespace morva::cli
