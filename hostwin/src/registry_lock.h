// The writers' turn: one writer of the store at a time, among the threads of
// this process and among processes.
//
// Among processes, a write lock (fcntl) on the lock file beside the store.
// Such a lock needs a descriptor open for writing, and the lock file is
// opened and read by its writers alone (0600), so no reader can hold it nor
// a read lock that would keep writers out. An fcntl lock belongs to the
// process, so among its threads a flag takes turns first; no mutex is held
// while a writer waits, so that fork() never waits for a writer's turn, and
// the child of a fork starts with the flag given back (the thread that held
// it does not live on in the child, nor does its fcntl lock).
#pragma once

#include <string>

#include <sys/stat.h>

#include <hostwin/registry.h>

#include "unique_fd.h"

namespace hostwin::registry {

// How long a write waits for another writer's turn, in milliseconds.
int lock_wait();
void set_lock_wait(int milliseconds);

class writer_lock {
 public:
  writer_lock() = default;
  ~writer_lock();
  writer_lock(const writer_lock&) = delete;
  writer_lock& operator=(const writer_lock&) = delete;

  // Takes the turn on the lock file `name` in the store's folder, open as
  // `folder_fd` (`folder` what fstat says of it); `path` names the file in
  // failures. `wait`: whether to wait up to lock_wait() for another writer,
  // or give the turn up at once. ERROR_BUSY when another writer kept it.
  LONG take(int folder_fd, const std::string& name, const std::string& path, const struct stat& folder, bool wait);

  // Gives the turn back before the lock ends.
  void give_back();

  // In the child of a fork: no thread of the child is in a turn.
  static void after_fork_in_child();

 private:
  LONG take_file(int folder_fd, const std::string& name, const std::string& path, const struct stat& folder, bool wait,
                 int& waited);

  bool in_turn_ = false;
  unique_fd fd_;  // closing it gives the file's turn back
};

}  // namespace hostwin::registry
