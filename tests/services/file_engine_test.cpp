// The argument vector a file operation hands the key engine: the cipher and
// harvest mode come from the settings of the moment, counted from 0.
#include "services/file_engine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "services/service_context.h"
#include "services/settings.h"

namespace morva::test {
namespace {

std::vector<std::string> texts_of(const EngineArguments& arguments) {
  std::vector<std::string> texts;
  for (const SecretText& argument : arguments) texts.emplace_back(argument.view());
  return texts;
}

TEST(FileOperationArguments, CarryTheCipherAndHarvestModeSettings) {
  struct Case {
    std::int32_t encryption;
    std::string cipher;
    std::int32_t harvestMode;
    std::string mode;
  };
  // Numbers past the known ones stand for the last cipher and the last mode.
  const std::vector<Case> cases{
      {0, "a", 0, "lowxor"},    {1, "x", 1, "pixelxor"},   {2, "ax", 2, "lowmerge"},  {0, "a", 3, "product"},
      {1, "x", 4, "colorcode"}, {2, "ax", 5, "simplepix"}, {7, "ax", 9, "simplepix"},
  };
  ServiceContext context;
  BindingLookup binding;
  binding.pin = "abc123456";
  binding.keypic = "sea.jpg";
  binding.folder = "/drive/photos";
  const std::string keys = std::to_string(keyPoolSize.load());
  for (const Case& row : cases) {
    context.encryption = row.encryption;
    context.harvestMode = row.harvestMode;
    EXPECT_EQ(
        texts_of(file_operation_arguments(FileDirection::Encrypt, binding, context, "/home/a.txt",
                                          std::string("/drive/photos/a.txt"))),
        (std::vector<std::string>{"-p", "abc123456", "-e", "-ff", "-c", row.cipher, "-m", row.mode, "-o", keys, "-t",
                                  "/home/a.txt", "-u", "/drive/photos/a.txt", "/drive/photos/.keypics/sea.jpg"}))
        << row.encryption << " " << row.harvestMode;
  }
  EXPECT_EQ(
      texts_of(file_operation_arguments(FileDirection::Decrypt, binding, context, "/drive/photos/a.txt", std::nullopt)),
      (std::vector<std::string>{"-p", "abc123456", "-d", "-f_", "-c", "ax", "-m", "simplepix", "-o", keys, "-t",
                                "/drive/photos/a.txt", "/drive/photos/.keypics/sea.jpg"}));
}

}  // namespace
}  // namespace morva::test
