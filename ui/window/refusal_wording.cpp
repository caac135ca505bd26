/*
 * Turns each refusal from the services into the wording that MessageBar::addToGroup takes: a group
 * key, the sentence for a refusal alone, the counted sentence with %1, a detail line and a level.
 * The refusal's kind picks the case. Every case quotes the subject's name and adds its reason
 * stripped of trailing full stops. The detail line pairs the subject's full path with that reason.
 * A kind outside the cases falls through to the "other" group.
 */
#include "ui/window/refusal_wording.h"

#include <QStringList>

namespace morva {

namespace {

// The refusals of pictures brought in as keypics, together.
const char* const KeypicsNotAdded = "%1 pictures were not added as keypics";

// The quoted name is the subject's last component; a path whose filename is empty, such as
// "/drive/docs/" or "/", is quoted whole.
QString quoted_name(const std::filesystem::path& subject) {
  const std::filesystem::path name = subject.filename().empty() ? subject : subject.filename();
  return QString("\u201c%1\u201d").arg(QString::fromStdString(name.string()));
}

// The reason inside a sentence of ours: without its own full stop.
QString reason_text(const std::string& reason) {
  // Trimming comes first, so that "too small. " also loses its full stop; "bad..." becomes "bad".
  QString text = QString::fromStdString(reason).trimmed();
  while (text.endsWith('.')) text.chop(1);
  return text;
}

}  // namespace

QString key_pool_size_text(std::int32_t poolSize) {
  // Zero and negative sizes both read as "ALL available keys"; 1024 gives "1024 keys".
  return poolSize > 0 ? QString("%1 keys").arg(poolSize) : QString("ALL available keys");
}

RefusalWording word_refusal(const Refusal& refusal) {
  const QString name = quoted_name(refusal.subject);
  const QString reason = reason_text(refusal.reason);
  // The detail uses the full path rather than the quoted filename, so that lines for files of one
  // name in different folders stay apart.
  const QString detail = QString("%1: %2").arg(QString::fromStdString(refusal.subject.string()), reason);
  switch (refusal.kind) {
    // The three keypic kinds share the "keypic" group and its counted text, so that a burst that
    // mixes them is counted as one message.
    case RefusalKind::KeypicTooSmall:
      return {"keypic",
              QString("%1 was not added as a keypic: it has %2. Use a picture with more pixels, or harvest fewer "
                      "keys (Expert settings).")
                  .arg(name, reason),
              KeypicsNotAdded, detail, MessageLevel::Warning};
    case RefusalKind::KeypicNotPicture:
      return {"keypic",
              QString("%1 was not added as a keypic: it is not a picture that can be read (%2); it may be cut short "
                      "or damaged. Use a complete picture file.")
                  .arg(name, reason),
              KeypicsNotAdded, detail, MessageLevel::Warning};
    case RefusalKind::KeypicUnreadable:
      return {"keypic",
              QString("%1 could not be read as a keypic (%2). Check that you may read it and that no other "
                      "program is still writing it, then press F5.")
                  .arg(name, reason),
              KeypicsNotAdded, detail, MessageLevel::Warning};
    case RefusalKind::NotEncrypted:
      return {"encrypt",
              QString("%1 could not be encrypted: %2. Check that the folder may be written to and has room, then "
                      "drop it again.")
                  .arg(name, reason),
              "%1 files could not be encrypted", detail, MessageLevel::Error};
    case RefusalKind::NotDecrypted:
      return {"decrypt",
              QString("%1 could not be decrypted: %2. It opens only with the keypic, PIN and Expert settings it was "
                      "encrypted with.")
                  .arg(name, reason),
              "%1 files could not be decrypted", detail, MessageLevel::Error};
    case RefusalKind::NotCopied:
      return {"copy",
              QString("%1 was not copied into the drive: %2. To bring in files of your own, drop them to have them "
                      "encrypted.")
                  .arg(name, reason),
              "%1 items were not copied into the drive", detail, MessageLevel::Error};
    case RefusalKind::NotBound:
      return {"bind", QString("Nothing was bound with %1: %2. Choose a keypic with more detail.").arg(name, reason),
              "%1 bindings were refused", detail, MessageLevel::Warning};
    case RefusalKind::FolderNotMade:
      return {"folder",
              QString("No folder %1 was made: %2. Choose a name without \u201c/\u201d, other than \u201c.\u201d, "
                      "\u201c..\u201d and \u201c.keypics\u201d.")
                  .arg(name, reason),
              "%1 folders were not made", detail, MessageLevel::Warning};
  }
  // Reached only for a kind value outside the cases above; its text is just the quoted name and
  // the reason.
  return {"other", QString("%1: %2").arg(name, reason), "%1 things were refused", detail, MessageLevel::Error};
}

}  // namespace morva
