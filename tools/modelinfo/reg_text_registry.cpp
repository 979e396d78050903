#include "reg_text_registry.h"

#include "common/unique_hkey.h"

namespace modelinfo::tool {
namespace {

using wide = std::basic_string<WCHAR>;

wide to_wchar(std::u16string_view text) { return wide(text.begin(), text.end()); }
std::u16string from_wchar(const WCHAR* units, DWORD count) { return std::u16string(units, units + count); }

// The name and data of the value at `index`, asked again while it grows
// between the size and the read.
LONG read_value_at(HKEY key, DWORD index, std::vector<WCHAR>& name, reg_text_value& out) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    DWORD length = static_cast<DWORD>(name.size());
    DWORD type = REG_NONE, size = 0;
    LONG status = RegEnumValueW(key, index, name.data(), &length, nullptr, &type, nullptr, &size);
    if (status != ERROR_SUCCESS) return status;
    std::string data(size, '\0');
    length = static_cast<DWORD>(name.size());
    status =
        RegEnumValueW(key, index, name.data(), &length, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    if (status == ERROR_MORE_DATA) continue;
    if (status != ERROR_SUCCESS) return status;
    data.resize(size);
    out = {from_wchar(name.data(), length), type, std::move(data)};
    return ERROR_SUCCESS;
  }
  return ERROR_MORE_DATA;
}

LONG read_tree(HKEY key, const std::u16string& path, std::vector<reg_text_key>& out, std::u16string& failed_at) {
  // Each failure of this key's own listing names it (a subkey's names the subkey).
  auto failed = [&](LONG status) {
    failed_at = path;
    return status;
  };
  reg_text_key listed;
  listed.path = path;
  std::vector<WCHAR> name(16384);
  for (DWORD index = 0;; ++index) {
    reg_text_value value;
    LONG status = read_value_at(key, index, name, value);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) return failed(status);
    listed.values.push_back(std::move(value));
  }
  out.push_back(std::move(listed));
  for (DWORD index = 0;; ++index) {
    DWORD length = static_cast<DWORD>(name.size());
    LONG status = RegEnumKeyExW(key, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) return failed(status);
    LONG opened = ERROR_SUCCESS;
    unique_hkey subkey = open_key(key, name.data(), KEY_READ | KEY_WOW64_64KEY, &opened);
    std::u16string sub_name = from_wchar(name.data(), length);
    // A key removed since it was listed is left out, as it would be a moment later.
    if (opened == ERROR_FILE_NOT_FOUND) continue;
    std::u16string sub_path = path.empty() ? sub_name : path + u'\\' + sub_name;
    if (opened != ERROR_SUCCESS) {
      failed_at = sub_path;
      return opened;
    }
    status = read_tree(subkey.get(), sub_path, out, failed_at);
    if (status != ERROR_SUCCESS) return status;
  }
  return ERROR_SUCCESS;
}

}  // namespace

std::u16string without_empty_names(const std::u16string& path) {
  std::u16string clean;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find(u'\\', start);
    if (end == std::u16string::npos) end = path.size();
    if (end > start) clean += (clean.empty() ? u"" : u"\\") + path.substr(start, end - start);
    start = end + 1;
  }
  return clean;
}

LONG read_registry_keys(const std::u16string& path, std::vector<reg_text_key>& out, std::u16string& failed_at) {
  LONG opened = ERROR_SUCCESS;
  unique_hkey key = open_key(HKEY_LOCAL_MACHINE, to_wchar(path).c_str(), KEY_READ | KEY_WOW64_64KEY, &opened);
  failed_at = path;
  if (opened != ERROR_SUCCESS) return opened;
  std::vector<reg_text_key> keys;
  LONG status = read_tree(key.get(), path, keys, failed_at);
  if (status == ERROR_SUCCESS) out = std::move(keys);
  return status;
}

LONG write_registry_keys(const std::vector<reg_text_key>& keys, std::size_t& written) {
  written = 0;
  for (const reg_text_key& listed : keys) {
    LONG status = ERROR_SUCCESS;
    unique_hkey key =
        create_key(HKEY_LOCAL_MACHINE, to_wchar(listed.path).c_str(), KEY_SET_VALUE | KEY_WOW64_64KEY, &status);
    if (status != ERROR_SUCCESS) return status;
    for (const reg_text_value& value : listed.values) {
      // Two bytes past the data that are no terminator: a registry that looks
      // one character past text data finds none to add.
      std::string data = value.data + "\xFF\xFF";
      status = RegSetValueExW(key.get(), to_wchar(value.name).c_str(), 0, value.type,
                              reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(value.data.size()));
      if (status != ERROR_SUCCESS) return status;
    }
    ++written;
  }
  return ERROR_SUCCESS;
}

}  // namespace modelinfo::tool
