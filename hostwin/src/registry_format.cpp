/*
 * Turns a key_tree into the bytes of a store file and back, and folds names so that lookups ignore
 * case. serialize writes a header and then the keys depth first, each with its values ahead of its
 * subkeys; parse checks the header and checksum before read_key rebuilds the tree in that same
 * order. Folded names are not written but made anew on reading, so a change to the folding changes
 * how existing files are understood. Numbers are stored low byte first.
 */
#include "registry_format.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cwctype>
#include <string>
#include <utility>

#include <locale.h>
#include <wctype.h>

namespace hostwin::registry {
namespace {

constexpr char magic[8] = {'\x89', 'M', 'I', 'R', 'E', 'G', '\r', '\n'};
constexpr char sqlite_magic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
constexpr std::size_t checksum_at = 12;

locale_t fold_locale() {
  // Made once and kept for the life of the process; should newlocale fail it stays null, and
  // fold_units then folds only a to z.
  static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

// CRC-32 (the polynomial of zip and PNG), table made on first use.
std::uint32_t crc32(std::string_view bytes, std::uint32_t crc = 0) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> made{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int bit = 0; bit < 8; ++bit) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      made[i] = c;
    }
    return made;
  }();
  // Undoes the inversion of the last return, so that a sum can be carried on: crc32(b, crc32(a))
  // equals the sum of a followed by b.
  crc ^= 0xFFFFFFFFu;
  for (char byte : bytes) crc = table[(crc ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

void put_u32(std::string& out, std::uint32_t number) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((number >> shift) & 0xFF);
}

void put_u64(std::string& out, std::uint64_t number) {
  for (int shift = 0; shift < 64; shift += 8) out += static_cast<char>((number >> shift) & 0xFF);
}

// The count is in units, not bytes: "ab" becomes 02 00 00 00 61 00 62 00.
void put_text(std::string& out, const std::u16string& text) {
  put_u32(out, static_cast<std::uint32_t>(text.size()));
  for (char16_t unit : text) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
  }
}

void put_key(std::string& out, const key_tree& tree, key_id id) {
  const key_node& key = tree.keys.at(id);
  put_u64(out, static_cast<std::uint64_t>(id));
  put_text(out, key.name);
  put_u32(out, static_cast<std::uint32_t>(key.values.size()));
  for (const auto& [folded, value] : key.values) {
    put_text(out, value.name);
    put_u32(out, value.value.type);
    put_u32(out, static_cast<std::uint32_t>(value.value.bytes.size()));
    out += value.value.bytes;
  }
  put_u32(out, static_cast<std::uint32_t>(key.children.size()));
  for (const auto& [folded, child] : key.children) put_key(out, tree, child);
}

// Reads the body, every field checked against what is left of it before it
// is taken, so that no count or length makes it allocate beyond the file.
class reader {
 public:
  explicit reader(std::string_view bytes) : bytes_(bytes) {}

  bool u32(std::uint32_t& number) {
    if (bytes_.size() < 4) return false;
    number = 0;
    // Goes from the last byte down, so the first ends up lowest: 02 01 00 00 gives 258.
    for (int i = 3; i >= 0; --i) number = number << 8 | static_cast<unsigned char>(bytes_[static_cast<std::size_t>(i)]);
    bytes_.remove_prefix(4);
    return true;
  }
  bool u64(std::uint64_t& number) {
    if (bytes_.size() < 8) return false;
    number = 0;
    for (int i = 7; i >= 0; --i) number = number << 8 | static_cast<unsigned char>(bytes_[static_cast<std::size_t>(i)]);
    bytes_.remove_prefix(8);
    return true;
  }
  bool text(std::u16string& out, std::size_t limit) {
    std::uint32_t units = 0;
    // Halving what is left, rather than doubling the count, cannot overflow: with 5 bytes left, 5
    // / 2 is 2, and a count of 3 is refused.
    if (!u32(units) || units > limit || bytes_.size() / 2 < units) return false;
    out.resize(units);
    for (std::size_t i = 0; i < units; ++i)
      out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes_[2 * i]) |
                                     static_cast<unsigned char>(bytes_[2 * i + 1]) << 8);
    bytes_.remove_prefix(2 * static_cast<std::size_t>(units));
    return true;
  }
  bool data(std::string& out, std::size_t limit) {
    std::uint32_t size = 0;
    if (!u32(size) || size > limit || bytes_.size() < size) return false;
    out.assign(bytes_.data(), size);
    bytes_.remove_prefix(size);
    return true;
  }
  bool at_end() const { return bytes_.empty(); }

 private:
  std::string_view bytes_;
};

// Reads one key and, by recursion, the keys below it. On false the tree may be half built, so
// parse fills a tree of its own and drops it on failure.
bool read_key(reader& in, key_tree& tree, key_id parent, std::size_t depth, key_id& id) {
  std::uint64_t number = 0;
  key_node key;
  key.parent = parent;
  key.depth = depth;
  if (!in.u64(number) || !in.text(key.name, max_key_name)) return false;
  id = static_cast<key_id>(number);
  bool root = depth == 0;
  // The root is key 0 and has no name; every other key a name of its own
  // that a path can spell, and an id below the next one to hand out.
  if (root != (number == 0) || root != key.name.empty() || key.name.find(u'\\') != std::u16string::npos ||
      number >= static_cast<std::uint64_t>(tree.next_id) || tree.keys.count(id) != 0)
    return false;
  std::uint32_t values = 0;
  if (!in.u32(values)) return false;
  for (std::uint32_t i = 0; i < values; ++i) {
    named_value value;
    std::uint32_t type = 0;
    if (!in.text(value.name, max_value_name) || !in.u32(type) || !in.data(value.value.bytes, max_value_size))
      return false;
    value.value.type = type;
    std::u16string folded = fold(value.name);
    if (!key.values.emplace(std::move(folded), std::move(value)).second) return false;  // one name twice
  }
  std::uint32_t subkeys = 0;
  // Refusing subkeys at max_depth before going down bounds the recursion, whatever the file says.
  if (!in.u32(subkeys) || (subkeys > 0 && depth >= max_depth)) return false;
  // The key goes in before its subkeys are read, so that a descendant using its id again is caught
  // by the count test above. It has been moved from after this, hence the lookups by id below.
  tree.keys.emplace(id, std::move(key));
  for (std::uint32_t i = 0; i < subkeys; ++i) {
    key_id child = 0;
    if (!read_key(in, tree, id, depth + 1, child)) return false;
    std::u16string folded = fold(tree.keys.at(child).name);
    // Names are compared folded: subkeys Run and RUN of one key cannot both be kept, so the file
    // is refused.
    if (!tree.keys.at(id).children.emplace(std::move(folded), child).second) return false;
  }
  return true;
}

std::uint32_t header_u32(std::string_view bytes, std::size_t at) {
  std::uint32_t number = 0;
  for (std::size_t i = 4; i-- > 0;) number = number << 8 | static_cast<unsigned char>(bytes[at + i]);
  return number;
}

std::uint64_t header_u64(std::string_view bytes, std::size_t at) {
  std::uint64_t number = 0;
  for (std::size_t i = 8; i-- > 0;) number = number << 8 | static_cast<unsigned char>(bytes[at + i]);
  return number;
}

}  // namespace

namespace {

// Folds `units` in place.
void fold_units(char16_t* units, std::size_t count) {
  locale_t locale = fold_locale();
  for (std::size_t i = 0; i < count; ++i) {
    char16_t& unit = units[i];
    if (unit >= u'a' && unit <= u'z') {
      unit = static_cast<char16_t>(unit - u'a' + u'A');
    } else if (unit >= 0x80 && (unit < 0xD800 || unit > 0xDFFF) && locale != static_cast<locale_t>(0)) {
      // Surrogates are skipped, since half a pair has no case of its own, and a capital that does
      // not fit one unit is not taken, so the length never changes. For example 0xE9 becomes 0xC9.
      auto upper = static_cast<char32_t>(towupper_l(static_cast<wint_t>(unit), locale));
      if (upper <= 0xFFFF && (upper < 0xD800 || upper > 0xDFFF)) unit = static_cast<char16_t>(upper);
    }
  }
}

}  // namespace

std::u16string fold(std::u16string_view name) {
  std::u16string folded(name);
  fold_units(folded.data(), folded.size());
  return folded;
}

folded_name::folded_name(std::u16string_view name) {
  // A name of up to max_key_name units is folded in the object's own array, without allocating;
  // view_ then points into the object and is good only while that lives.
  if (name.size() <= max_key_name) {
    std::copy(name.begin(), name.end(), units_);
    fold_units(units_, name.size());
    view_ = std::u16string_view(units_, name.size());
  } else {
    long_ = fold(name);
    view_ = long_;
  }
}

key_tree::key_tree() { keys.emplace(root_id, key_node{}); }

std::uint32_t store_checksum(std::string_view header, std::string_view body) {
  std::string covered(header.substr(0, header_size));
  // The sum cannot cover itself, so its four bytes count as zero, both when serialize has yet to
  // fill them in and when parse finds them filled.
  std::fill_n(covered.begin() + checksum_at, 4, '\0');
  return crc32(body, crc32(covered));
}

// The tests build on each other: the magic comes before the version, and the header's full length
// is sure before a field is read. With a header of 32 bytes, a file of 100 passes only if the
// field at 16 says 68. On success why is left alone.
LONG check_header(std::string_view header, std::uint64_t file_size, std::string& why) {
  if (file_size == 0) {
    why = "it is empty";
  } else if (!has_store_magic(header)) {
    why = header.size() >= sizeof sqlite_magic && std::memcmp(header.data(), sqlite_magic, sizeof sqlite_magic) == 0
              ? "it is a store of release 0.1.0, which this release no longer reads"
              : "it is another kind of file";
  } else if (header.size() < header_size) {
    why = "its header is cut short";
  } else if (std::uint32_t version = header_u32(header, 8); version != 1 && version != format_version) {
    why = "it is of another version of the format (" + std::to_string(version) + ")";
  } else if (header_u64(header, 16) != file_size - header_size) {
    why = header_u64(header, 16) > file_size - header_size ? "it is shorter than its header says"
                                                           : "it is longer than its header says";
  } else {
    return ERROR_SUCCESS;
  }
  return ERROR_BADDB;
}

LONG add_key(key_tree& tree, key_id parent, const std::u16string& name, key_id& out) {
  key_node& above = tree.keys.at(parent);
  // Both limits are tested before anything changes, so a refusal leaves the tree as it was.
  if (above.depth + 1 > max_depth || tree.next_id >= max_next_id) return ERROR_INVALID_PARAMETER;
  key_id id = tree.next_id++;
  // The caller must have made sure that no child's name folds alike: emplace would keep the old
  // entry, and the new key would be in the tree with no way down to it.
  above.children.emplace(fold(name), id);
  key_node key;
  key.parent = parent;
  key.depth = above.depth + 1;
  key.name = name;
  tree.keys.emplace(id, std::move(key));
  out = id;
  return ERROR_SUCCESS;
}

bool has_store_magic(std::string_view bytes) {
  return bytes.size() >= sizeof magic && std::memcmp(bytes.data(), magic, sizeof magic) == 0;
}

std::string serialize(const key_tree& tree) {
  std::string body;
  put_key(body, tree, root_id);
  std::string out(magic, sizeof magic);
  put_u32(out, format_version);
  // Holds the checksum's place until the fields after it, which it covers too, are written.
  put_u32(out, 0);
  put_u64(out, body.size());
  put_u64(out, static_cast<std::uint64_t>(tree.next_id));
  std::uint32_t checksum = store_checksum(out, body);
  for (std::size_t i = 0; i < 4; ++i) out[checksum_at + i] = static_cast<char>((checksum >> (8 * i)) & 0xFF);
  return out + body;
}

LONG parse(std::string_view bytes, key_tree& out) {
  std::string why;
  if (check_header(bytes.substr(0, header_size), bytes.size(), why) != ERROR_SUCCESS) return ERROR_BADDB;
  std::string_view body = bytes.substr(header_size);
  std::uint64_t next_id = header_u64(bytes, 24);
  // Version 1 checked its body alone; its header's fields are each checked
  // against the file and the tree all the same.
  std::uint32_t checksum = header_u32(bytes, 8) == 1 ? crc32(body) : store_checksum(bytes, body);
  // A next_id of 0 would leave no room for the root, whose id 0 must lie below it.
  if (header_u32(bytes, checksum_at) != checksum || next_id == 0 || next_id > static_cast<std::uint64_t>(max_next_id))
    return ERROR_BADDB;
  key_tree tree;
  // A new key_tree already holds the root, which read_key would refuse as an id used twice.
  tree.keys.clear();
  tree.next_id = static_cast<key_id>(next_id);
  reader in(body);
  key_id root = 0;
  if (!read_key(in, tree, -1, 0, root) || !in.at_end()) return ERROR_BADDB;
  // Only a tree read to the last byte of the body replaces out; the failures above leave it as it
  // was.
  out = std::move(tree);
  return ERROR_SUCCESS;
}

}  // namespace hostwin::registry
