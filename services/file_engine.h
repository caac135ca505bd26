#pragma once

// The key engine as the drive's file operations use it: the argument vector
// built from a binding and the current settings, the harvest with its timing
// line, and the timing of the encryption or decryption itself.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/key_engine.h"
#include "engine/secret_bytes.h"
#include "services/bindings.h"

namespace morva {

struct ServiceContext;

enum class FileDirection { Encrypt, Decrypt };

// An argument vector whose texts are wiped when it ends: one is the PIN.
using EngineArguments = std::vector<SecretText>;

// The settings that shape a file's encryption: the cipher choice and the
// harvest mode as the context counts them, and the keys to harvest (see
// keyPoolSize). A file records none of them: it decrypts only with those it
// was encrypted with.
struct FileSettings {
  std::int32_t encryption = 0;
  std::int32_t harvestMode = 0;
  std::int32_t keyPoolSize = 1024;
  bool operator==(const FileSettings&) const = default;
};

// The context's settings and keyPoolSize at this moment.
FileSettings current_file_settings(const ServiceContext& context);

// The argument vector of one file operation:
//   "-p" PIN, "-e" or "-d", "-ff" (or "-f_" without an output), "-c" cipher,
//   "-m" mode, "-o" keys to harvest, "-t" source, ["-u" output,] keypic
// with the cipher and mode from the context's settings, the keys to harvest
// from keyPoolSize at this moment, and the keypic of the binding's folder.
EngineArguments file_operation_arguments(FileDirection direction, const BindingLookup& binding,
                                         const ServiceContext& context, const std::string& source,
                                         const std::optional<std::string>& output);
// The same with the given settings in place of the current ones.
EngineArguments file_operation_arguments(FileDirection direction, const BindingLookup& binding,
                                         const FileSettings& settings, const std::string& source,
                                         const std::optional<std::string>& output);

// The engine's name of a harvest mode setting, counted from 0; any number
// past the known ones is the last mode.
std::string harvest_mode_name(std::int32_t harvestMode);

// The keypic file of a binding: its folder / ".keypics" / its keypic name.
std::string binding_keypic_path(const BindingLookup& binding);

// Lets the engine process the vector and run with the binding's keys: the
// keys the context's key cache keeps for the binding and these settings,
// after "... keys of the binding's keypic reused (<keys> keys)", or a harvest
// of the keypic, after "... decode,hash,harvest(of <keys> keys) took
// <ms>ms,<ms>ms,<us>mus". The engine's own report on standard error is
// turned off: it shows the PIN, and a desktop program's standard error may
// be kept in a system log.
void prepare_engine(ServiceContext& context, const BindingLookup& binding, KeyEngine& engine,
                    const EngineArguments& arguments);
// The same without the log line, for trials whose harvests are no news.
void prepare_engine_quietly(ServiceContext& context, const BindingLookup& binding, KeyEngine& engine,
                            const EngineArguments& arguments);

// Harvests what an encryption with the binding would harvest now (the
// harvest mode and the number of keys of the current settings) as
// prepare_engine does, with its log line, so that the key cache keeps the
// keys for the binding's file operations; returns the engine's reason to refuse
// those keys, or nothing. A keypic that cannot be harvested now, such as a
// missing one or one too small for the number of keys, is not judged: the
// file operations report that when they use it.
std::optional<std::string> weak_keypic_message(ServiceContext& context, const BindingLookup& binding);

// Why the engine would refuse the binding's keypic for what the file
// operations harvest now.
enum class KeypicFault {
  TooFewPixels,  // for the keys of the current settings
  TooPlain,      // its keys are too weak to encrypt with
};

struct KeypicRefusal {
  KeypicFault fault;
  std::string problem;  // see too_few_pixels, or the engine's weakKeysMessage
};

// Harvests as weak_keypic_message does, without the log line, and says what
// the engine holds against the keypic: too few pixels, or keys too plain;
// nothing when it will do or cannot be read.
std::optional<KeypicRefusal> keypic_refusal(ServiceContext& context, const BindingLookup& binding);

// The pool shape of what the binding's file operations harvest now; nothing
// when the engine takes no such options, such as a PIN of five characters
// or a missing keypic.
std::optional<PoolShape> binding_pool_shape(const ServiceContext& context, const BindingLookup& binding);

// Runs the work and returns its duration on the monotonic clock in whole
// milliseconds, truncated.
std::int64_t milliseconds_taken(const std::function<void()>& work);

}  // namespace morva
