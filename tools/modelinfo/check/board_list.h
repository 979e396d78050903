// The boards a fleet check is given: the files named and every entry of each
// folder named, each file once, and which boards copy another's bytes.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace modelinfo::tool {

// A board to check, or a folder entry that is none, with why.
struct listed_board {
  std::string path;
  std::string reason;  // empty: a file to read as a board
  std::string message;
};

// The files named, and every entry of each folder named, in name order: a
// regular file (or a link to one) is a board, anything else a row that says
// what it is (a device, a FIFO, a folder inside a folder), alike whether named
// or found in a folder. A folder with no entry is a row of its own.
std::vector<listed_board> list_boards(const std::vector<std::string>& named);

// The boards listed, each file once (the first naming of it kept: by device
// and inode, so a hard or symbolic link or a second spelling is the same
// file), and how many namings were dropped as a file already listed.
std::size_t drop_files_named_again(std::vector<listed_board>& listed);

// Boards whose files hold the same bytes as an earlier board's: the same
// board captured twice, or one file copied.
class duplicate_contents {
 public:
  // The earlier board with the same bytes, if any; remembers this one.
  std::optional<std::string> add(const std::string& path, const std::string& bytes);
  const std::vector<std::pair<std::string, std::string>>& pairs() const { return pairs_; }

 private:
  std::multimap<std::size_t, std::string> first_by_hash_;
  std::vector<std::pair<std::string, std::string>> pairs_;  // board, the earlier board it copies
};

}  // namespace modelinfo::tool
