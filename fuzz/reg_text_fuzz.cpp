// The reg export text's reader on arbitrary bytes: it accepts or refuses
// without a memory fault, and what it accepts writes out as a file that reads
// back as the same keys and values and writes out again byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "reg_text_format.h"

namespace {

bool same_keys(const std::vector<modelinfo::tool::reg_text_key>& a,
               const std::vector<modelinfo::tool::reg_text_key>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].path != b[i].path || a[i].values.size() != b[i].values.size()) return false;
    for (std::size_t j = 0; j < a[i].values.size(); ++j) {
      const auto& x = a[i].values[j];
      const auto& y = b[i].values[j];
      if (x.name != y.name || x.type != y.type || x.data != y.data) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<modelinfo::tool::reg_text_key> keys;
  modelinfo::tool::reg_text_error error;
  if (!modelinfo::tool::parse_reg_text(bytes, keys, error)) {
    if (error.line == 0 || error.what.empty()) std::abort();
    return 0;
  }
  std::string written = modelinfo::tool::write_reg_text(keys);
  std::vector<modelinfo::tool::reg_text_key> again;
  if (!modelinfo::tool::parse_reg_text(written, again, error) || !same_keys(keys, again)) std::abort();
  if (modelinfo::tool::write_reg_text(again) != written) std::abort();
  return 0;
}
