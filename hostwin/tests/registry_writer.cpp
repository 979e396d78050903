// A second process for the registry's concurrency tests: writes values of
// HKEY_LOCAL_MACHINE\SOFTWARE\ORVA\Concurrency in the store MODELINFO_REGISTRY
// names.
//   registry_writer distinct TAG COUNT   values TAG-0 .. TAG-(COUNT-1), each its
//                                         index as REG_DWORD, and "Shared" = TAG
//   registry_writer cycle VALUES          forever: for generation 1, 2, ... every
//                                         value V0 .. V(VALUES-1) as 4096 bytes of
//                                         the generation's low byte
#include <hostwin/windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char16_t* const key_path = u"SOFTWARE\\ORVA\\Concurrency";

std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::string mode = argv[1];
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return 3;
  if (mode == "distinct" && argc == 4) {
    std::string tag = argv[2];
    long count = std::strtol(argv[3], nullptr, 10);
    for (long i = 0; i < count; ++i) {
      auto number = static_cast<DWORD>(i);
      if (RegSetValueExW(key, wide(tag + "-" + std::to_string(i)).c_str(), 0, REG_DWORD,
                         reinterpret_cast<const BYTE*>(&number), sizeof number) != ERROR_SUCCESS)
        return 4;
      std::u16string shared = wide(tag + std::to_string(i));
      if (RegSetValueExW(key, u"Shared", 0, REG_SZ, reinterpret_cast<const BYTE*>(shared.c_str()),
                         static_cast<DWORD>((shared.size() + 1) * 2)) != ERROR_SUCCESS)
        return 5;
    }
    RegCloseKey(key);
    return 0;
  }
  if (mode == "cycle") {
    long values = std::strtol(argv[2], nullptr, 10);
    std::string bytes(4096, '\0');
    for (unsigned generation = 1;; ++generation) {
      bytes.assign(bytes.size(), static_cast<char>(generation & 0xFF));
      for (long v = 0; v < values; ++v)
        if (RegSetValueExW(key, wide("V" + std::to_string(v)).c_str(), 0, REG_BINARY,
                           reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size())) != ERROR_SUCCESS)
          return 4;
      std::printf("%u\n", generation);
      std::fflush(stdout);
    }
  }
  return 2;
}
