// The registry store's file reader on arbitrary bytes: refused or read,
// never a crash, a hang or memory beyond the file's proportion (libFuzzer's
// -rss_limit_mb watches that). The bytes are read as they come, then with
// the header's length and checksum made to fit them, so that the body's
// reading is explored too. A file it reads is a store the writer can write
// again: written and read once more, it is the same; and changed once (a key
// added as a write adds one, with the next id) and written, it reads back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "registry_format.h"

namespace {

void read_and_write_again(std::string_view bytes) {
  hostwin::registry::key_tree tree;
  if (hostwin::registry::parse(bytes, tree) != ERROR_SUCCESS) return;
  std::string written = hostwin::registry::serialize(tree);
  hostwin::registry::key_tree again;
  if (hostwin::registry::parse(written, again) != ERROR_SUCCESS) std::abort();
  if (hostwin::registry::serialize(again) != written) std::abort();
  hostwin::registry::key_id added = 0;
  if (hostwin::registry::add_key(again, hostwin::registry::root_id, u"ADDED\x00e9", added) != ERROR_SUCCESS) return;
  again.keys.at(added).values.emplace(u"V", hostwin::registry::named_value{u"v", {REG_SZ, "x"}});
  hostwin::registry::key_tree changed;
  if (hostwin::registry::parse(hostwin::registry::serialize(again), changed) != ERROR_SUCCESS) std::abort();
}

void put_le(std::string& bytes, std::size_t at, std::uint64_t number, int width) {
  for (int i = 0; i < width; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(number >> (8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  read_and_write_again(bytes);
  if (bytes.size() >= hostwin::registry::header_size) {
    std::string_view body = std::string_view(bytes).substr(hostwin::registry::header_size);
    put_le(bytes, 16, body.size(), 8);
    put_le(bytes, 12, hostwin::registry::store_checksum(bytes, body), 4);
    read_and_write_again(bytes);
  }
  return 0;
}
