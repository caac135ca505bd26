// Key material stays out of swap and out of core dumps: the pages that hold
// it are locked into memory and marked to be left out of dumps.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/key_engine.h"
#include "engine_helpers.h"
#include "test_files.h"
#include "test_pictures.h"

namespace morva {
namespace {

struct Region {
  bool found = false;
  std::uint64_t lockedKiB = 0;
  std::string flags;  // VmFlags: "lo" locked, "dd" left out of dumps
};

// The mapping of this process that holds the address, as the kernel shows it.
Region regionHolding(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream maps("/proc/self/smaps");
  Region region;
  bool inside = false;
  for (std::string line; std::getline(maps, line);) {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    char dash = 0;
    std::istringstream header(line);
    if (header >> std::hex >> start >> dash >> end && dash == '-') {
      if (inside) break;
      inside = start <= at && at < end;
      region.found = region.found || inside;
      continue;
    }
    if (!inside) continue;
    if (line.starts_with("Locked:")) region.lockedKiB = std::stoull(line.substr(7));
    if (line.starts_with("VmFlags:")) region.flags = line.substr(8) + " ";
  }
  return region;
}

// The address sanitizer ignores mlock, so there only the dump flag shows.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool LockingHonoured = false;
#else
constexpr bool LockingHonoured = true;
#endif

void expectLockedAndUndumped(const void* address, const char* what) {
  const Region region = regionHolding(address);
  ASSERT_TRUE(region.found) << what;
  if (LockingHonoured) {
    EXPECT_GT(region.lockedKiB, 0u) << what;
    EXPECT_NE(region.flags.find(" lo "), std::string::npos) << what << ":" << region.flags;
  }
  EXPECT_NE(region.flags.find(" dd "), std::string::npos) << what << ":" << region.flags;
}

TEST(LockedMemory, KeysPinsAndHarvestsLieInLockedPagesLeftOutOfDumps) {
  struct rlimit limit {};
  ::getrlimit(RLIMIT_MEMLOCK, &limit);
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_MEMLOCK, &limit);
  if (::geteuid() != 0 && limit.rlim_cur < (std::uint64_t{1} << 20))
    GTEST_SKIP() << "too little memory may be locked here: " << limit.rlim_cur << " bytes";

  test::TempDir dir;
  test::writeNoisyPpm(dir / "key.ppm", 200, 200);
  KeyEngine engine;
  test::parse(engine, {"-p", "Qz9406-731", "-o", "4", dir / "key.ppm"});
  engine.diagnostics = nullptr;
  engine.run();
  // What the key cache keeps of a binding's harvest.
  const KeyHarvest kept = engine.harvestTaken();
  const SecretText pin("482913");

  expectLockedAndUndumped(engine.pool.data(), "the engine's pool");
  expectLockedAndUndumped(kept.pool.data(), "a kept harvest");
  expectLockedAndUndumped(engine.pin.c_str(), "the engine's PIN");
  expectLockedAndUndumped(engine.pinDigits.data(), "the PIN's digits");
  expectLockedAndUndumped(pin.c_str(), "a PIN");
}

}  // namespace
}  // namespace morva
