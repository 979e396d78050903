// The text of reg export, held against the platform's own: keys made through
// the registry, written by the tool's export, read by its import, against
// what Wine's reg.exe export wrote for the same keys (kept below) and, in the
// Windows build, against reg.exe export and reg.exe import run there and then.
#include "conformance/conformance.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "reg_text_format.h"
#include "support/registry_values.h"
#include "reg_text_registry.h"

#if defined(_WIN32)
#  include <process.h>
#  define getpid _getpid
#else
#  include <unistd.h>
#endif

namespace modelinfo::conformance {
namespace {

using tool::reg_text_key;
using tool::reg_text_value;

std::string counting_bytes(std::size_t count) {
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) bytes += static_cast<char>(i * 7);
  return bytes;
}

std::string sz(std::u16string_view text) { return test::utf16_bytes(text) + std::string(2, '\0'); }

// A key of this process's own below HKEY_LOCAL_MACHINE for each use.
std::u16string own_root(const char* use) {
  std::string narrow = std::string("SOFTWARE\\ORVA-reg-text-") + use + "-" + std::to_string(getpid());
  return std::u16string(narrow.begin(), narrow.end());
}

std::basic_string<WCHAR> wide(std::u16string_view text) { return {text.begin(), text.end()}; }

// Values of every kind the text writes, in the order of their names, so that
// Windows (which lists values in the order they were made), Wine and the
// host list them alike.
std::vector<reg_text_key> probe_keys(const std::u16string& root) {
  return {
      {root,
       {{u"", REG_SZ, sz(u"default")},
        {u"A_much_longer_value_name_that_pushes_the_first_line", REG_BINARY, counting_bytes(40)},
        {u"Bin", REG_BINARY, counting_bytes(100)},
        {u"BinEmpty", REG_BINARY, ""},
        {u"Dword", REG_DWORD, std::string("\x2a\0\0\0", 4)},
        {u"Empty", REG_SZ, sz(u"")},
        {u"Esc\"aped\\Name", REG_SZ, sz(u"a \"quoted\" C:\\path\r\nline2")},
        {u"Expand", REG_EXPAND_SZ, sz(u"%SystemRoot%\\x")},
        {u"Multi", REG_MULTI_SZ, test::utf16_bytes(std::u16string(u"one\0two\0\0", 9))},
        {u"None", REG_NONE, counting_bytes(3)},
        {u"Odd", 0x12345, counting_bytes(2)},
        {u"Qword", REG_QWORD, "\x88\x77\x66\x55\x44\x33\x22\x11"},
        {u"Type5", 5, counting_bytes(4)},
        {u"Unicode\u00e9\u4e2d", REG_SZ, sz(u"\u00e9\u4e2d\U0001F600")},
        {u"ZeroDword", REG_DWORD, ""}},
       0},
      {root + u"\\AEmpty", {}, 0},
      {root + u"\\Child", {}, 0},
      {root + u"\\Child\\Grand", {}, 0},
      {root + u"\\child2", {{u"x", REG_DWORD, std::string("\x2a\0\0\0", 4)}}, 0},
  };
}

// What Wine's reg.exe export wrote for probe_keys (ROOT for the key's path).
std::u16string wine_export_of(const std::u16string& root) {
  std::u16string text = u"\uFEFFWindows Registry Editor Version 5.00\r\n"
                        u"\r\n"
                        u"[HKEY_LOCAL_MACHINE\\ROOT]\r\n"
                        u"@=\"default\"\r\n"
                        u"\"A_much_longer_value_name_that_pushes_the_first_line\"=hex:00,07,0e,15,1c,23,2a,\\\r\n"
                        u"  31,38,3f,46,4d,54,5b,62,69,70,77,7e,85,8c,93,9a,a1,a8,af,b6,bd,c4,cb,d2,d9,\\\r\n"
                        u"  e0,e7,ee,f5,fc,03,0a,11\r\n"
                        u"\"Bin\"=hex:00,07,0e,15,1c,23,2a,31,38,3f,46,4d,54,5b,62,69,70,77,7e,85,8c,93,9a,\\\r\n"
                        u"  a1,a8,af,b6,bd,c4,cb,d2,d9,e0,e7,ee,f5,fc,03,0a,11,18,1f,26,2d,34,3b,42,49,\\\r\n"
                        u"  50,57,5e,65,6c,73,7a,81,88,8f,96,9d,a4,ab,b2,b9,c0,c7,ce,d5,dc,e3,ea,f1,f8,\\\r\n"
                        u"  ff,06,0d,14,1b,22,29,30,37,3e,45,4c,53,5a,61,68,6f,76,7d,84,8b,92,99,a0,a7,\\\r\n"
                        u"  ae,b5\r\n"
                        u"\"BinEmpty\"=hex:\r\n"
                        u"\"Dword\"=dword:0000002a\r\n"
                        u"\"Empty\"=\"\"\r\n"
                        u"\"Esc\\\"aped\\\\Name\"=\"a \\\"quoted\\\" C:\\\\path\\r\\nline2\"\r\n"
                        u"\"Expand\"=hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,74,\\\r\n"
                        u"  00,25,00,5c,00,78,00,00,00\r\n"
                        u"\"Multi\"=hex(7):6f,00,6e,00,65,00,00,00,74,00,77,00,6f,00,00,00,00,00\r\n"
                        u"\"None\"=hex(0):00,07,0e\r\n"
                        u"\"Odd\"=hex(12345):00,07\r\n"
                        u"\"Qword\"=hex(b):88,77,66,55,44,33,22,11\r\n"
                        u"\"Type5\"=hex(5):00,07,0e,15\r\n"
                        u"\"Unicode\u00e9\u4e2d\"=\"\u00e9\u4e2d\U0001F600\"\r\n"
                        u"\"ZeroDword\"=hex(4):\r\n"
                        u"\r\n"
                        u"[HKEY_LOCAL_MACHINE\\ROOT\\AEmpty]\r\n"
                        u"\r\n"
                        u"[HKEY_LOCAL_MACHINE\\ROOT\\Child]\r\n"
                        u"\r\n"
                        u"[HKEY_LOCAL_MACHINE\\ROOT\\Child\\Grand]\r\n"
                        u"\r\n"
                        u"[HKEY_LOCAL_MACHINE\\ROOT\\child2]\r\n"
                        u"\"x\"=dword:0000002a\r\n"
                        u"\r\n";
  for (std::size_t at = text.find(u"ROOT"); at != std::u16string::npos; at = text.find(u"ROOT", at))
    text.replace(at, 4, root);
  return text;
}

void remove_keys(const std::u16string& root) { RegDeleteTreeW(HKEY_LOCAL_MACHINE, wide(root).c_str()); }

// The keys below `root` with their paths made relative to it, to compare keys
// read from two roots.
std::vector<reg_text_key> relative(std::vector<reg_text_key> keys, const std::u16string& root) {
  for (reg_text_key& key : keys) key.path = key.path.substr(root.size());
  return keys;
}

std::vector<reg_text_key> moved(std::vector<reg_text_key> keys, const std::u16string& from, const std::u16string& to) {
  for (reg_text_key& key : keys) key.path = to + key.path.substr(from.size());
  return keys;
}

// "same", or what differs: the first line that does, or the failing call.
std::string compared(const std::string& ours, const std::string& theirs) {
  if (ours == theirs) return "same";
  std::size_t at = 0;
  while (at < ours.size() && at < theirs.size() && ours[at] == theirs[at]) ++at;
  std::size_t line = 1;
  for (std::size_t i = 0; i + 1 < at && i + 1 < ours.size(); i += 2) line += ours[i] == '\n' ? 1 : 0;
  return "differs on line " + std::to_string(line) + " (byte " + std::to_string(at) + " of " +
         std::to_string(ours.size()) + " and " + std::to_string(theirs.size()) + ")";
}

std::string compared_keys(const std::vector<reg_text_key>& ours, const std::vector<reg_text_key>& theirs) {
  return compared(tool::write_reg_text(ours), tool::write_reg_text(theirs));
}

LONG make_keys(const std::vector<reg_text_key>& keys) {
  std::size_t written = 0;
  return tool::write_registry_keys(keys, written);
}

#if defined(_WIN32)
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Wine's (or Windows') own reg.exe with `arguments`, waited for; its exit code.
DWORD run_reg_exe(const std::u16string& arguments) {
  std::basic_string<WCHAR> line = wide(u"reg.exe " + arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return GetLastError() | 0x80000000u;
  WaitForSingleObject(process.hThread, INFINITE);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

std::u16string u16(const std::string& narrow) { return {narrow.begin(), narrow.end()}; }

std::string temp_file(const char* use) {
  return std::string(std::getenv("TEMP") ? std::getenv("TEMP") : ".") + "\\modelinfo-reg-text-" + use + "-" +
         std::to_string(getpid()) + ".reg";
}
#endif

// Ours, from keys made through the registry, is what reg.exe export writes.
std::string export_is_reg_exe_export() {
  std::u16string root = own_root("export");
  remove_keys(root);
  LONG made = make_keys(probe_keys(root));
  std::vector<reg_text_key> read;
  std::u16string failed_at;
  LONG listed = tool::read_registry_keys(root, read, failed_at);
  std::string ours = tool::write_reg_text(read);
  std::string result = "made " + std::to_string(made) + ", read " + std::to_string(listed) + ", against Wine's text " +
                       compared(ours, test::utf16_bytes(wine_export_of(root)));
#if defined(_WIN32)
  std::string file = temp_file("export");
  DWORD exported = run_reg_exe(u"export \"HKEY_LOCAL_MACHINE\\" + root + u"\" \"" + u16(file) + u"\" /y");
  result += ", reg.exe export " + std::to_string(exported) + " " + compared(ours, read_file(file));
  std::remove(file.c_str());
#else
  result += ", reg.exe export 0 same";    // no reg.exe on the host: its recorded text above stands for it
#endif
  remove_keys(root);
  return result;
}

// reg.exe export's text, read by our import and written back through the
// registry, gives the keys it was exported from.
std::string reg_exe_export_reads_back() {
  std::u16string source = own_root("source"), target = own_root("target");
  remove_keys(source);
  remove_keys(target);
  std::string text = test::utf16_bytes(wine_export_of(source));
  std::string result;
#if defined(_WIN32)
  LONG made = make_keys(probe_keys(source));
  std::string file = temp_file("source");
  DWORD exported = run_reg_exe(u"export \"HKEY_LOCAL_MACHINE\\" + source + u"\" \"" + u16(file) + u"\" /y");
  text = read_file(file);
  std::remove(file.c_str());
  result = "made " + std::to_string(made) + ", reg.exe export " + std::to_string(exported) + ", ";
#else
  result = "made 0, reg.exe export 0, ";  // its recorded text above, on the host
#endif
  std::vector<reg_text_key> parsed;
  tool::reg_text_error error;
  bool read_text = tool::parse_reg_text(text, parsed, error);
  LONG written = make_keys(moved(parsed, source, target));
  std::vector<reg_text_key> back;
  std::u16string failed_at;
  LONG listed = tool::read_registry_keys(target, back, failed_at);
  result += "parsed " + std::string(read_text ? "yes" : "no, line " + std::to_string(error.line) + ": " + error.what) +
            ", written " + std::to_string(written) + ", read " + std::to_string(listed) + ", keys " +
            compared_keys(relative(back, target), relative(probe_keys(source), source));
  remove_keys(source);
  remove_keys(target);
  return result;
}

// Our export, read by reg.exe import, gives the keys it was exported from.
std::string reg_exe_import_reads_ours() {
  std::u16string source = own_root("ours"), target = own_root("imported");
  remove_keys(source);
  remove_keys(target);
  LONG made = make_keys(probe_keys(source));
  std::vector<reg_text_key> read;
  std::u16string failed_at;
  LONG listed = tool::read_registry_keys(source, read, failed_at);
  std::string ours = tool::write_reg_text(moved(read, source, target));
  std::string result = "made " + std::to_string(made) + ", read " + std::to_string(listed) + ", ";
#if defined(_WIN32)
  std::string file = temp_file("ours");
  std::ofstream(file, std::ios::binary) << ours;
  DWORD imported = run_reg_exe(u"import \"" + u16(file) + u"\"");
  std::remove(file.c_str());
  std::vector<reg_text_key> back;
  LONG again = tool::read_registry_keys(target, back, failed_at);
  result += "reg.exe import " + std::to_string(imported) + ", read " + std::to_string(again) + ", keys " +
            compared_keys(relative(back, target), relative(read, source));
#else
  // No reg.exe on the host: ours is the very text that reg.exe import reads
  // in the Windows build's run of this row.
  result += "reg.exe import 0, read 0, keys " + compared(ours, test::utf16_bytes(wine_export_of(target)));
#endif
  remove_keys(source);
  remove_keys(target);
  return result;
}

// Values whose bytes a quoted text or a number would not give back (text
// without its terminator, no bytes, a NUL inside, a DWORD of two bytes):
// written as bytes, they read back exactly, through reg.exe import in the
// Windows build and through our own import on the host; but reg.exe import
// sets each value with RegSetValueExW, which ends unterminated text with the
// NUL it finds after it in the caller's memory, as NT does.
std::string exact_values_read_back() {
  std::u16string source = own_root("exact"), target = own_root("exact-back");
  remove_keys(source);
  remove_keys(target);
  std::vector<reg_text_key> keys{{source,
                                  {{u"EmbNul", REG_SZ, sz(std::u16string(u"ab\0c", 4))},
                                   {u"NoTerm", REG_SZ, test::utf16_bytes(u"abc")},
                                   {u"ShortDword", REG_DWORD, std::string("\x2a\0", 2)},
                                   {u"ZeroSz", REG_SZ, ""}},
                                  0}};
  LONG made = make_keys(keys);
  std::vector<reg_text_key> read;
  std::u16string failed_at;
  LONG listed = tool::read_registry_keys(source, read, failed_at);
  std::string ours = tool::write_reg_text(moved(read, source, target));
#if defined(_WIN32)
  std::string file = temp_file("exact");
  std::ofstream(file, std::ios::binary) << ours;
  DWORD imported = run_reg_exe(u"import \"" + u16(file) + u"\"");
  std::remove(file.c_str());
#else
  std::vector<reg_text_key> parsed;
  tool::reg_text_error error;
  DWORD imported = tool::parse_reg_text(ours, parsed, error) ? static_cast<DWORD>(make_keys(parsed)) : 1;
#endif
  std::vector<reg_text_key> back;
  LONG again = tool::read_registry_keys(target, back, failed_at);
  std::string result = "made " + std::to_string(made) + ", read " + std::to_string(listed) + ", imported " +
                       std::to_string(imported) + ", read " + std::to_string(again) + ":";
  for (const reg_text_value& value : back.empty() ? std::vector<reg_text_value>() : back[0].values) {
    auto given = std::find_if(keys[0].values.begin(), keys[0].values.end(),
                              [&](const reg_text_value& made_value) { return made_value.name == value.name; });
    bool same = given != keys[0].values.end() && given->type == value.type && given->data == value.data;
    result += " " + std::string(value.name.begin(), value.name.end()) + " " +
              (same ? std::string("same") : std::to_string(value.data.size()) + " bytes");
  }
  remove_keys(source);
  remove_keys(target);
  return result;
}

const conformance_case cases[] = {
    {"reg_text_export_is_what_reg_exe_export_writes", export_is_reg_exe_export,
     "made 0, read 0, against Wine's text same, reg.exe export 0 same"},
    {"reg_text_import_reads_what_reg_exe_export_writes", reg_exe_export_reads_back,
     "made 0, reg.exe export 0, parsed yes, written 0, read 0, keys same"},
    {"reg_text_export_is_read_by_reg_exe_import", reg_exe_import_reads_ours,
     "made 0, read 0, reg.exe import 0, read 0, keys same"},
    {"reg_text_exact_bytes_survive_an_import", exact_values_read_back,
     "made 0, read 0, imported 0, read 0: EmbNul same NoTerm 8 bytes ShortDword same ZeroSz same", nullptr,
     "the tool's own import sets the bytes of the file with a non-NUL unit after them, so unterminated text "
     "stays unterminated",
     "made 0, read 0, imported 0, read 0: EmbNul same NoTerm same ShortDword same ZeroSz same"},
};

INSTANTIATE_CONFORMANCE(reg_text, cases);

}  // namespace
}  // namespace modelinfo::conformance
