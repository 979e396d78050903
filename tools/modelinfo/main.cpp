// modelinfo: the library's exports from the command line, for field
// technicians and for tests that run the library as a user would.
#include <cstring>
#include <iostream>

#include "command.h"
#include "modelinfo_version.h"

namespace modelinfo::tool {
namespace {

const command commands[] = {
    {"identify", "[--json]", "system configuration name and serial number of this computer",
     "Identifies this computer as the library does: from the identity store when it holds\n"
     "both values, else through WMI, storing what it found (the library then prints the\n"
     "line of its SerialNumber write first). --json prints one JSON object.\n"
     "Exit codes: 0 identified; 1 nothing to identify from (both texts empty); 2 an error.\n",
     identify_command},
    {"get-int", "KEY CONFIG.json", "the integer setting for this computer",
     "Prints the integer that CONFIG.json holds for this computer's system configuration\n"
     "name, serial number and KEY. Exit codes: 0 found; 2 an exception (its kind, id and\n"
     "text on standard error), for example a member that is missing.\n",
     get_int_command},
    {"read-json", "FILE", "print the parsed document of a JSON file",
     "Reads FILE as the library does and prints the document, indented.\n"
     "Exit codes: 0 parsed; 1 the file cannot be opened (the library prints its own line);\n"
     "2 the content is not one well-formed JSON value (kind and id on standard error).\n",
     read_json_command},
    {"wmi", "NAMESPACE CLASS PROPERTY [--array] [--json]", "one property of every instance of a WMI class",
     "Prints PROPERTY of every instance of CLASS in NAMESPACE (for example ROOT\\CIMV2), one\n"
     "entry per line, as the library appends them; --array reads the property as an array of\n"
     "strings, one entry per element; --json prints one JSON list instead.\n"
     "A failed WMI step is the library's own line on standard output.\n"
     "Exit codes: 0 at least one entry; 1 none (no instance had the value, or a step failed);\n"
     "2 an exception (_com_error or CAtlException with its HRESULT on standard error).\n",
     wmi_command},
    {"reg", "read KEYPATH VALUE [--json] | write KEYPATH VALUE (--sz TEXT | --dword N | --hex BYTES)",
     "a registry value under HKEY_LOCAL_MACHINE",
     "read prints the value's type and data: REG_SZ as text, REG_DWORD as a number, any\n"
     "other type as hexadecimal bytes; --json prints one JSON object (key, value, type,\n"
     "typeNumber, size, data). write stores TEXT as REG_SZ with its terminator, N (decimal\n"
     "or 0x...) as REG_DWORD, or BYTES (\"01 02 ff\") as REG_BINARY, creating the key.\n"
     "KEYPATH is relative to HKEY_LOCAL_MACHINE, for example 'SOFTWARE\\ORVA'.\n"
     "Exit codes: 0 done; 1 the value cannot be read or written; 2 bad usage.\n",
     reg_command},
    {"identity", "[--json]", "the three values of the identity store, as stored",
     "Prints SystemConfiguration, ModelName and SerialNumber of HKEY_LOCAL_MACHINE\\SOFTWARE\\ORVA\n"
     "as the library's identity readers give them, or that each is missing; --json prints\n"
     "one JSON object with null for a missing value. Exit codes: 0 read; 2 bad usage.\n",
     identity_command},
};

void print_overview(std::ostream& out) {
  out << "usage: modelinfo COMMAND [ARGS...]\n       modelinfo COMMAND --help\n\ncommands:\n";
  for (const command& each : commands) {
    std::string head = std::string(each.name) + " " + each.usage;
    // A long usage gets its summary on a line of its own.
    if (head.size() < 40)
      out << "  " << head << std::string(40 - head.size(), ' ') << each.summary << "\n";
    else
      out << "  " << head << "\n" << std::string(42, ' ') << each.summary << "\n";
  }
  out << "\nOptions: --help, --version.\n";
}

}  // namespace

bool wants_help(const arguments& args) {
  for (const std::string& word : args)
    if (word == "--help" || word == "-h") return true;
  return false;
}

const command& find_command(const char* name) {
  for (const command& each : commands)
    if (std::strcmp(each.name, name) == 0) return each;
  return commands[0];
}

int usage_error(const command& which, const std::string& problem) {
  std::cerr << "modelinfo " << which.name << ": " << problem << "\nusage: modelinfo " << which.name << " "
            << which.usage << "\n";
  return 2;
}

}  // namespace modelinfo::tool

int main(int argc, char** argv) {
  using namespace modelinfo::tool;
  if (argc < 2) {
    print_overview(std::cerr);
    return 2;
  }
  std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    print_overview(std::cout);
    return 0;
  }
  if (name == "--version") {
    std::cout << "modelinfo " << MODELINFO_VERSION_STRING << "\n";
    return 0;
  }
  for (const command& each : commands) {
    if (name != each.name) continue;
    arguments args(argv + 2, argv + argc);
    if (wants_help(args)) {
      std::cout << "usage: modelinfo " << each.name << " " << each.usage << "\n\n" << each.help;
      return 0;
    }
    return each.run(args);
  }
  std::cerr << "modelinfo: unknown command '" << name << "'\n\n";
  print_overview(std::cerr);
  return 2;
}
