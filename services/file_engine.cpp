/*
 * Builds the key engine's argument vectors from a binding and the current settings. It lets the
 * engine parse them with its diagnostics off, then runs the engine through the context's key
 * cache, which either reuses the binding's keys or harvests them from its keypic. Every helper
 * starts from the same harvest arguments, so a trial by weak_keypic_message or keypic_refusal
 * leaves in the cache the keys that a later encryption or decryption looks up. Each helper parses
 * before it runs the cache.
 */
#include "services/file_engine.h"

#include <fmt/format.h>

#include <chrono>
#include <filesystem>

#include "services/keypic_pixel_supply.h"
#include "services/service_context.h"
#include "services/service_log.h"
#include "services/settings.h"

namespace morva {

namespace {

// 0 selects "a", 1 selects "x", and any other value, negatives included, selects both as "ax".
std::string cipher_letters(std::int32_t encryption) {
  switch (encryption) {
    case 0: return "a";
    case 1: return "x";
    default: return "ax";
  }
}

void parse_quietly(KeyEngine& engine, const EngineArguments& arguments) {
  // The pointers borrow from arguments, which must outlive the parse.
  std::vector<const char*> pointers;
  for (const SecretText& argument : arguments) pointers.push_back(argument.c_str());
  engine.diagnostics = nullptr;
  engine.parseArguments(static_cast<int>(pointers.size()), pointers.data());
}

// What the binding's file operations harvest now: the cipher and the file
// names shape no pool.
EngineArguments harvest_arguments(const FileSettings& settings, const BindingLookup& binding) {
  return {"-p",
          binding.pin,
          "-m",
          harvest_mode_name(settings.harvestMode),
          "-o",
          std::to_string(settings.keyPoolSize),
          binding_keypic_path(binding)};
}

// Runs the engine with the keys the key cache keeps for the binding, or
// harvests them, and tells which in the log.
void run_with_binding_keys(ServiceContext& context, const BindingLookup& binding, KeyEngine& engine) {
  // A false result is logged as a reuse of the cached keys for this folder and expiry; any other
  // result is logged as a fresh harvest with its timings.
  if (!context.keyCache.run(engine, binding.folder, binding.expiry)) {
    publish_log(fmt::format("... keys of the binding's keypic reused ({} keys)", engine.reap));
    return;
  }
  // Decode and hash times are shown in milliseconds and the harvest in microseconds, each
  // truncated.
  publish_log(fmt::format("... decode,hash,harvest(of {} keys) took {}ms,{}ms,{}mus", engine.reap,
                          engine.decodeNanos / 1'000'000, engine.hashNanos / 1'000'000, engine.harvestNanos / 1'000));
}

}  // namespace

std::string harvest_mode_name(std::int32_t harvestMode) {
  const auto& names = KeyEngine::kHarvestModeNames;
  const auto last = static_cast<std::int32_t>(names.size()) - 1;
  // Any value outside 0 up to the second-to-last index maps to the last name: with three names, 0
  // and 1 pick their own, while 2, -1 and 7 all pick the third.
  return names[static_cast<std::size_t>(harvestMode >= 0 && harvestMode < last ? harvestMode : last)];
}

FileSettings current_file_settings(const ServiceContext& context) {
  // The pool size comes from keyPoolSize, not from the context.
  return FileSettings{context.encryption.load(), context.harvestMode.load(), keyPoolSize.load()};
}

std::string binding_keypic_path(const BindingLookup& binding) {
  return (std::filesystem::path(binding.folder) / ".keypics" / binding.keypic).string();
}

EngineArguments file_operation_arguments(FileDirection direction, const BindingLookup& binding,
                                         const ServiceContext& context, const std::string& source,
                                         const std::optional<std::string>& output) {
  return file_operation_arguments(direction, binding, current_file_settings(context), source, output);
}

EngineArguments file_operation_arguments(FileDirection direction, const BindingLookup& binding,
                                         const FileSettings& settings, const std::string& source,
                                         const std::optional<std::string>& output) {
  // The switches that shape the pool are those of the binding's harvest, so
  // that a file operation finds the keys the key cache keeps for it.
  EngineArguments arguments = harvest_arguments(settings, binding);
  const EngineArguments operation{direction == FileDirection::Encrypt ? "-e" : "-d", output ? "-ff" : "-f_", "-c",
                                  cipher_letters(settings.encryption)};
  // For an encryption with an output and cipher setting 1, this yields "-p" PIN "-e" "-ff" "-c"
  // "x" "-m" mode "-o" size, and then the next insert adds "-t" source "-u" output before the
  // keypic.
  arguments.insert(arguments.begin() + 2, operation.begin(), operation.end());  // after "-p" PIN
  EngineArguments files{"-t", source};
  if (output) {
    files.emplace_back("-u");
    files.push_back(*output);
  }
  // end() - 1 places the file switches before the keypic, which harvest_arguments puts last.
  arguments.insert(arguments.end() - 1, files.begin(), files.end());  // before the keypic
  return arguments;
}

void prepare_engine(ServiceContext& context, const BindingLookup& binding, KeyEngine& engine,
                    const EngineArguments& arguments) {
  parse_quietly(engine, arguments);
  run_with_binding_keys(context, binding, engine);
}

void prepare_engine_quietly(ServiceContext& context, const BindingLookup& binding, KeyEngine& engine,
                            const EngineArguments& arguments) {
  parse_quietly(engine, arguments);
  // Unlike prepare_engine, the cache's result is ignored, so nothing is logged either way.
  context.keyCache.run(engine, binding.folder, binding.expiry);
}

std::optional<std::string> weak_keypic_message(ServiceContext& context, const BindingLookup& binding) {
  KeyEngine engine;
  try {
    parse_quietly(engine, harvest_arguments(current_file_settings(context), binding));
    run_with_binding_keys(context, binding, engine);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return engine.weakKeysMessage();
}

std::optional<KeypicRefusal> keypic_refusal(ServiceContext& context, const BindingLookup& binding) {
  KeyEngine engine;
  try {
    prepare_engine_quietly(context, binding, engine, harvest_arguments(current_file_settings(context), binding));
  } catch (const std::exception&) {
    // Told apart below: a keypic that was never read has no pixels to count.
    if (engine.totalPixels == 0) return std::nullopt;
    // A keypic that was read is refused here only when too_few_pixels finds it short for the
    // current settings; an exception for any other reason gives nothing.
    if (auto tooFew = too_few_pixels(context, engine.totalPixels))
      return KeypicRefusal{KeypicFault::TooFewPixels, std::move(*tooFew)};
    return std::nullopt;
  }
  // A harvest that succeeds can still be refused when the engine judges its keys weak.
  if (auto weak = engine.weakKeysMessage()) return KeypicRefusal{KeypicFault::TooPlain, std::move(*weak)};
  return std::nullopt;
}

std::optional<PoolShape> binding_pool_shape(const ServiceContext& context, const BindingLookup& binding) {
  KeyEngine engine;
  try {
    // The pool shape needs only the parse, so no harvest and no cache run take place.
    parse_quietly(engine, harvest_arguments(current_file_settings(context), binding));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return engine.poolShape();
}

std::int64_t milliseconds_taken(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
  // The division truncates: 2,999,999 ns gives 2 ms.
  return nanos.count() / 1'000'000;
}

}  // namespace morva
