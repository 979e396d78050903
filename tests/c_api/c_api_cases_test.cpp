// The rows of cases.txt through the C++ exports: what a C++ caller gets and
// catches, written in the table's words, so that the C interface (from C99)
// and the Python package are held to the very same expectations.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "identity/identity_values.h"
#include "modelinfo.h"
#include "modelinfo_errors.h"
#include "support/registry_values.h"
#include "support/stdout_capture.h"
#include "support/wmi_repository.h"

namespace {

// One table line split at its bars, each field trimmed. read_cases fills the seven members by
// position, so their order has to match the columns. In board, stored and printed a "-" stands for
// none.
struct case_row {
  std::string name, board, stored, operation, status, result, printed;
};

void PrintTo(const case_row& row, std::ostream* out) { *out << row.name; }

// The identity value a row names as the store does; nullptr for a name the
// library's table does not hold.
const modelinfo::identity_value* identity_value_named(const std::string& name) {
  // The loop variable has to stay a reference: the address returned is that of the table's own
  // element, while a copy's address would dangle.
  for (const modelinfo::identity_value& value : modelinfo::identity_values)
    if (name == value.name) return &value;
  return nullptr;
}

// Also drops a carriage return at the end, so a table with CRLF line ends gives the same fields.
// Blanks and tabs alone, or an empty text, leave through the early return; substr would throw for
// a begin of npos.
std::string trimmed(const std::string& text) {
  std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  std::size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

// Gives the rows in file order. A line that does not split into exactly seven fields is passed
// over without a message, so a row with a bar too few or too many yields no test; a table that
// cannot be opened yields no rows.
std::vector<case_row> read_cases() {
  std::vector<case_row> rows;
  std::ifstream file(MODELINFO_C_API_CASES);
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::size_t start = 0;
    // The text after the last bar is a field too, so six bars make seven fields: "a|b" gives "a"
    // from 0, then start is 2 and the missing bar takes the rest, "b".
    for (;;) {
      std::size_t bar = line.find('|', start);
      fields.push_back(trimmed(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start)));
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    if (fields.size() != 7) continue;
    rows.push_back({fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6]});
  }
  return rows;
}

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

// Widens char by char without decoding, which is right for ASCII text only.
std::basic_string<modelinfo_wchar> wide(const std::string& text) { return {text.begin(), text.end()}; }

std::string project_path(const std::string& relative) { return std::string(MODELINFO_SOURCE_DIR) + "/" + relative; }

// What the table says of a failure, from what a C++ caller catches.
struct outcome {
  // The defaults are a success without a value; callers overwrite only what differs.
  std::string status = "OK";
  std::string result = "-";
};

// Runs the call and turns a JSON exception into the table's status and result words; an empty text
// becomes "-". An exception of another type is not caught here.
template <class Call>
outcome caught(Call&& call) {
  outcome got;
  try {
    got.result = call();
    if (got.result.empty()) got.result = "-";
  } catch (const nlohmann::json::parse_error& failure) {
    got = {"PARSE", "json " + std::to_string(failure.id) + " byte " + std::to_string(failure.byte)};
  } catch (const nlohmann::json::type_error& failure) {
    std::string text = failure.what();
    // Type error 302 covers both a null and a value of the wrong type, and only the message's last
    // eleven characters tell them apart. The size test comes first because a shorter text would
    // make the offset wrap and compare throw.
    bool null_value = text.size() >= 11 && text.compare(text.size() - 11, 11, "but is null") == 0;
    got = {failure.id == 302 && null_value ? "MISSING" : "TYPE", "json " + std::to_string(failure.id)};
  } catch (const nlohmann::json::out_of_range& failure) {
    got = {"RANGE", "json " + std::to_string(failure.id)};
  }
  return got;
}

// GetWmiValue prints the failed step's line and returns; its HRESULT is the
// line's last eight digits.
outcome wmi_outcome(const std::vector<std::string>& values, const std::string& printed) {
  // Ten characters are "0x" and eight digits: a line ending in "0x80040154" gives "hresult
  // 0x80040154".
  std::size_t mark = printed.rfind("0x");
  if (mark != std::string::npos && printed.size() >= mark + 10) return {"COM", "hresult " + printed.substr(mark, 10)};
  std::string joined;
  for (const std::string& value : values) joined += (joined.empty() ? "" : ";") + value;
  return {"OK", joined.empty() ? "-" : joined};
}

// Clearing on both sides keeps a row from seeing an identity stored before it and from leaving its
// own behind.
class table : public testing::TestWithParam<case_row> {
 protected:
  void SetUp() override { modelinfo::test::clear_identity_store(); }
  void TearDown() override { modelinfo::test::clear_identity_store(); }
};

// The board is declared outside the capture so that it lives until the end of the test, past every
// call that may query it.
TEST_P(table, cxx_exports_give_what_the_row_expects) {
  const case_row& row = GetParam();
  std::optional<modelinfo::test::wmi_repository> board;
  if (row.board != "-") board.emplace(modelinfo::test::wmi_repository::existing_path{project_path(row.board)});
  std::vector<std::string> op = words(row.operation);
  ASSERT_FALSE(op.empty());
  outcome got;
  std::vector<std::string> wmi_values;

  // The identity is stored inside the capture as well, so what those two calls print counts
  // towards the row's printed column. A failed ASSERT in here leaves only the lambda; the
  // comparisons below still run.
  std::string printed = modelinfo::test::capture_stdout([&] {
    if (row.stored != "-") {
      std::size_t slash = row.stored.find('/');
      std::basic_string<modelinfo_wchar> name = wide(row.stored.substr(0, slash));
      std::basic_string<modelinfo_wchar> serial = wide(row.stored.substr(slash + 1));
      ASSERT_EQ(SetSystemConfigurationNameToRegistry(name.c_str(), static_cast<int>(name.size() + 1)), 1);
      ASSERT_EQ(SetSerialNumberToRegistry(serial.c_str(), static_cast<int>(serial.size() + 1)), 1);
    }
    if (op[0] == "identify") {
      char name[MODELINFO_NAME_SIZE] = {};
      char serial[MODELINFO_SERIAL_SIZE] = {};
      GetModelInfo(name, serial);
      got.result = std::string(name) + "/" + serial;
    } else if (op[0] == "get_int") {
      got = caught([&] { return std::to_string(GetIntJson(op[1].c_str(), project_path(op[2]))); });
    } else if (op[0] == "read_json") {
      got = caught([&] {
        nlohmann::json document = ReadJson(project_path(op[1]));
        return document.dump();
      });
    } else if (op[0] == "wmi" || op[0] == "wmi_array") {
      GetWmiValue(op[1].c_str(), op[2].c_str(), op[3].c_str(), op[0] == "wmi_array", &wmi_values);
    } else if (op[0] == "read_identity") {
      const modelinfo::identity_value* value = identity_value_named(op[1]);
      ASSERT_NE(value, nullptr) << "no identity value " << op[1];
      modelinfo_wchar buffer[32] = {};
      int read = value->read(buffer, 32);
      if (read == 1)
        got.result = std::string(buffer, buffer + std::char_traits<modelinfo_wchar>::length(buffer));
      else
        got.status = "REGISTRY";
    } else if (op[0] == "registry" || op[0] == "registry_read") {
      std::basic_string<modelinfo_wchar> key = wide(op[1]);
      std::basic_string<modelinfo_wchar> value = wide(op[2]);
      // Stays true for registry_read, which has no write. A failed write skips the read and ends
      // as REGISTRY.
      bool done = true;
      if (op[0] == "registry") {
        auto written = static_cast<std::uint32_t>(std::stoul(op[3]));
        done = SetRegistryValue(key.c_str(), value.c_str(), reinterpret_cast<const unsigned char*>(&written), REG_DWORD,
                                sizeof written);
      }
      std::uint32_t data = 0;
      modelinfo_dword type = 0;
      modelinfo_dword size = sizeof data;
      if (done)
        done =
            ReadAnyValueFromRegistry(key.c_str(), value.c_str(), reinterpret_cast<unsigned char*>(&data), &type, &size);
      if (done) {
        EXPECT_EQ(type, static_cast<modelinfo_dword>(REG_DWORD));
        got.result = std::to_string(data);
      } else {
        got.status = "REGISTRY";
      }
    } else {
      FAIL() << "unknown operation " << row.operation;
    }
  });
  // Has to wait for the capture to end, because a failure's HRESULT is found only in the printed
  // text.
  if (op[0] == "wmi" || op[0] == "wmi_array") got = wmi_outcome(wmi_values, printed);
  // A file that could not be read: after the library's line, ReadJson gives
  // -1 and GetIntJson raises type error 305; the table names that case OPEN.
  if (printed.rfind("Error opening", 0) == 0) {
    if (op[0] == "read_json" && got.result == "-1") got = {"OPEN", "-"};
    // Only the status changes; the result compared below stays "json 305".
    if (op[0] == "get_int" && got.result == "json 305") got.status = "OPEN";
  }

  EXPECT_EQ(got.status, row.status);
  EXPECT_EQ(got.result, row.result);
  std::string expected = row.printed == "-" ? "" : row.printed;
  // The table writes a line end as a backslash and an n. These are replaced before {path} is
  // filled in, so that a path holding the same two characters is not altered.
  for (std::size_t at; (at = expected.find("\\n")) != std::string::npos;) expected.replace(at, 2, "\n");
  if (std::size_t at = expected.find("{path}"); at != std::string::npos)
    expected.replace(at, 6, project_path(op.back()));
  std::string normalized;
  // Carriage returns are dropped so that output with CRLF line ends compares equal.
  for (char c : printed)
    if (c != '\r') normalized += c;
  EXPECT_EQ(normalized, expected);
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(cases, table, testing::ValuesIn(read_cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
