#pragma once

// The check of a binding before it is made: its PIN and keypic must open
// the encrypted files already in its folder, or the user must say to bind
// anyway.

class QWidget;

namespace morva {

struct BindingLookup;
struct ServiceContext;

// Bind as asked; back to the binding dialog; or give up binding this
// keypic.
enum class BindingAnswer { Bind, GoBack, GiveUp };

// Checks the binding about to be made (see check_folder_keys) off the
// window's thread, with a progress dialog once that takes a moment. When
// its PIN and keypic open the folder's files, or there are none, the answer
// is Bind. When they open them only with other Expert settings, the user is
// asked whether to switch to those, and the answer is Bind. When they do
// not open them, the warning "This PIN and keypic do not open the files
// already in this folder" lets the user go back (the default) or bind
// anyway. A keypic with too few pixels for the keys of the current
// settings, or one whose keys the engine refuses as too plain, is refused
// in a box that gives the reason and says which binding of the folder still
// holds, and the answer is GiveUp. The keys harvested for a binding that is
// not made are wiped.
BindingAnswer confirm_binding(QWidget* parent, ServiceContext& context, const BindingLookup& candidate);

}  // namespace morva
