// The main window's side of refusals: each is told in the message bar, in
// plain words, with a button for the next step where there is one.

#include <QString>
#include <filesystem>
#include <optional>

#include "services/settings.h"
#include "ui/dragdrop/velt_drop_target.h"
#include "ui/window/kept_settings.h"
#include "ui/window/message_bar.h"
#include "ui/window/refusal_wording.h"
#include "ui/window/reporting_failures.h"
#include "ui/window/velt_dlg.h"

namespace morva {

namespace {

// For a picture with too few pixels: harvest the keys it gives, and add it
// again to the folder shown.
std::optional<MessageAction> fitting_keys_action(ServiceContext& context, MessageBar& bar, const Refusal& refusal) {
  if (refusal.kind != RefusalKind::KeypicTooSmall || !refusal.fittingKeyPoolSize) return std::nullopt;
  const std::int32_t poolSize = *refusal.fittingKeyPoolSize;
  const std::filesystem::path picture = refusal.subject;
  return MessageAction{
      QString("Harvest %1 and add it").arg(key_pool_size_text(poolSize)), [&context, &bar, poolSize, picture] {
        keyPoolSize = poolSize;
        keep_settings(context);
        reporting_failures([&] { request_keypic_addition(picture.string(), std::filesystem::current_path().string()); });
        bar.showMessage(QString("Keys To Harvest is now %1 (Expert settings), for the files encrypted from now on. "
                                "\u201c%2\u201d is added again.")
                            .arg(key_pool_size_text(poolSize), QString::fromStdString(picture.filename().string())),
                        MessageLevel::Information);
      }};
}

}  // namespace

void VeltDlg::ReportRefusal(const Refusal& refusal) {
  const RefusalWording words = word_refusal(refusal);
  messageBar_->addToGroup(words.group, words.text, words.many, words.detail, words.level,
                          fitting_keys_action(context_, *messageBar_, refusal));
}

}  // namespace morva
