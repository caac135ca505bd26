#pragma once

// When a drop, an open or a drag out is refused for want of a binding: the
// user is told so in a message box, not only in the log, and is offered to
// bind a keypic of the folder shown at once.

#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace morva {

// Shows "No valid binding for this folder: <refusal>." with a "Bind a
// keypic..." button when the folder has keypics, and returns the keypic to
// bind: the selected one, the only one, or the one the user picks from the
// list. Nothing when the user declines or the folder has no keypic (the box
// then says how to add one).
std::optional<std::string> ask_keypic_to_bind(QWidget* parent, const std::string& refusal,
                                              const std::vector<std::string>& keypics,
                                              const std::optional<std::string>& selected);

// The keypic to bind: the selected one, the only one, or the one the user
// picks from the list; nothing when there is none or the user cancels.
std::optional<std::string> choose_keypic(QWidget* parent, const std::vector<std::string>& keypics,
                                         const std::optional<std::string>& selected);

}  // namespace morva
