/*
 * Shows a fixed rich-text guide in a word-wrapped label above a single Close button; the dialog
 * keeps no state of its own.
 */
#include "ui/dialogs/first_steps_dlg.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QLabel>

namespace morva {

namespace {

// Qt rich text, so the menu arrows and ellipses are HTML entities; the shortcuts, PIN rules and
// durations it names are only text here, and nothing in this file checks them against the menus or
// the binding code.
constexpr const char* Guide = R"(<h3>First steps</h3>
<ol>
<li><b>Add a keypic</b>: a photo of your own of at least 2 megapixels (1600 &times; 1200). Drop it on
the keypic view, or use <i>File &gt; Add keypic&hellip;</i> (Ctrl+K). Keep a copy of it somewhere safe: without it and your PIN, the
files cannot be opened again.</li>
<li><b>Bind it</b>: double-click the keypic, or <i>Binding &gt; Bind&hellip;</i> (Ctrl+B), and enter a PIN of at
least 6 characters whose last 6 are digits. The binding lasts 2, 10 or 59 minutes; <i>Binding &gt; End
binding</i> ends it sooner.</li>
<li><b>Encrypt files</b>: drop them on the file view, or use <i>File &gt; Encrypt files&hellip;</i> (Ctrl+E).
The originals stay where they were.</li>
<li><b>Open a file</b>: double-click it or press Enter. It is decrypted into a private folder and opened with
its application. Drag it out to a folder of your own to keep a decrypted copy.</li>
</ol>
<h4>Keys</h4>
<table>
<tr><td>Tab</td><td>next pane: folders, keypics, files, log</td></tr>
<tr><td>Enter</td><td>open the file or folder; bind the keypic</td></tr>
<tr><td>Ctrl+F</td><td>filter the files by name</td></tr>
<tr><td>F2</td><td>rename</td></tr>
<tr><td>Delete</td><td>delete, after a question</td></tr>
<tr><td>F5</td><td>refresh</td></tr>
<tr><td>Backspace, Alt+Up</td><td>leave the folder</td></tr>
<tr><td>Shift+F10, Menu key</td><td>the menu of the selection</td></tr>
<tr><td>Shift+drag, right drag</td><td>copy files in or out as they are stored, without keys</td></tr>
</table>)";

}  // namespace

FirstStepsDlg::FirstStepsDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("First steps");
  auto* text = new QLabel(Guide, this);
  // The object name lets code reach the label through findChild.
  text->setObjectName("firstStepsGuide");
  text->setWordWrap(true);
  // Forced to rich text instead of leaving Qt to guess from the string.
  text->setTextFormat(Qt::RichText);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  // Close has the reject role, so the dialog can only end rejected; no accepted signal is
  // connected.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addWidget(buttons);
  // The height comes from the layout's size hint, taken before the width is set to 560 pixels.
  resize(560, sizeHint().height());
}

}  // namespace morva
