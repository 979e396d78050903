// The registry store's file, in memory and as bytes: keys and values of
// HKEY_LOCAL_MACHINE with the names they were created with.
//
// The file, all numbers little-endian:
//   header (32 bytes)
//     magic        8 bytes  89 'M' 'I' 'R' 'E' 'G' 0D 0A (a text transfer
//                           or another program's file shows at once)
//     version      u32      format_version (1 is still read)
//     checksum     u32      CRC-32 of the header, this field as zero, and
//                           the body (version 1: of the body alone)
//     body length  u64      bytes after the header
//     next key id  u64      larger than every key id in the body, at most
//                           max_next_id
//   body: the root key, each key written as
//     id u64 | name (u32 units, UTF-16 units) | u32 value count, each value
//     as name (u32 units, units) | type u32 | data (u32 bytes, bytes) |
//     u32 subkey count, each subkey written the same way
// A key keeps its id for as long as it exists, so that a handle names the
// same key across every later file; a key made anew gets a new id.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include <hostwin/registry.h>

namespace hostwin::registry {

using key_id = std::int64_t;
constexpr key_id root_id = 0;

constexpr std::uint32_t format_version = 2;
constexpr std::size_t header_size = 32;

// Windows's limits: a key name (one path component) of 255 units, a key 512
// levels below its root, a value name of 16,383 units. A value holds at most
// a billion bytes, as the first store did.
constexpr std::size_t max_key_name = 255;
constexpr std::size_t max_depth = 512;
constexpr std::size_t max_value_name = 16383;
constexpr std::size_t max_value_size = 1000000000;
// Key ids stay below this bound, far beyond any store's count of keys made,
// so that handing out the next id never overflows.
constexpr key_id max_next_id = key_id{1} << 62;

// Folded for comparison: each unit as its upper case (locale-independent).
std::u16string fold(std::u16string_view name);

// A name folded for a lookup, in place for a name as long as a key name and
// in a string of its own beyond that.
class folded_name {
 public:
  explicit folded_name(std::u16string_view name);
  folded_name(const folded_name&) = delete;
  folded_name& operator=(const folded_name&) = delete;
  std::u16string_view view() const { return view_; }

 private:
  char16_t units_[max_key_name];
  std::u16string long_;
  std::u16string_view view_;
};

struct stored_value {
  DWORD type = REG_NONE;
  std::string bytes;
};

struct named_value {
  std::u16string name;  // as created
  stored_value value;
};

struct key_node {
  key_id parent = -1;
  std::size_t depth = 0;
  std::u16string name;  // as created
  // By folded name; looked up with a folded view as well (folded_name).
  std::map<std::u16string, key_id, std::less<>> children;
  std::map<std::u16string, named_value, std::less<>> values;
};

// Every key of the store by id; the root (key 0) is always there.
struct key_tree {
  key_tree();
  std::unordered_map<key_id, key_node> keys;
  key_id next_id = 1;
};

// Whether the bytes begin as a store file of ours.
bool has_store_magic(std::string_view bytes);

// Whether the first bytes of a file of `file_size` bytes (all of them when
// it is shorter than a header) may begin a store, before the body is read:
// ERROR_SUCCESS, or ERROR_BADDB with `why` saying what is wrong in a few
// words ("it is empty", "it is another kind of file", ...).
LONG check_header(std::string_view header, std::uint64_t file_size, std::string& why);

// Adds a key named `name` below `parent` with the next id: ERROR_INVALID_PARAMETER
// when it would lie deeper than max_depth or the ids have reached their bound.
LONG add_key(key_tree& tree, key_id parent, const std::u16string& name, key_id& out);

// The store's bytes.
std::string serialize(const key_tree& tree);

// The checksum a header of this version holds for the header (whose own
// checksum field is not read) and `body`.
std::uint32_t store_checksum(std::string_view header, std::string_view body);

// Reads a store file: ERROR_SUCCESS, or ERROR_BADDB for anything that is not
// one whole store (another magic, another version, a checksum or length that
// does not match, names or ids that a store cannot hold, a next id not above
// every id or beyond its bound), `out` then unchanged. Memory grows with the file's length, never with the counts it
// claims.
LONG parse(std::string_view bytes, key_tree& out);

}  // namespace hostwin::registry
