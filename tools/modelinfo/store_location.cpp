#include "store_location.h"

#include "common/platform.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#if !defined(_WIN32)
#  include <sys/stat.h>
#endif

#include "errors.h"
#include "identity/identity_key.h"
#include "modelinfo.h"

namespace modelinfo::tool {

namespace {

#if defined(_WIN32)
// The library's key path, which is ASCII, for messages.
std::string narrow_key_path() {
  std::string narrow;
  for (const modelinfo_wchar* unit = modelinfo::identity_key_path; *unit != 0; ++unit)
    narrow += static_cast<char>(*unit);
  return narrow;
}
#endif

#if !defined(_WIN32)
// NOLINTNEXTLINE(concurrency-mt-unsafe): the tool reads the environment only
const char* registry_setting() { return std::getenv("MODELINFO_REGISTRY"); }

constexpr const char* default_store = "/var/lib/modelinfo/registry";
#endif

}  // namespace

std::string store_location() {
#if defined(_WIN32)
  return "HKEY_LOCAL_MACHINE\\" + narrow_key_path();
#else
  const char* named = registry_setting();
  return named != nullptr && *named != '\0' ? named : default_store;
#endif
}

bool registry_setting_usable(const std::string& command) {
#if defined(_WIN32)
  (void)command;
  return true;
#else
  const char* named = registry_setting();
  if (named == nullptr || *named != '\0') return true;
  usage_error(command, std::string("MODELINFO_REGISTRY is set but empty: name the store's file, or unset it for "
                                   "the default (") +
                           default_store + ")");
  return false;
#endif
}

std::string store_error_reason(long code) {
  switch (code) {
    case ERROR_PATH_NOT_FOUND:
      return "its folder does not exist";
    case ERROR_ACCESS_DENIED:
      return "no permission to read it";
    case ERROR_BADDB:
      return "it is not a store (another kind of file, or damaged)";
    case ERROR_CANTOPEN:
      return "its path names no regular file (a folder, a device, a FIFO or a socket)";
    case ERROR_CANTREAD:
      return "it cannot be read";
    case ERROR_REGISTRY_CORRUPT:
      return "it is damaged";
    case ERROR_REGISTRY_IO_FAILED:
      return "an input/output error";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return "out of memory";
#if !defined(_WIN32)
    case ERROR_BUSY:
      return "another writer kept its turn past the wait (the store is busy)";
#endif
    default:
      return "error " + std::to_string(code);
  }
}

std::optional<std::string> store_write_failure() {
#if defined(_WIN32)
  return std::nullopt;
#else
  hostwin::store_failure failed = hostwin::last_store_failure();
  if (failed.code == ERROR_BADDB && !failed.file.empty())
    return failed.file + " cannot be read as a store (" + failed.reason +
           "), and no write replaces it: move it aside, then restore an export with modelinfo reg import FILE " +
           "(or write the values anew into the empty store)";
  if (failed.code == ERROR_ACCESS_DENIED && !failed.reason.empty()) return failed.file + " " + failed.reason;
  if (failed.code == ERROR_BUSY)
    return "the store is busy: another writer holds its lock file " + failed.file +
           (failed.holder > 0 ? " (process " + std::to_string(failed.holder) + ")" : std::string()) +
           " for longer than a write waits";
  if (failed.code == ERROR_ACCESS_DENIED && !failed.file.empty())
    return failed.file + " is not a file of the store's writers (a link, a FIFO, a folder or another user's file): " +
           "it is never followed or removed; remove it, and keep the store in a folder only its writers may write";
  return std::nullopt;
#endif
}

#if !defined(_WIN32)
namespace {

std::string store_folder() {
  std::string store = store_location();
  std::size_t slash = store.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : store.substr(0, slash);
}

}  // namespace
#endif

std::optional<std::string> old_store_note() {
#if defined(_WIN32)
  return std::nullopt;
#else
  std::string old = store_folder() + "/registry.db";
  struct stat info {};
  if (::lstat(store_location().c_str(), &info) == 0 || ::stat(old.c_str(), &info) != 0) return std::nullopt;
  return old + " is an identity store of release 0.1.0, which this release no longer reads, and there is no " +
         "current store (" + store_location() + "): install a 0.2.x release once, which carries it over, " +
         "or write the values anew (modelinfo identify, or modelinfo reg write)";
#endif
}

std::optional<std::string> shared_store_folder_warning() {
#if defined(_WIN32)
  return std::nullopt;
#else
  std::string folder = store_folder();
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || (info.st_mode & (S_IWGRP | S_IWOTH)) == 0) return std::nullopt;
  char mode[8];
  (void)std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
  return "the identity store's folder " + folder + " (mode " + mode +
         ") may be written by users other than its owner: any of them can decide what this computer's " +
         "identification reads; keep the store in a folder that only its administrators may write";
#endif
}

}  // namespace modelinfo::tool
