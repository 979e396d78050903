// Identifies this computer and prints the settings a configuration file holds
// for it: modelinfo_consumer CONFIG.json KEY...
#include <cstdio>
#include <string>

#include <modelinfo.h>

#if defined(_WIN32)
#  include <windows.h>

#  include <vector>

// The release of the modelinfo.dll this process loaded, from its version
// resource ("" when it has none).
static std::string loaded_library_version() {
  // Finds the DLL only if it is already loaded and takes no reference, so there is no handle to
  // free.
  HMODULE library = GetModuleHandleW(L"modelinfo.dll");
  wchar_t path[MAX_PATH];
  if (library == nullptr || GetModuleFileNameW(library, path, MAX_PATH) == 0) return "";
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  if (size == 0) return "";
  std::vector<unsigned char> info(size);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // On success fixed points into info's buffer, so info has to outlive every read through it.
  if (!GetFileVersionInfoW(path, 0, size, info.data()) ||
      !VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || length < sizeof *fixed) {
    return "";
  }
  // Each DWORD packs two 16-bit parts, high word first: MS 0x00010002 and LS 0x00030004 give
  // "1.2.3", the fourth part being dropped.
  return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
         std::to_string(HIWORD(fixed->dwFileVersionLS));
}
#endif

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: modelinfo_consumer CONFIG.json KEY...\n");
    return 2;
  }
  std::printf("modelinfo %s\n", MODELINFO_VERSION_STRING);
#if defined(_WIN32)
  std::printf("loaded modelinfo.dll %s\n", loaded_library_version().c_str());
#endif

  // Zero-filled, so each prints as an empty string if the call leaves it unwritten.
  char name[MODELINFO_NAME_SIZE] = {};
  char serial[MODELINFO_SERIAL_SIZE] = {};
  GetModelInfo(name, serial);
  std::printf("system configuration: %s\nserial number: %s\n", name, serial);

  int status = 0;
  for (int i = 2; i < argc; ++i) {
    // Caught per key, so one failing setting still lets the later ones print; GetIntJson runs
    // before printf, so a throw leaves no half-written line.
    try {
      std::printf("%s: %d\n", argv[i], GetIntJson(argv[i], argv[1]));
    } catch (const nlohmann::json::exception& error) {
      std::printf("%s: %s\n", argv[i], error.what());
      status = 1;
    }
  }
  return status;
}
