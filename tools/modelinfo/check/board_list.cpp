/*
 * Turns the paths a user named into rows, where an empty reason means a file to read and any other
 * reason says why the path cannot be checked. list_boards builds the rows from file status alone,
 * without opening a file. drop_files_named_again thins such a list by file identity, which catches
 * one file reached through several paths. duplicate_contents works on bytes the caller has already
 * read, and catches separate files with equal contents.
 */
#include "check/board_list.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <system_error>

#include "errors.h"
#include "source_text.h"

#if !defined(_WIN32)
#  include <sys/stat.h>
#endif

namespace modelinfo::tool {
namespace {

// Which file a path names, whatever the path: a copy named twice, through a
// hard or symbolic link or a second spelling, is one file, checked once.
std::optional<std::string> file_identity(const std::string& path) {
#if defined(_WIN32)
  std::error_code error;
  std::filesystem::path canonical = std::filesystem::canonical(path, error);
  if (error) return std::nullopt;
  return canonical.string();
#else
  // stat follows symbolic links, so a link and its target give the same text, for example
  // "2049:77" for both.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
#endif
}

// Empty means a regular file or a link to one. symlink_status looks at the entry itself, which is
// what tells a link from its target; the target is examined afterwards. An entry whose status
// cannot be read ends in the default case.
std::string entry_problem(const std::filesystem::directory_entry& item) {
  std::error_code error;
  std::filesystem::file_status own = item.symlink_status(error);
  if (std::filesystem::is_symlink(own)) {
    std::filesystem::file_status target = item.status(error);
    if (target.type() == std::filesystem::file_type::not_found) return "a link to nothing (it dangles)";
    if (std::filesystem::is_directory(target)) return "a link to a folder: folders inside a folder are not searched";
    if (!std::filesystem::is_regular_file(target)) return "a link to something that is no regular file";
    return "";
  }
  switch (own.type()) {
    case std::filesystem::file_type::regular:
      return "";
    case std::filesystem::file_type::directory:
      return "a folder: folders inside a folder are not searched";
    case std::filesystem::file_type::fifo:
      return "a FIFO, not a file";
    case std::filesystem::file_type::socket:
      return "a socket, not a file";
    default:
      return "not a regular file";
  }
}

}  // namespace

std::size_t drop_files_named_again(std::vector<listed_board>& listed) {
  std::set<std::string> seen;
  std::size_t before = listed.size();
  listed.erase(std::remove_if(listed.begin(), listed.end(),
                              [&](const listed_board& each) {
                                // Rows that already carry a reason stay, and so does a path whose
                                // identity cannot be had, so neither vanishes from the list
                                // unreported. The set is captured by reference because the
                                // algorithm may copy the predicate.
                                if (!each.reason.empty()) return false;
                                std::optional<std::string> identity = file_identity(each.path);
                                return identity && !seen.insert(*identity).second;
                              }),
               listed.end());
  return before - listed.size();
}

// Keeps a hash and a path per distinct content, not the bytes, so an earlier file is read again
// when hashes agree; equal hashes alone prove nothing. A copy is not remembered itself: with A, B
// and C alike, both B and C are paired with A.
std::optional<std::string> duplicate_contents::add(const std::string& path, const std::string& bytes) {
  auto [first, last] = first_by_hash_.equal_range(std::hash<std::string>{}(bytes));
  for (auto it = first; it != last; ++it) {
    std::string earlier;
    try {
      earlier = read_file_bytes(it->second);
    } catch (const tool_error&) {
      // An earlier file that can no longer be read cannot be compared, so the search goes on and
      // this board may be remembered under the same hash.
      continue;
    }
    if (earlier == bytes) {
      pairs_.emplace_back(path, it->second);
      return it->second;
    }
  }
  first_by_hash_.emplace(std::hash<std::string>{}(bytes), path);
  return std::nullopt;
}

std::vector<listed_board> list_boards(const std::vector<std::string>& named) {
  std::vector<listed_board> listed;
  for (const std::string& path : named) {
    std::error_code error;
    if (!std::filesystem::is_directory(path, error)) {
      // What is no file is said alike whether named or found in a folder.
      std::filesystem::directory_entry item(path, error);
      // A path that does not exist gets no problem here and is listed as a file to read.
      std::string problem = error || !item.exists(error) ? "" : entry_problem(item);
      if (problem.empty())
        listed.push_back({path, "", ""});
      else
        listed.push_back({path, "not-a-file", path + " is " + problem});
      continue;
    }
    std::string folder = path;
    // back() is defined here, since an empty path is no directory and was handled above.
    if (folder.back() != '/' && folder.back() != '\\') folder += '/';
    std::vector<listed_board> inside;
    std::filesystem::directory_iterator items(path, error);
    if (error) {
      listed.push_back({path, "cannot-open", path + " cannot be listed: " + error.message()});
      continue;
    }
    for (const auto& item : items) {
      // Named as the folder was given, with '/', on every build.
      std::string name = folder + item.path().filename().string();
      std::string problem = entry_problem(item);
      if (problem.empty())
        inside.push_back({name, "", ""});
      else
        inside.push_back({name, "not-a-file", name + " is " + problem});
    }
    if (inside.empty()) {
      listed.push_back({path, "empty-folder", path + " is an empty folder: no board to check"});
      continue;
    }
    // Directory iteration has no fixed order; sorting makes runs repeatable. The order is by
    // characters, so "b10" comes before "b2". Paths named directly keep the order given.
    std::sort(inside.begin(), inside.end(),
              [](const listed_board& a, const listed_board& b) { return a.path < b.path; });
    listed.insert(listed.end(), inside.begin(), inside.end());
  }
  return listed;
}

}  // namespace modelinfo::tool
