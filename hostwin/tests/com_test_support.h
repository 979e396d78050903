// Helpers of hostwin's COM, OLE Automation and WMI tests: owners for what the
// tests take, a repository file for the length of a test, and the counters
// that must be back where they started when a test ends.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

#include <hostwin/com_controls.h>
#include <hostwin/windows.h>

#include <unistd.h>

namespace hostwin_test {

// One interface reference, released once.
template <typename Interface>
class ref {
 public:
  ref() = default;
  explicit ref(Interface* held) : held_(held) {}
  ~ref() { reset(); }
  ref(const ref&) = delete;
  ref& operator=(const ref&) = delete;
  Interface* get() const { return held_; }
  Interface* operator->() const { return held_; }
  Interface** put() {
    reset();
    return &held_;
  }
  void** put_void() { return reinterpret_cast<void**>(put()); }
  void reset() {
    if (held_ != nullptr) std::exchange(held_, nullptr)->Release();
  }

 private:
  Interface* held_ = nullptr;
};

// One BSTR, freed once.
class bstr {
 public:
  explicit bstr(const char16_t* text) : held_(SysAllocString(text)) {}
  ~bstr() { SysFreeString(held_); }
  bstr(const bstr&) = delete;
  bstr& operator=(const bstr&) = delete;
  BSTR get() const { return held_; }

 private:
  BSTR held_;
};

// A VARIANT, cleared once.
struct variant {
  VARIANT value;
  variant() { VariantInit(&value); }
  ~variant() { VariantClear(&value); }
  variant(const variant&) = delete;
  variant& operator=(const variant&) = delete;
};

// COM on this thread for the length of a scope.
class com_scope {
 public:
  explicit com_scope(DWORD model = COINIT_MULTITHREADED) : hr_(CoInitializeEx(nullptr, model)) {}
  ~com_scope() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  com_scope(const com_scope&) = delete;
  com_scope& operator=(const com_scope&) = delete;
  HRESULT result() const { return hr_; }

 private:
  HRESULT hr_;
};

// MODELINFO_WMI_REPOSITORY names a file with `text` (or, with no text, the
// given path) until the end of the scope.
class scoped_repository {
 public:
  static scoped_repository with_text(const std::string& text) {
    static int counter = 0;
    auto path = std::filesystem::temp_directory_path() /
                ("hostwin-wmi-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".json");
    std::ofstream(path, std::ios::binary) << text;
    return scoped_repository(path.string(), true);
  }
  static scoped_repository at_path(const std::string& path) { return scoped_repository(path, false); }
  static scoped_repository none() { return scoped_repository(std::nullopt, false); }

  scoped_repository(scoped_repository&& other) noexcept
      : path_(std::exchange(other.path_, std::nullopt)),
        owned_(std::exchange(other.owned_, false)),
        previous_(std::move(other.previous_)),
        restore_(std::exchange(other.restore_, false)) {}
  scoped_repository& operator=(scoped_repository&&) = delete;
  ~scoped_repository() {
    if (!restore_) return;
    if (previous_)
      ::setenv("MODELINFO_WMI_REPOSITORY", previous_->c_str(), 1);
    else
      ::unsetenv("MODELINFO_WMI_REPOSITORY");
    if (owned_ && path_) std::filesystem::remove(*path_);
  }
  const std::string& path() const { return *path_; }

 private:
  scoped_repository(std::optional<std::string> path, bool owned) : path_(std::move(path)), owned_(owned) {
    if (const char* current = std::getenv("MODELINFO_WMI_REPOSITORY")) previous_ = current;
    if (path_)
      ::setenv("MODELINFO_WMI_REPOSITORY", path_->c_str(), 1);
    else
      ::unsetenv("MODELINFO_WMI_REPOSITORY");
  }
  std::optional<std::string> path_;
  bool owned_;
  std::optional<std::string> previous_;
  bool restore_ = true;
};

// Every test leaves no live BSTR, SAFEARRAY or interface, no COM
// initialisation and no injected fault behind.
class com_test : public testing::Test {
 protected:
  void SetUp() override { hostwin::test::clear_com_faults(); }
  void TearDown() override {
    hostwin::test::clear_com_faults();
    EXPECT_EQ(hostwin::test::live_bstrs(), 0u);
    EXPECT_EQ(hostwin::test::live_safearrays(), 0u);
    EXPECT_EQ(hostwin::test::live_interfaces(), 0u);
    EXPECT_EQ(hostwin::test::com_init_depth(), 0u);
  }
};

template <typename Row>
class com_table_test : public testing::TestWithParam<Row> {
 protected:
  void SetUp() override { hostwin::test::clear_com_faults(); }
  void TearDown() override {
    hostwin::test::clear_com_faults();
    EXPECT_EQ(hostwin::test::live_bstrs(), 0u);
    EXPECT_EQ(hostwin::test::live_safearrays(), 0u);
    EXPECT_EQ(hostwin::test::live_interfaces(), 0u);
    EXPECT_EQ(hostwin::test::com_init_depth(), 0u);
  }
};

inline std::string narrow(const char16_t* text, std::size_t length) {
  std::string out;
  for (std::size_t i = 0; i < length; ++i) out += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
  return out;
}
inline std::string narrow(BSTR text) { return text == nullptr ? "<null>" : narrow(text, SysStringLen(text)); }

}  // namespace hostwin_test
