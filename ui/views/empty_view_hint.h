#pragma once

// A hint in an empty view that says what to do: shown in the middle of the
// view while its model has no rows.

#include <QString>

class QAbstractItemView;
class QLabel;

namespace morva {

// Returns the hint's label, owned by the view.
QLabel* show_hint_when_empty(QAbstractItemView& view, const QString& text);

}  // namespace morva
