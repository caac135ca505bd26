/*
 * Saves and restores the window's geometry and each splitter's state in QSettings. Restoring sets
 * the geometry, fits the window into its screen, and only then restores the splitters.
 */
#include "ui/window/window_layout_settings.h"

#include <QSettings>
#include <QWidget>

#include "ui/window/screen_fitting.h"

namespace morva {

namespace {

const QString GeometryKey = "window/geometry";

// Two splitters with the same object name would share one key, each overwriting the other's state.
QString splitter_key(const QSplitter& splitter) { return "window/" + splitter.objectName(); }

}  // namespace

void restore_window_layout(QWidget& window, std::span<QSplitter* const> splitters) {
  const QSettings settings;
  window.restoreGeometry(settings.value(GeometryKey).toByteArray());
  fit_into_screen(window);
  for (QSplitter* splitter : splitters) splitter->restoreState(settings.value(splitter_key(*splitter)).toByteArray());
}

void save_window_layout(const QWidget& window, std::span<QSplitter* const> splitters) {
  QSettings settings;
  settings.setValue(GeometryKey, window.saveGeometry());
  for (const QSplitter* splitter : splitters) settings.setValue(splitter_key(*splitter), splitter->saveState());
}

}  // namespace morva
