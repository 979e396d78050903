#include "repository_file.h"

#include <filesystem>
#include <system_error>

#include <windows.h>

#include "wmi_repository.h"

namespace modelinfo_provider {
namespace {

// Closes the handle on every way out, including the throws of refuse; copying is deleted because
// two owners would close it twice.
class file_handle {
 public:
  explicit file_handle(HANDLE handle) : handle_(handle) {}
  ~file_handle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  file_handle(const file_handle&) = delete;
  file_handle& operator=(const file_handle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

[[noreturn]] void refuse(const std::string& why) { throw hostwin::repository_error(why); }

}  // namespace

std::optional<std::wstring> repository_path() {
  wchar_t probe[1];
  DWORD needed = GetEnvironmentVariableW(L"MODELINFO_WMI_REPOSITORY", probe, 1);
  // When the one-character buffer is too small, the result counts the terminator, so a path of 4
  // characters gives 5.
  if (needed <= 1) return std::nullopt;
  std::wstring path(needed, L'\0');
  DWORD length = GetEnvironmentVariableW(L"MODELINFO_WMI_REPOSITORY", path.data(), needed);
  // The variable may change between the two calls; a value that has grown no longer fits and
  // counts as unset.
  if (length == 0 || length >= needed) return std::nullopt;
  path.resize(length);
  return path;
}

std::string read_repository(const std::wstring& path) {
  // Looked at before it is opened: opening a FIFO would wait for a writer.
  std::error_code error;
  std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error) refuse("cannot be opened: " + error.message());
  if (std::filesystem::is_directory(status)) refuse("is a folder, not a file");
  if (!std::filesystem::is_regular_file(status)) refuse("is not a regular file");
  file_handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) refuse("cannot be opened: error " + std::to_string(GetLastError()));
  // Checked again on the open handle, since the path may have come to name something else after
  // the status call.
  if (GetFileType(file.get()) != FILE_TYPE_DISK) refuse("is not a regular file");
  std::string text;
  char buffer[8192];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr))
      refuse("cannot be read: error " + std::to_string(GetLastError()));
    // A successful read of zero bytes marks the end of the file.
    if (got == 0) break;
    text.append(buffer, got);
  }
  return text;
}

}  // namespace modelinfo_provider
