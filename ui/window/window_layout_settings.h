#pragma once

// The main window's size and the positions of its splitters, kept between
// runs in the user's settings. Each splitter is kept under its object name.

#include <QSplitter>
#include <span>

class QWidget;

namespace morva {

// Restores what was kept; what was never kept, or is unreadable, stays as
// it is. Either way the window then fits into its screen.
void restore_window_layout(QWidget& window, std::span<QSplitter* const> splitters);
void save_window_layout(const QWidget& window, std::span<QSplitter* const> splitters);

}  // namespace morva
