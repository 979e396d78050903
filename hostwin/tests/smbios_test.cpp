// The SMBIOS reader on synthetic tables, built byte by byte: well-formed ones
// checked against Debian's dmidecode reading the same table from a dump file,
// malformed and truncated ones read within their bounds.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "smbios.h"

#include <unistd.h>

namespace {

using hostwin::smbios::identity;
using hostwin::smbios::parse_table;
using bytes = std::vector<std::uint8_t>;

// Appends structures to a table: header (type, length, handle), formatted
// area, string set.
class table_builder {
 public:
  // The length byte counts the 4-byte header and the formatted area but not the strings, so
  // options() with its one count byte gives length 5. It is a single byte, so a formatted area may
  // have at most 251 bytes before the length wraps. Handles go in low byte first and rise by one
  // with each structure.
  table_builder& add(std::uint8_t type, const bytes& formatted, const std::vector<std::string>& strings) {
    table_.push_back(type);
    table_.push_back(static_cast<std::uint8_t>(4 + formatted.size()));
    table_.push_back(static_cast<std::uint8_t>(handle_ & 0xFF));
    table_.push_back(static_cast<std::uint8_t>(handle_ >> 8));
    ++handle_;
    table_.insert(table_.end(), formatted.begin(), formatted.end());
    for (const std::string& text : strings) {
      table_.insert(table_.end(), text.begin(), text.end());
      table_.push_back(0);
    }
    // A string set ends with an extra zero after its last string, and a set without strings still
    // takes two zeros. One string "M" gives 'M' 0 0, and no strings give 0 0, the first of them
    // from this line.
    if (strings.empty()) table_.push_back(0);
    table_.push_back(0);
    return *this;
  }
  // Type 1: manufacturer 1, product name 2, version 3, serial 4, UUID, wake-up type.
  table_builder& system(const std::vector<std::string>& strings) {
    // String numbers count from 1 and stay fixed however many strings are passed. With two
    // strings, numbers 3 and 4 point beyond the set.
    bytes formatted = {1, 2, 3, 4};
    // The UUID is 16 equal bytes, which brings the formatted area to 21 bytes and the length byte
    // to 25.
    formatted.insert(formatted.end(), 16, 0x11);
    formatted.push_back(6);  // power switch
    return add(1, formatted, strings);
  }
  // Type 2: manufacturer 1, product 2, version 3, serial 4, asset tag 5, then
  // features, location 0, chassis handle, board type, no contained handles.
  table_builder& baseboard(const std::vector<std::string>& strings) {
    // Eleven formatted bytes make the length 15, the 0x0F that the header_cut_short row below
    // announces without delivering.
    return add(2, {1, 2, 3, 4, 5, 0x01, 0, 0x00, 0x03, 0x0A, 0}, strings);
  }
  table_builder& options(const std::vector<std::string>& strings) {
    // The count byte is taken from the list, so the two agree here. Rows that need them to differ
    // call add(12, ...) themselves.
    return add(12, {static_cast<std::uint8_t>(strings.size())}, strings);
  }
  table_builder& end() { return add(127, {}, {}); }
  // Returns a reference into the builder. Chains on a temporary builder must copy the result
  // within the same statement, as the tests do by initializing a bytes object; a reference kept
  // from such a chain would dangle.
  const bytes& table() const { return table_; }

 private:
  bytes table_;
  // Kept in the builder, so that handles stay distinct across the structures of one table.
  std::uint16_t handle_ = 0x0100;
};

// Reads an exact-size heap copy, so that a read past the end is caught by
// AddressSanitizer.
identity parse(const bytes& table) {
  // An empty table gets a one-byte buffer, while the size handed to the parser stays 0.
  std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[table.size() ? table.size() : 1]);
  std::copy(table.begin(), table.end(), copy.get());
  // The copy is freed on return, so the identity has to own its strings; views into the table
  // would dangle in every test that uses this helper.
  return parse_table(copy.get(), table.size());
}

// A dump file as `dmidecode --dump-bin` writes it: an SMBIOS 3.0 entry point
// at offset 0 whose table address is 0x20, and the table at offset 0x20.
std::string write_dump(const bytes& table) {
  // The process id separates test processes running at the same time, and the counter separates
  // calls within one process. The caller removes the file.
  static int counter = 0;
  std::string path = (std::filesystem::temp_directory_path() /
                      ("hostwin-smbios-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".bin"))
                         .string();
  // Bytes that are not set below stay zero, which the checksum relies on.
  std::array<std::uint8_t, 0x20> head{};
  const char anchor[] = "_SM3_";
  // Copies the five letters without their terminating zero; byte 5 belongs to the checksum.
  std::copy(anchor, anchor + 5, head.begin());
  head[6] = 0x18;  // entry point length
  head[7] = 3;     // SMBIOS 3.0
  head[8] = 0;
  head[9] = 0;
  head[10] = 1;  // entry point revision
  auto size = static_cast<std::uint32_t>(table.size());
  // The table size is stored low byte first in bytes 12 to 15: 300 bytes, 0x12C, become 2C 01 00
  // 00.
  for (int i = 0; i < 4; ++i) head[12 + i] = static_cast<std::uint8_t>(size >> (8 * i));
  head[16] = 0x20;  // table address, 64 bits
  std::uint8_t sum = 0;
  // The sum has to come after every other field is set and while byte 5 is still zero. The
  // checksum then brings the 0x18 bytes to 0 modulo 256: a sum of 0x35 gives 0xCB, and a sum of 0
  // gives 0x100, which the cast cuts to 0.
  for (int i = 0; i < 0x18; ++i) sum = static_cast<std::uint8_t>(sum + head[i]);
  head[5] = static_cast<std::uint8_t>(0x100 - sum);
  std::ofstream out(path, std::ios::binary);
  // Writes all 0x20 bytes, eight more than the entry point's length, so that the table starts at
  // the address the entry point states.
  out.write(reinterpret_cast<const char*>(head.data()), head.size());
  out.write(reinterpret_cast<const char*>(table.data()), static_cast<std::streamsize>(table.size()));
  return path;
}

// Runs the command through the shell and returns its standard output. The exit status is dropped,
// so callers judge by the text; a pipe that cannot be opened gives a marker that have_dmidecode()
// does not take for a yes.
std::string run(const std::string& command) {
  std::string output;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "<cannot run>";
  char buffer[512];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  ::pclose(pipe);
  return output;
}

// The shell echoes the word only when it finds the command, and the comparison includes the
// newline that echo adds.
bool have_dmidecode() { return run("command -v dmidecode >/dev/null 2>&1 && echo yes") == "yes\n"; }

// Removes just the one newline that ends the output, so other trailing white space in a value
// still counts in the comparison. Error output is discarded, and a failing command gives an empty
// string.
std::string dmidecode_string(const std::string& dump, const char* keyword) {
  std::string out = run("dmidecode --from-dump '" + dump + "' -s " + keyword + " 2>/dev/null");
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Collects the values of the option lines in printed order. A line "\tOption 1: SKU0" gives
// "SKU0"; the cut is at the first ": ", so a value that contains ": " itself stays whole.
std::vector<std::string> dmidecode_options(const std::string& dump) {
  std::istringstream lines(run("dmidecode --from-dump '" + dump + "' -q -t 12 2>/dev/null"));
  std::vector<std::string> options;
  for (std::string line; std::getline(lines, line);) {
    std::size_t colon = line.find(": ");
    if (line.rfind("\tOption ", 0) == 0 && colon != std::string::npos) options.push_back(line.substr(colon + 2));
  }
  return options;
}

// The position of a string in its list is the string number that table_builder writes for it, so
// the order within each list matters.
struct board_case {
  const char* name;
  std::vector<std::string> system;                // manufacturer, product name, version, serial
  std::vector<std::string> board;                 // manufacturer, product, version, serial, asset tag
  std::vector<std::vector<std::string>> options;  // one list per type 12 structure
};

// The rows vary the number of type 12 structures: one, two whose strings must come out as one list
// in table order, and none, which must give an empty list.
const board_case board_cases[] = {
    {"identity_options",
     {"ORVA", "ORVA Pro 2045 Desktop", "1.0", "SYS-001"},
     {"ORVA", "PB-2045", "1.02", "PB2045-00123", "Asset-1"},
     {{"SKU0", "ORV2045PROK", "Type12 Option 3"}}},
    {"placeholder_options",
     {"ORVA", "ORVA Slim 15 Notebook Edition", "A0", "SYS-002"},
     {"ORVA", "NB-S15", "A0", "NBS15-04711", "Asset-2"},
     {{"Type12 Equipment Manufacturer"}}},
    {"two_option_structures",
     {"Maker", "Model", "v", "s"},
     {"Maker", "Board", "v", "s", "a"},
     {{"first", "second"}, {"third"}}},
    {"no_options", {"Maker", "Model X", "v", "s"}, {"Maker", "Board Y", "v", "s", "a"}, {}},
};

// GoogleTest finds this by the argument's type and prints the row's name in failures instead of a
// dump of its bytes.
void PrintTo(const board_case& row, std::ostream* out) { *out << row.name; }

class smbios_board : public testing::TestWithParam<board_case> {};

// Checks the parser against the row first and against dmidecode second, so that a machine without
// dmidecode still runs the first half.
TEST_P(smbios_board, reads_what_dmidecode_reads) {
  const board_case& row = GetParam();
  table_builder builder;
  // The BIOS structure puts 18 bytes and three strings in front of the system structure, so the
  // reader must step over both to reach what is checked.
  builder.add(0, {1, 2, 0x00, 0xF0, 3, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}, {"Vendor", "1.0", "01/01/2026"});  // BIOS
  builder.system(row.system).baseboard(row.board);
  for (const auto& strings : row.options) builder.options(strings);
  builder.end();
  identity read = parse(builder.table());
  EXPECT_EQ(read.system_manufacturer, row.system[0]);
  EXPECT_EQ(read.system_product_name, row.system[1]);
  EXPECT_EQ(read.board_manufacturer, row.board[0]);
  EXPECT_EQ(read.board_product, row.board[1]);
  EXPECT_EQ(read.board_version, row.board[2]);
  EXPECT_EQ(read.board_serial_number, row.board[3]);
  std::vector<std::string> all_options;
  // Flattens the lists of all type 12 structures, since the identity keeps the options in a single
  // list.
  for (const auto& strings : row.options) all_options.insert(all_options.end(), strings.begin(), strings.end());
  EXPECT_EQ(read.config_options, all_options);

  // Skipping leaves the test here, before the dump is written, so no file stays behind.
  if (!have_dmidecode()) GTEST_SKIP() << "dmidecode is not installed (scripts/deps installs it)";
  std::string dump = write_dump(builder.table());
  EXPECT_EQ(dmidecode_string(dump, "system-manufacturer"), read.system_manufacturer.value_or("<none>"));
  EXPECT_EQ(dmidecode_string(dump, "system-product-name"), read.system_product_name.value_or("<none>"));
  EXPECT_EQ(dmidecode_string(dump, "baseboard-manufacturer"), read.board_manufacturer.value_or("<none>"));
  EXPECT_EQ(dmidecode_string(dump, "baseboard-product-name"), read.board_product.value_or("<none>"));
  EXPECT_EQ(dmidecode_string(dump, "baseboard-version"), read.board_version.value_or("<none>"));
  EXPECT_EQ(dmidecode_string(dump, "baseboard-serial-number"), read.board_serial_number.value_or("<none>"));
  EXPECT_EQ(dmidecode_options(dump), read.config_options);
  // Reached even when comparisons above fail, because EXPECT does not leave the test.
  std::filesystem::remove(dump);
}

// The row's name becomes part of the test's name, so it must be unique within the table and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(tables, smbios_board, testing::ValuesIn(board_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// An empty board_product means that the reader must not report one at all, which differs from
// reporting an empty string.
struct malformed_case {
  const char* name;
  bytes table;
  std::optional<std::string> board_product;
  std::vector<std::string> options;
  bool damaged;  // what dmidecode finds cut short or calls <BAD INDEX>
};

bytes join(std::initializer_list<bytes> parts) {
  bytes all;
  for (const bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Defined before malformed_cases, whose rows copy it while they are initialized; within one source
// file that order is guaranteed. It has no end-of-table structure, so a faulty structure can be
// appended directly.
const bytes good_board = table_builder().baseboard({"M", "P", "V", "S", "A"}).table();

// Length 3 cannot cover even the 4-byte header, and 0x40 announces 64 bytes where 5 are left. A
// string set that lacks its last zero loses the whole structure's options, even the terminated
// "a". A count of 3 with one string keeps that string and reports damage. The baseboard of length
// 6 ends before its version field, which is an absent value and no damage. Rows without a type 127
// structure show that a table may simply end.
const malformed_case malformed_cases[] = {
    {"empty", {}, std::nullopt, {}, false},
    {"header_cut_short", {2, 0x0F}, std::nullopt, {}, true},
    {"length_below_the_header", join({good_board, {12, 3, 0, 0, 1, 'x', 0, 0}}), "P", {}, true},
    {"formatted_area_past_the_end", join({good_board, {12, 0x40, 0, 0, 1}}), "P", {}, true},
    {"string_without_terminator", join({good_board, {12, 5, 0, 0, 1, 'a', 'b'}}), "P", {}, true},
    {"string_set_without_final_nul", join({good_board, {12, 5, 0, 0, 1, 'a', 0}}), "P", {}, true},
    {"no_strings_and_one_nul", join({good_board, {12, 5, 0, 0, 0, 0}}), "P", {}, true},
    {"more_options_than_strings",
     table_builder().baseboard({"M", "P"}).add(12, {3}, {"only"}).table(),
     "P",
     {"only"},
     true},
    {"string_number_beyond_the_strings", table_builder().add(2, {1, 9, 0, 0}, {"M"}).table(), std::nullopt, {}, true},
    {"short_baseboard_has_no_version", table_builder().add(2, {1, 2}, {"M", "P"}).table(), "P", {}, false},
    {"nothing_after_end_of_table",
     table_builder().end().baseboard({"M", "P", "V", "S", "A"}).options({"late"}).table(),
     std::nullopt,
     {},
     false},
    {"first_baseboard_counts",
     table_builder().baseboard({"M", "first", "V", "S", "A"}).baseboard({"M", "second", "V", "S", "A"}).table(),
     "first",
     {},
     false},
    {"option_count_zero", table_builder().add(12, {0}, {"ignored"}).table(), std::nullopt, {}, false},
};

void PrintTo(const malformed_case& row, std::ostream* out) { *out << row.name; }

class smbios_malformed : public testing::TestWithParam<malformed_case> {};

TEST_P(smbios_malformed, keeps_what_came_before_and_reads_nothing_outside) {
  const malformed_case& row = GetParam();
  identity read = parse(row.table);
  EXPECT_EQ(read.board_product, row.board_product) << row.name;
  EXPECT_EQ(read.config_options, row.options) << row.name;
  // Compares just whether damage was reported; its text appears in the failure message and is not
  // fixed by the test.
  EXPECT_EQ(!read.damage.empty(), row.damaged) << row.name << ": " << read.damage;
}

INSTANTIATE_TEST_SUITE_P(tables, smbios_malformed, testing::ValuesIn(malformed_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every prefix of a well-formed table: read within its bounds, and never more
// than the whole table gives.
TEST(smbios_truncated, every_prefix_reads_within_its_bounds) {
  // The system structure gets two strings for its four string numbers. The test makes no claim
  // about damage, so this does not disturb it.
  bytes table = table_builder()
                    .system({"ORVA", "Model"})
                    .baseboard({"ORVA", "Board", "1", "S", "A"})
                    .options({"one", "two"})
                    .end()
                    .table();
  identity whole = parse(table);
  // Runs from the empty prefix to the whole table, both included; parse() gives each prefix a
  // buffer of its own size.
  for (std::size_t size = 0; size <= table.size(); ++size) {
    bytes prefix(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(size));
    identity read = parse(prefix);
    // A short prefix may lack the product, but a product that is reported must be complete: a cut
    // inside "Board" may not give "Boa".
    if (read.board_product) {
      EXPECT_EQ(read.board_product, whole.board_product) << size;
    }
    EXPECT_LE(read.config_options.size(), whole.config_options.size()) << size;
  }
}

// Gives each test an empty folder that stands in for the system's id files and, where a test
// writes one, its raw table. The name depends on the process alone, so tests of one process share
// it in turn and rely on TearDown to clear it.
class id_folder : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("hostwin-dmi-id-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  // The temporary stream closes at the end of the statement, so the text is in the file before the
  // reader opens it.
  void write(const char* name, const std::string& text) { std::ofstream(folder_ / name, std::ios::binary) << text; }
  std::string file(const char* name) const { return (folder_ / name).string(); }
  std::filesystem::path folder_;
};

TEST_F(id_folder, without_a_readable_table_the_id_files_give_what_they_have) {
  write("board_vendor", "ORVA\n");
  write("board_name", "PB-2045\n");
  write("sys_vendor", "ORVA\n");
  write("product_name", "ORVA Pro 2045 Desktop\n");
  // board_serial and board_version are missing, as when only root may read them.
  identity read = hostwin::smbios::read_machine(file("no-DMI-table"), folder_.string());
  // The files end in a newline, and the values are expected without it: "PB-2045\n" is read as
  // "PB-2045".
  EXPECT_EQ(read.board_manufacturer, "ORVA");
  EXPECT_EQ(read.board_product, "PB-2045");
  EXPECT_EQ(read.board_serial_number, std::nullopt);
  EXPECT_EQ(read.board_version, std::nullopt);
  EXPECT_EQ(read.system_manufacturer, "ORVA");
  EXPECT_EQ(read.system_product_name, "ORVA Pro 2045 Desktop");
  // Option strings come from the table, so without one the list stays empty.
  EXPECT_TRUE(read.config_options.empty());
}

TEST_F(id_folder, a_readable_table_is_preferred) {
  // The file and the table name different products, so the result shows which source was used.
  write("board_name", "from sysfs\n");
  bytes table = table_builder().baseboard({"M", "from table", "V", "S", "A"}).options({"x"}).end().table();
  std::ofstream(file("DMI"), std::ios::binary)
      .write(reinterpret_cast<const char*>(table.data()), static_cast<std::streamsize>(table.size()));
  identity read = hostwin::smbios::read_machine(file("DMI"), folder_.string());
  EXPECT_EQ(read.board_product, "from table");
  EXPECT_EQ(read.config_options, std::vector<std::string>{"x"});
}

// A saved table that MODELINFO_SMBIOS names stands for this machine's own,
// in each form a saved table takes.
enum class saved_form { dump_smbios3, dump_smbios2, bare_table };

struct saved_case {
  const char* name;
  saved_form form;
};

const saved_case saved_cases[] = {
    {"dump_with_a_64_bit_entry_point", saved_form::dump_smbios3},
    {"dump_with_a_32_bit_entry_point", saved_form::dump_smbios2},
    {"bare_structure_table", saved_form::bare_table},
};

// Takes the parameter through WithParamInterface because id_folder already derives from
// testing::Test; TestWithParam would bring in that base a second time.
class saved_table : public id_folder, public testing::WithParamInterface<saved_case> {
 protected:
  // The environment belongs to the whole process, so the variable is cleared even after a failed
  // test; otherwise later tests would read this test's saved table.
  void TearDown() override {
    ::unsetenv("MODELINFO_SMBIOS");
    id_folder::TearDown();
  }
  // The SMBIOS 2.1 form of a dump: "_SM_" entry point, "_DMI_" part, table at 0x20.
  std::string write_smbios2_dump(const bytes& table) {
    bytes head(0x20, 0);
    const char anchor[] = "_SM_";
    std::copy(anchor, anchor + 4, head.begin());
    // The entry point is 0x1F bytes long; the last of the 0x20 bytes is padding up to the table.
    head[5] = 0x1F;  // entry point length
    head[6] = 2;
    head[7] = 8;
    const char intermediate[] = "_DMI_";
    std::copy(intermediate, intermediate + 5, head.begin() + 0x10);
    // This form has 16 bits for the table's size, low byte first, so the table must stay below
    // 65536 bytes.
    head[0x16] = static_cast<std::uint8_t>(table.size() & 0xFF);
    head[0x17] = static_cast<std::uint8_t>(table.size() >> 8);
    head[0x18] = 0x20;  // table address: its offset in the file
    // Fits the table of the test below: system, baseboard, options and end. A table with another
    // number of structures needs another count.
    head[0x1C] = 4;     // structures
    head[0x1E] = 0x28;
    std::uint8_t sum = 0;
    // The inner checksum covers bytes 0x10 to 0x1E and must be set first, because the outer sum
    // runs over the same bytes. Setting it afterwards would spoil the outer checksum.
    for (int i = 0x10; i < 0x1F; ++i) sum = static_cast<std::uint8_t>(sum + head[i]);
    head[0x15] = static_cast<std::uint8_t>(0x100 - sum);
    sum = 0;
    for (int i = 0; i < 0x1F; ++i) sum = static_cast<std::uint8_t>(sum + head[i]);
    head[4] = static_cast<std::uint8_t>(0x100 - sum);
    head.insert(head.end(), table.begin(), table.end());
    write_bytes("saved.bin", head);
    return file("saved.bin");
  }
  void write_bytes(const char* name, const bytes& data) {
    std::ofstream(folder_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  }
};

TEST_P(saved_table, stands_for_this_machines_table) {
  // The live table is well formed and names another board, so reading it by mistake shows up as
  // "live board".
  bytes live = table_builder().baseboard({"M", "live board", "V", "S", "A"}).end().table();
  write_bytes("DMI", live);
  bytes saved = table_builder()
                    .system({"ORVA", "ORVA Field 7", "1", "S7"})
                    .baseboard({"ORVA", "FT-7", "3.1", "FT7-1", "A"})
                    .options({"SKU7", "FLD7TABLETR"})
                    .end()
                    .table();
  std::string path;
  // The SMBIOS 3 dump lands in the temporary directory itself and is removed at the end of the
  // test; the other two forms lie in the fixture's folder and go with it.
  switch (GetParam().form) {
    case saved_form::dump_smbios3:
      path = write_dump(saved);
      break;
    case saved_form::dump_smbios2:
      path = write_smbios2_dump(saved);
      break;
    case saved_form::bare_table:
      write_bytes("saved.bin", saved);
      path = file("saved.bin");
      break;
  }
  ::setenv("MODELINFO_SMBIOS", path.c_str(), 1);
  identity read = hostwin::smbios::read_machine(file("DMI"), folder_.string());
  EXPECT_EQ(read.board_product, "FT-7");
  EXPECT_EQ(read.board_serial_number, "FT7-1");
  EXPECT_EQ(read.system_product_name, "ORVA Field 7");
  EXPECT_EQ(read.config_options, (std::vector<std::string>{"SKU7", "FLD7TABLETR"}));
  // A bare table has no entry point, so it is left out of the dmidecode check. A missing dmidecode
  // passes over the check without skipping the test, so the removal below still runs.
  if (GetParam().form != saved_form::bare_table && have_dmidecode()) {
    EXPECT_NE(run("dmidecode --from-dump " + path + " 2>&1").find("Option 2: FLD7TABLETR"), std::string::npos)
        << "dmidecode reads the saved form otherwise";
  }
  if (GetParam().form == saved_form::dump_smbios3) std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(forms, saved_table, testing::ValuesIn(saved_cases),
                         [](const testing::TestParamInfo<saved_case>& info) { return info.param.name; });

// The live table is readable and holds a board and an option, so empty results prove that the
// reader does not fall back to it.
TEST_F(id_folder, a_saved_table_that_cannot_be_read_gives_nothing) {
  bytes live = table_builder().baseboard({"M", "live board", "V", "S", "A"}).options({"x"}).end().table();
  std::ofstream(file("DMI"), std::ios::binary)
      .write(reinterpret_cast<const char*>(live.data()), static_cast<std::streamsize>(live.size()));
  ::setenv("MODELINFO_SMBIOS", file("no-such-dump.bin").c_str(), 1);
  // The variable is cleared right after this call because id_folder's TearDown, unlike
  // saved_table's, leaves it set.
  identity read = hostwin::smbios::read_machine(file("DMI"), folder_.string());
  ::unsetenv("MODELINFO_SMBIOS");
  EXPECT_EQ(read.board_product, std::nullopt);
  EXPECT_TRUE(read.config_options.empty());
}

}  // namespace
