#include "services/decryption.h"

#include <fmt/format.h>

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string_view>

#include "engine/aead_layer.h"
#include "engine/byte_stream.h"
#include "services/bindings.h"
#include "services/drive_bounds.h"
#include "services/encrypted_files.h"
#include "services/file_engine.h"
#include "services/file_identity.h"
#include "services/main_window.h"
#include "services/service_log.h"
#include "services/source_file.h"

namespace morva {

namespace {

// The binding of the folder shown, or nothing after a "Log" line saying why.
std::optional<BindingLookup> binding_of_folder_shown(ServiceContext& context, const std::string& source,
                                                     DecryptFailure& why) {
  try {
    BindingLookup binding = find_binding(context, std::filesystem::current_path().string(), false);
    if (binding.found) return binding;
    why = DecryptFailure::NoBinding;
    publish_log(fmt::format("ERROR: no valid binding available on decrypt of '{}'", source));
  } catch (const std::exception& error) {
    publish_log("ERROR: " + std::string(error.what()));
  }
  return std::nullopt;
}

// Whether the source may be read: a link in the drive that leads out of it
// is refused after a "Log" line saying so.
bool may_read(const ServiceContext& context, const std::string& source) {
  try {
    require_no_link_out_of_drive(context, source, "nothing decrypted");
    return true;
  } catch (const std::exception& error) {
    publish_log("ERROR: " + std::string(error.what()));
  }
  return false;
}

// Plaintext written over the drive file it came from would destroy it.
void refuse_output_onto_source(const std::string& source, const std::optional<std::string>& output) {
  if (output && same_existing_file_object(source, *output))
    throw std::invalid_argument(fmt::format("the plaintext of '{}' would replace the file itself", source));
}

}  // namespace

bool decrypt_file(ServiceContext& context, const std::string& source, KeyEngine& engine,
                  const std::optional<std::string>& output, DecryptFailure* failure) {
  DecryptFailure unused;
  DecryptFailure& why = failure ? *failure : unused;
  why = DecryptFailure::Other;
  const std::optional<BindingLookup> binding = binding_of_folder_shown(context, source, why);
  if (!binding || !may_read(context, source)) return false;
  try {
    const auto arguments = file_operation_arguments(FileDirection::Decrypt, *binding, context, source, output);
    refuse_output_onto_source(source, output);
    publish_log(fmt::format("Decrypting {}...", source));
    prepare_engine(context, *binding, engine, arguments);
    const SourceFile input(context, source, "nothing decrypted");
    const std::int64_t decryptMillis = milliseconds_taken([&engine, &input] { engine.decrypt(input.path().string()); });
    publish_log(fmt::format("... decrypt took {}ms", decryptMillis));
    why = DecryptFailure::None;
    return true;
  } catch (const StreamStopped&) {
    throw;
  } catch (const std::exception& error) {
    publish_log("QuorVane decrypt exception:" + std::string(error.what()));
    report_refusal({RefusalKind::NotDecrypted, source, error.what(), std::nullopt});
    // The engine says the same of a file that was never encrypted.
    if (std::string_view(error.what()) == kTagMismatchMessage && looks_encrypted(source))
      why = DecryptFailure::KeysDoNotFit;
  }
  return false;
}

}  // namespace morva
