// Who may write the store, and whose files beside it a writer may use: the
// checks that keep a user who may only read the store, or a file another
// user planted, from deciding what it holds.
#pragma once

#include <string>

#include <sys/stat.h>

#include <hostwin/registry.h>

#include "registry_paths.h"

namespace hostwin::registry {

// Why this thread's last change failed on one of the store's files.
extern thread_local store_failure last_failure;

// Records the failure on `file` and gives `code` back.
LONG fail_on(LONG code, const std::string& file, std::string reason = {}, long holder = 0);

// Whether a file beside the store may be one of its writers': a regular
// file of one name, owned by this process's user or the folder's owner. What
// another user made there is never followed, written or waited on.
bool made_by_a_writer(const struct stat& info, const struct stat& folder);

// Whether this process may replace the store: the store not read-only, its
// folder open to this process's writes, the file too when there is one (its
// mode says who may change it), and the path no link (a write would replace
// the link by a file of its own).
LONG writable(const store_paths& paths, bool refuse_writes);

// Removes what a writer killed before its rename left at the next file's
// name in the folder open as `folder_fd`, when a writer made it; anything
// else there is refused by name (`temp`, its path).
LONG clear_next_file(int folder_fd, const std::string& name, const std::string& temp, const struct stat& folder);

// Gives the new file `fd` the mode of `replaced`, the file it replaces, but
// never open to other users' writes, and its owner when that is this
// process's user or the folder's owner: never a user who planted the old
// file. A new store is 0644, whatever the umask.
// `replaced` is the store's name in the folder open as `folder_fd`.
LONG give_mode_and_owner(int fd, int folder_fd, const std::string& replaced, const struct stat& folder);

}  // namespace hostwin::registry
