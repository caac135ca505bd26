/*
 * Reads and writes the Expert settings through QSettings under three expert/ keys.
 * load_kept_settings copies each acceptable stored value into the context's atomics and into
 * keyPoolSize. keep_settings writes all three back, and use_settings applies a FileSettings and
 * then keeps it.
 */
#include "ui/window/kept_settings.h"

#include <QSettings>
#include <QString>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>

#include "services/file_engine.h"
#include "services/service_context.h"
#include "services/settings.h"

namespace morva {

namespace {

const QString EncryptionKey = QStringLiteral("expert/encryption");
const QString HarvestModeKey = QStringLiteral("expert/harvestMode");
const QString KeysToHarvestKey = QStringLiteral("expert/keysToHarvest");

// The kept value when it is one of the choices, from first to last.
void load_choice(const QSettings& settings, const QString& key, std::int32_t first, std::int32_t last,
                 std::atomic<std::int32_t>& into) {
  // The ok flag of toInt tells a missing or non-numeric value from a stored 0, which is itself a
  // valid choice.
  bool ok = false;
  const int value = settings.value(key).toInt(&ok);
  // A value out of range, as 3 for the cipher with choices 0 to 2, leaves the default in place.
  if (ok && value >= first && value <= last) into = value;
}

}  // namespace

void load_kept_settings(ServiceContext& context) {
  const QSettings settings;
  load_choice(settings, EncryptionKey, 0, 2, context.encryption);
  load_choice(settings, HarvestModeKey, 0, 5, context.harvestMode);
  bool ok = false;
  const int keys = settings.value(KeysToHarvestKey).toInt(&ok);
  // Keys to harvest are not a range but a list: only a value found in KeyPoolSizes is taken.
  if (ok && std::find(KeyPoolSizes.begin(), KeyPoolSizes.end(), keys) != KeyPoolSizes.end()) keyPoolSize = keys;
}

void keep_settings(const ServiceContext& context) {
  QSettings settings;
  settings.setValue(EncryptionKey, context.encryption.load());
  settings.setValue(HarvestModeKey, context.harvestMode.load());
  settings.setValue(KeysToHarvestKey, keyPoolSize.load());
}

void use_settings(ServiceContext& context, const FileSettings& settings) {
  context.encryption = settings.encryption;
  context.harvestMode = settings.harvestMode;
  keyPoolSize = settings.keyPoolSize;
  // Kept at once, so the switch also holds in the next run.
  keep_settings(context);
}

}  // namespace morva
