#pragma once

// The widest of the file view's names, which sizes every row of the list
// form. Shaping each name of a big folder takes longer than listing it, so a
// name of simple script is first estimated as the sum of its characters'
// advances, which kerning only narrows; a name is shaped whole only when
// its estimate passes every earlier one, or when its script may shape wider.

#include <QFont>
#include <QString>
#include <array>

class QFontMetrics;

namespace morva {

class WidestName {
 public:
  void note(const QString& name, const QFont& font);
  void clear();

  // The widest name as shaped; the row is made wider by extraWidth, the
  // amount by which an estimate passed it.
  const QString& text() const { return text_; }
  int extraWidth() const { return estimate_ > width_ ? estimate_ - width_ : 0; }

 private:
  // Code units below this are letters of scripts whose shaping never
  // widens a name: Latin, Greek, Cyrillic, Armenian.
  static constexpr char16_t SimpleScriptEnd = 0x0590;

  // The sum of the characters' advances, or -1 for a name with characters
  // of other scripts.
  int estimate(const QString& name, const QFontMetrics& metrics);

  QFont font_;
  // The advance of each simple code unit in font_, -1 while not yet known.
  std::array<int, SimpleScriptEnd> advances_{};
  bool advancesKnown_ = false;
  QString text_;
  int width_ = 0;
  int estimate_ = 0;
};

}  // namespace morva
