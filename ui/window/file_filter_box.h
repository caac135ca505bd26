#pragma once

// The box that filters the file view by name (Ctrl+F), in the title row of
// the file pane. It shows while it filters; Enter takes the focus to the
// rows left, the first selected; Escape empties and hides it and takes the
// focus back to the files.

class QLineEdit;

namespace morva {

class FileView;
class TitledPane;

QLineEdit* add_file_filter_box(TitledPane& pane, FileView& files);

// Shows the box and takes the focus to it, its text selected.
void open_file_filter_box(QLineEdit& box);

}  // namespace morva
