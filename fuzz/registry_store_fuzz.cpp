// The registry store's file reader on arbitrary bytes: refused or read,
// never a crash, a hang or memory beyond the file's proportion (libFuzzer's
// -rss_limit_mb and -malloc_limit_mb watch that). A file it reads is a store
// the writer can write again: written and read once more, it is the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "registry_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  hostwin::registry::key_tree tree;
  if (hostwin::registry::parse(bytes, tree) != ERROR_SUCCESS) return 0;
  std::string written = hostwin::registry::serialize(tree);
  hostwin::registry::key_tree again;
  if (hostwin::registry::parse(written, again) != ERROR_SUCCESS) std::abort();
  if (hostwin::registry::serialize(again) != written) std::abort();
  return 0;
}
