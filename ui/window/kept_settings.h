#pragma once

// The Expert settings, cipher, harvest mode and keys to harvest, kept
// between runs in the user's configuration: a file encrypted yesterday
// decrypts only with yesterday's settings.

namespace morva {

struct FileSettings;
struct ServiceContext;

// Sets the context's settings and keyPoolSize from the kept ones; a value
// that is missing or is none of the menu's keeps its default.
void load_kept_settings(ServiceContext& context);

// Keeps the context's settings and keyPoolSize as they are now.
void keep_settings(const ServiceContext& context);

// Switches to the settings and keeps them.
void use_settings(ServiceContext& context, const FileSettings& settings);

}  // namespace morva
