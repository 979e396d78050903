// The namespaces a connection opens: those of the repository file that
// MODELINFO_WMI_REPOSITORY names, else ROOT\CIMV2 from this machine's SMBIOS.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <system_error>

#include "settings.h"
#include "smbios.h"
#include "utf.h"
#include "wmi_data.h"
#include "wmi_repository.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hostwin {
namespace {

std::u16string wide(const std::string& utf8) { return utf8_to_utf16(utf8); }

// ROOT\CIMV2 as Windows fills it from the SMBIOS: absent strings are VT_NULL,
// and so are the configuration options of a board that has none.
std::shared_ptr<const wmi_namespace> machine_namespace() {
  smbios::identity machine = smbios::read_machine();
  auto text = [](const std::optional<std::string>& field) {
    wmi_value value;
    if (field) {
      value.type = wmi_value::kind::string;
      value.text = wide(*field);
    }
    return value;
  };
  wmi_value options;
  if (!machine.config_options.empty()) {
    options.type = wmi_value::kind::string_array;
    for (const std::string& option : machine.config_options) options.elements.emplace_back(wide(option));
  }
  auto space = std::make_shared<wmi_namespace>();
  space->name = u"ROOT\\CIMV2";
  wmi_class board;
  board.name = u"Win32_BaseBoard";
  board.properties = {u"ConfigOptions", u"Manufacturer", u"Product", u"SerialNumber", u"Version"};
  board.types = {CIM_STRING | CIM_FLAG_ARRAY, CIM_STRING, CIM_STRING, CIM_STRING, CIM_STRING};
  board.instances.push_back({options, text(machine.board_manufacturer), text(machine.board_product),
                             text(machine.board_serial_number), text(machine.board_version)});
  wmi_class system;
  system.name = u"Win32_ComputerSystem";
  system.properties = {u"Manufacturer", u"Model"};
  system.types = {CIM_STRING, CIM_STRING};
  system.instances.push_back({text(machine.system_manufacturer), text(machine.system_product_name)});
  space->classes.push_back(std::move(board));
  space->classes.push_back(std::move(system));
  return space;
}

class file_descriptor {
 public:
  explicit file_descriptor(int fd) : fd_(fd) {}
  ~file_descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  file_descriptor(const file_descriptor&) = delete;
  file_descriptor& operator=(const file_descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The whole file, or repository_error. Only a regular file is read: a FIFO
// is opened without waiting for a writer and refused, like a device or a
// socket, so that a connection never blocks or reads without end.
std::string read_repository(const char* path) {
  file_descriptor file(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (file.get() < 0)
    throw repository_error(std::string("cannot be opened: ") + std::generic_category().message(errno));
  struct stat info {};
  if (::fstat(file.get(), &info) != 0)
    throw repository_error(std::string("cannot be read: ") + std::generic_category().message(errno));
  if (S_ISDIR(info.st_mode)) throw repository_error("is a folder, not a file");
  if (!S_ISREG(info.st_mode)) throw repository_error("is not a regular file");
  std::string text;
  char buffer[8192];
  while (true) {
    ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      throw repository_error(std::string("cannot be read: ") + std::generic_category().message(errno));
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

}  // namespace

opened_namespace open_namespace(std::u16string_view path) {
  const char* repository = setting("MODELINFO_WMI_REPOSITORY");
  if (repository == nullptr || *repository == '\0') {
    if (!is_local_cimv2(path)) return {static_cast<HRESULT>(WBEM_E_INVALID_NAMESPACE), nullptr};
    return {S_OK, machine_namespace()};
  }
  std::vector<wmi_namespace> namespaces;
  try {
    namespaces = parse_repository(read_repository(repository));
  } catch (const repository_error& error) {
    // A repository that cannot be used holds no namespace one can connect to.
    std::cerr << "hostwin: WMI repository " << repository << ": " << error.what() << std::endl;
    return {static_cast<HRESULT>(WBEM_E_INVALID_NAMESPACE), nullptr};
  }
  std::shared_ptr<const wmi_namespace> found = take_namespace(namespaces, path);
  if (found == nullptr) return {static_cast<HRESULT>(WBEM_E_INVALID_NAMESPACE), nullptr};
  return {S_OK, std::move(found)};
}

}  // namespace hostwin
