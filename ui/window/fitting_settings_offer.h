#pragma once

// After a decryption failed because the file's tag did not verify: the file
// may well be the binding's, encrypted with other Expert settings. The
// other ciphers and harvest modes are tried with the same keypic and PIN,
// and the user is offered the ones that fit.

#include <QString>
#include <string>

class QWidget;

namespace morva {

struct FileSettings;
struct ServiceContext;

// Logs "<name> was encrypted with <cipher>, harvest mode <mode>" and asks
// it, with the explanation, and on Yes switches to the settings and keeps
// them. Returns whether it switched.
bool ask_to_use_settings(QWidget* parent, ServiceContext& context, const std::string& file,
                         const FileSettings& settings, const QString& explanation);

// Tries the other settings on the drive file `source` of the folder shown
// (off the window's thread, with a progress dialog once that takes a
// moment). When some fit, logs and asks "<name> was encrypted with
// <cipher>, harvest mode <mode>." and on Yes switches to them and keeps
// them; when none fits, logs that. Returns whether it switched. Throws the
// errors of find_binding.
bool offer_fitting_settings(QWidget* parent, ServiceContext& context, const std::string& source);

}  // namespace morva
