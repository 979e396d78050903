/*
 * Saves a registry key with its subkeys as a text file, and restores the registry from such a
 * file. An export reads the keys into a list of reg_text_key, turns the list into text and puts
 * that in place with write_whole. An import goes the other way, through read_file and
 * parse_reg_text to restore_keys, which has one body for Windows and another for a store that is a
 * single file. Nothing reaches the registry before the whole text has parsed. Both directions end
 * in an exit code, which the callbacks store in the caller's status.
 */
#include "reg_export_import_command.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/platform.h"
#include "errors.h"
#include "store_location.h"
#include "reg_text_format.h"
#include "reg_text_registry.h"
#include "text.h"
#include "tool.h"

#if !defined(_WIN32)
#  include <hostwin/registry_restore.h>
#endif

namespace modelinfo::tool {
namespace {

// Copied unit by unit, because the character type of wide_string need not be char16_t. The result
// is used for messages; the exported text is made from the UTF-16 keys themselves.
std::string shown(const std::u16string& text) {
  wide_string units(text.begin(), text.end());
  return to_utf8(units.c_str(), units.size());
}

std::string shown_key(const std::u16string& path) { return shown(reg_text_key_name(path)); }

std::size_t value_count(const std::vector<reg_text_key>& keys) {
  std::size_t count = 0;
  for (const reg_text_key& key : keys) count += key.values.size();
  return count;
}

// Only a count of 1 takes the singular: "1 key", but "0 keys" and "2 keys".
std::string counted(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// FILE made whole beside itself and renamed over it, so that an export cut
// short leaves the backup that was there before, never half of one. Nothing,
// or why it could not be written.
std::optional<std::string> write_whole(const std::string& file, const std::string& bytes) {
  // The new file sits in the same directory, so the rename stays within one file system; across
  // two it would fail. A ".new" left by an interrupted run is truncated and used again.
  std::string next = file + ".new";
  {
    std::ofstream out(next, std::ios::binary | std::ios::trunc);
    if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closed explicitly because buffered bytes may reach the disk only now. A full disk then sets
    // the stream's fail state, which the next test sees; an error in the destructor would go
    // unnoticed and the rename would install a short file.
    if (out) out.close();
    if (!out) {
      // Copied before the remove below, which may change errno and the text that strerror points
      // to.
      std::string why = std::strerror(errno);  // NOLINT(concurrency-mt-unsafe): the tool's one thread
      (void)std::remove(next.c_str());
      return next + ": " + why;
    }
  }
  std::error_code failed;
  // The step that makes the new content visible under the real name. If it fails, the old file is
  // still in place, the ".new" file is removed and the reason is returned.
  std::filesystem::rename(next, file, failed);
  if (!failed) return std::nullopt;
  (void)std::remove(next.c_str());
  return failed.message();
}

int reg_export(const std::string& file, const std::string& key_path) {
#if !defined(_WIN32)
  // Written over the store, the export would be the very in-place change
  // that readers must never see.
  std::error_code ignored;
  // Compares the files themselves, not their spelling, so a link or a relative path to the store
  // is caught too. When the comparison fails, for example because FILE does not exist yet, the
  // result is false and the export goes on.
  if (std::filesystem::equivalent(file, store_location(), ignored)) {
    std::cerr << "modelinfo reg export: " << file << " is the registry store itself: export to another file\n";
    return exit_usage;
  }
#endif

  // Needs the locale that the export callback sets before it calls this function.
  std::optional<wide_string> wide = to_wide(key_path);
  if (!wide) {
    std::cerr << "modelinfo reg export: KEY is not valid text in the current locale\n";
    return exit_usage;
  }
  // The cleaned path is kept because failed_at is compared with it below. An empty KEY gives an
  // empty path, which stands for the whole store.
  std::u16string path = without_empty_names(std::u16string(wide->begin(), wide->end()));
  std::vector<reg_text_key> keys;
  std::u16string failed_at;
  LONG status = read_registry_keys(path, keys, failed_at);
  if (status != ERROR_SUCCESS) {
    // "Not there" is said only when the missing key is the requested one. If the read stopped at a
    // subkey, the message names that subkey and gives the store's own reason.
    std::string why = status == ERROR_FILE_NOT_FOUND && failed_at == path ? std::string("the key is not there")
                                                                          : store_error_reason(status);
    if (failed_at != path) why = shown_key(failed_at) + " cannot be read: " + why;
    // The number is appended only when the reason does not already contain "error ", so it is not
    // given twice. FILE has not been touched at this point, as the message says.
    return report_failure(
        {status == ERROR_FILE_NOT_FOUND ? "key-not-found" : "cannot-read-store", status, std::nullopt, store_location(),
         "cannot export " + shown_key(path) + ": " + why +
             (why.find("error ") == std::string::npos ? " (error " + std::to_string(status) + ")" : std::string()) +
             "; " + file + " is not written"},
        false, "reg export");
  }
  // The text has no way to write a line end in a key's name (values escape theirs).
  for (const reg_text_key& key : keys)
    if (key.path.find(u'\n') != std::u16string::npos)
      return report_failure({"cannot-export", std::nullopt, std::nullopt, file,
                             "cannot export " + shown_key(path) + ": the name of " + shown_key(key.path) +
                                 " holds a line end, which the text cannot carry; " + file + " is not written"},
                            false, "reg export");
  // The full text is built in memory before any file is opened, so the checks above can all refuse
  // the export without leaving a trace on disk.
  if (std::optional<std::string> why = write_whole(file, write_reg_text(keys)))
    return report_failure({"cannot-write", std::nullopt, std::nullopt, file, "cannot write " + file + ": " + *why},
                          false, "reg export");
  // front() needs at least one key in the list; the code counts on a successful read to deliver
  // the requested key first.
  std::cout << shown_key(keys.front().path) << ": " << counted(keys.size(), "key", "keys") << " and "
            << counted(value_count(keys), "value", "values") << " written to " << file << "\n";
  return exit_done;
}

// error is set only when nullopt is returned. An empty file is not a failure here: it gives an
// empty string, and reg_import decides what that means.
std::optional<std::string> read_file(const std::string& file, int& error) {
  std::error_code ignored;
  if (std::filesystem::is_directory(file, ignored)) {  // which opens, and reads as nothing
    // No call has failed at this point, so errno would say nothing useful; the code is chosen by
    // hand for strerror in the caller.
    error = EISDIR;
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = errno;
    return std::nullopt;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) {
    error = errno;
    return std::nullopt;
  }
  return bytes.str();
}

int import_failure(const std::string& file, std::optional<long long> code, const std::string& message) {
  return report_failure({"cannot-import", code, std::nullopt, file, message}, false, "reg import");
}

#if defined(_WIN32)
// Windows' registry is no one file: the keys and values are written over
// what is there, as Windows' own reg import writes them.
int restore_keys(const std::string& file, const std::vector<reg_text_key>& keys) {
  // Serves as a count and as an index. If writing stops with written at 2 of 5 keys, keys[2] is
  // the one that failed, and two keys before it are already in the registry. There is no rollback,
  // so the message gives both numbers.
  std::size_t written = 0;
  LONG status = write_registry_keys(keys, written);
  if (status != ERROR_SUCCESS)
    return import_failure(file, status,
                          "cannot write " + shown_key(keys[written].path) + " of " + file + ": " +
                              store_error_reason(status) + " (error " + std::to_string(status) + "); " +
                              counted(written, "key was", "keys were") + " written before it, of " +
                              std::to_string(keys.size()));
  std::cout << counted(keys.size(), "key", "keys") << " and " << counted(value_count(keys), "value", "values") << " of "
            << file << " written to " << shown_key(keys.front().path) << "\n";
  return exit_done;
}
#else
// The store is one file: it becomes what the file holds, in one commit, so
// the file must hold the whole store (a file of one key would remove every
// other).
int restore_keys(const std::string& file, const std::vector<reg_text_key>& keys) {
  // An empty path is the root, the mark of a whole-store export. The test looks at the first key
  // only and needs a non-empty list, which reg_import guarantees.
  if (!keys.front().path.empty())
    return import_failure(file, ERROR_INVALID_PARAMETER,
                          file + ":" + std::to_string(keys.front().line) + ": the file holds " +
                              shown_key(keys.front().path) +
                              " and its subkeys, not the whole store: an import replaces the whole store, and would "
                              "remove every other key (export the whole store with 'modelinfo reg export FILE'); "
                              "the store is unchanged");
  std::vector<hostwin::restored_key> restored;
  restored.reserve(keys.size());
  for (const reg_text_key& key : keys) {
    // Starts with the key's path and no values. A key without values is still added, so that empty
    // keys survive a restore.
    hostwin::restored_key made{key.path, {}};
    for (const reg_text_value& value : key.values) made.values.push_back({value.name, value.type, value.data});
    restored.push_back(std::move(made));
  }
  // The only call here that changes the store; the list must be complete before it, because it
  // replaces everything.
  LONG status = hostwin::replace_registry(restored);
  if (status != ERROR_SUCCESS) {
    // A store that cannot be read is never written over, a restore neither:
    // the way is to move it aside, not to import again.
    std::optional<std::string> why = status == ERROR_BADDB ? std::nullopt : store_write_failure();
    // A reason from store_write_failure is used as it stands. Otherwise the text is built from the
    // status, with its number added, and a refused access gets its own wording.
    return import_failure(file, status,
                          "cannot replace the registry store " + store_location() + " by " + file + ": " +
                              why.value_or((status == ERROR_ACCESS_DENIED
                                                ? std::string("this user may not write it, or it is read-only")
                                                : store_error_reason(status)) +
                                           " (error " + std::to_string(status) + ")") +
                              "; the store is unchanged" +
                              (status == ERROR_BADDB
                                   ? "; move the damaged store aside (mv " + store_location() + " " + store_location() +
                                         ".damaged) and import again: a store "
                                         "that is not there is made anew"
                                   : std::string()));
  }
  std::cout << "the registry store " << store_location() << " now holds the " << counted(keys.size(), "key", "keys")
            << " and " << counted(value_count(keys), "value", "values") << " of " << file << "\n";
  return exit_done;
}
#endif

// The order is the guarantee: read everything, parse everything, refuse an empty list, and only
// then restore. The failures before restore_keys can therefore say that nothing was imported.
int reg_import(const std::string& file) {
  int error = 0;
  std::optional<std::string> bytes = read_file(file, error);
  if (!bytes)
    return import_failure(file, error,
                          "cannot read " + file + ": " + std::strerror(error) +  // NOLINT(concurrency-mt-unsafe)
                              "; nothing was imported");
  std::vector<reg_text_key> keys;
  reg_text_error fault;
  // On a fault the parser gives the line and the reason, shown as FILE:LINE: reason. keys may be
  // partly filled then and is not used.
  if (!parse_reg_text(*bytes, keys, fault))
    return import_failure(file, std::nullopt,
                          file + ":" + std::to_string(fault.line) + ": " + fault.what + "; nothing was imported");
  // Both versions of restore_keys call keys.front(), which is undefined on an empty vector.
  if (keys.empty()) return import_failure(file, std::nullopt, file + ":1: the file holds no key; nothing was imported");
  return restore_keys(file, keys);
}

}  // namespace

// The strings are static because CLI11 writes to them during the parse, after this function has
// returned. reg is the parent command, so these become reg export and reg import.
void add_reg_export_import_commands(CLI::App& reg, int& status) {
  static std::string export_file, export_key, import_file;
  CLI::App* exported = reg.add_subcommand("export", "write a key and its subkeys to a file, as reg export writes it");
  exported->add_option("FILE", export_file, "the file to write (replaced whole when it exists)")->required();
  exported->add_option("KEY", export_key, "the key, relative to HKEY_LOCAL_MACHINE (default: all of it)");
  exported->footer(
      "The file is the text of Windows' own reg export (\"Windows Registry Editor Version 5.00\", UTF-16LE),\n"
      "which Windows' reg import and 'modelinfo reg import' read back. Without KEY it holds the whole store:\n"
      "the backup to restore from.\n" +
      help_footer(reads_registry, "0 written; 1 the key cannot be read or the file written; 2 bad usage."));
  // The wrapper runs the body only when the registry setting is usable; otherwise status becomes
  // the usage exit code and FILE is not written.
  exported->callback(store_command_callback("reg", status, [&status] {
    // Command-line text is in the user's locale (the "C" locale stays if it has none),
    // set before the tool starts any thread.
    (void)std::setlocale(LC_CTYPE, "");  // NOLINT(concurrency-mt-unsafe)
    status = reg_export(export_file, export_key);
  }));

  CLI::App* imported = reg.add_subcommand("import", "restore the registry from a file that reg export wrote");
  imported->add_option("FILE", import_file, "a file of reg export's text (Version 5.00, UTF-16LE)")->required();
#if defined(_WIN32)
  imported->footer("Each key and value of FILE is written over what the registry holds, as Windows' own reg import\n"
                   "writes them. The whole file is read first: a file with a fault changes nothing.\n" +
                   help_footer(reads_registry, "0 imported; 1 the file cannot be read or written; 2 bad usage."));
#else
  imported->footer(
      "The store becomes what FILE holds, in one commit under the writers' turn: readers see the old store\n"
      "or the new one, never a part. FILE must hold the whole store (as 'modelinfo reg export FILE' writes\n"
      "it), and is read whole first: a file with a fault, or one key's file, changes nothing. Restore this\n"
      "way, never by copying a file over a store in use.\n" +
      help_footer(reads_registry, "0 imported; 1 the file cannot be read or the store written; 2 bad usage."));
#endif
  // Sets no locale, unlike export: the only argument is a file name, which is passed on as bytes
  // and not through to_wide.
  imported->callback(store_command_callback("reg", status, [&status] { status = reg_import(import_file); }));
}

}  // namespace modelinfo::tool
