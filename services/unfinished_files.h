#pragma once

// Clean-up of writes that an earlier run left unfinished. Every file the
// drive writes first exists as a hidden temporary file beside its target and
// takes the target's name only when it is complete; a run that ends in the
// middle (a crash, a kill) leaves that temporary file behind.

#include <chrono>
#include <filesystem>
#include <stop_token>
#include <thread>

namespace morva {

// Removes every such temporary file below `home` (the drive's home folder,
// or the private folder of handed-out files) that was made before
// `madeBefore` and is not held open by a write: only regular files owned by
// this user that carry the program's mark (see createTemporaryBeside),
// found and removed without following links. One without the mark belongs
// to another program and stays, logged as "Left <path> in place: it is
// named like an unfinished file of the program, but the program did not
// make it". A file whose status
// changed since `madeBefore` belongs to a write that began after the search
// did, and stays. Publishes "Log" with "Removed unfinished temporary file
// <path> left by an earlier run" for each, and an "ERROR: " line for one
// that cannot be removed or a part of the tree that cannot be searched;
// never throws for either. Ends early, quietly, once `stop` is requested.
void remove_unfinished_files(const std::filesystem::path& home, std::chrono::system_clock::time_point madeBefore,
                             std::stop_token stop = {});

// As above for the files made before now, on a thread of its own, so that
// the search of a large drive keeps no one waiting; the workers may start
// writing at once. Destroying the thread stops the search and waits for it.
std::jthread start_removing_unfinished_files(const std::filesystem::path& home);

// The clock of file status times, read as the kernel stamps them: a file
// made after this call never carries an earlier time.
std::chrono::system_clock::time_point file_stamp_now();

}  // namespace morva
