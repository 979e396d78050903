// A board file's identity as the library gives it on the board's own
// computer with nothing stored: the WMI values as the library receives them
// (wide text), narrowed by the library's own conversion in that computer's
// ANSI code page, then decided by the identification's own code. Where the
// file cannot tell the answer (text beyond ASCII, narrowed otherwise in each
// code page), the answer says so, with what each code page gives.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/identity_decision.h"

namespace modelinfo::tool {

// One value WMI gives the library for a board, before the library narrows it.
struct board_value {
  bool null = false;    // a null array element: the library appends an empty entry
  std::u16string wide;  // a repository's text, as WMI hands it over
  std::string bytes;    // a table's bytes, which WMI decodes in the ANSI code page
};

// What WMI holds for a board: Win32_BaseBoard.ConfigOptions and
// Win32_ComputerSystem.Model, as GetWmiValue collects them (every instance in
// order; only strings, and arrays of strings, add anything).
struct board_text {
  bool smbios = false;  // a saved SMBIOS table
  std::vector<board_value> options;
  std::vector<board_value> computer_model;
};

// The board of a file: a WMI repository (the format MODELINFO_WMI_REPOSITORY
// reads, and what capture writes) or a saved SMBIOS table (dmidecode
// --dump-bin), read by the same readers as the host's WMI, so that a file the
// library refuses is refused here with the library's reason. Throws
// tool_error naming the file and what it is not.
board_text read_board_text(const std::string& path);
// The same for the BYTES of the file at PATH, already read.
board_text parse_board_text(const std::string& path, const std::string& bytes);

// Which kind of board file it is: "WMI repository" or "SMBIOS table".
const char* board_text_kind(const board_text& text);

// The code pages a board can be decided in (on both builds alike), as a
// list for messages: "1252 and 65001".
extern const unsigned decidable_code_pages[2];
std::string decidable_code_page_list();

// Why CODE_PAGE cannot be decided in; none when it can.
std::optional<std::string> code_page_problem(unsigned code_page);

// The identity in one code page: what the library receives and decides.
struct code_page_answer {
  unsigned code_page = 0;
  identity_inputs inputs;
  identity_decision decision;
  // Why this code page's answer cannot be known from the file (a character
  // it has no form for, which Windows maps to a look-alike or '?'); empty
  // when it can.
  std::string unknown;
};

struct board_answer {
  // Decided: the text the identification consults is ASCII (the same in
  // every code page), or the code page was named and every character has a
  // form in it. Otherwise the answer depends on the code page.
  bool decided = false;
  code_page_answer answer;                   // when decided
  std::vector<code_page_answer> candidates;  // when not: what each code page gives
};

// The identity of the board's computer with nothing stored; in CODE_PAGE when given.
board_answer answer_board(const board_text& text, std::optional<unsigned> code_page);

// The identity inputs of a board decided in this build's own ANSI code page,
// as the library on this computer would receive them.
identity_inputs inputs_in_this_code_page(const board_text& text);

// What the identification found when it yields no name (an empty identity,
// which the library looks up as it is), as a phrase: "no board configuration
// options", "2 configuration options, whose identity entry (entry 0) is
// empty", ...; empty when there is a name.
std::string unidentified_reason(const identity_inputs& inputs, const identity_decision& decision);

// "not identified (REASON): the library looks up "" / "" (//), ...": what an
// empty identity gets, GAP being why the configuration has no entry for it
// (empty when it has).
std::string unidentified_text(const identity_inputs& inputs, const identity_decision& decision, const std::string& gap);

// "1252: "ABC" / "K"; 65001: ...": the candidates of an undecided answer.
std::string candidates_text(const board_answer& answer);

}  // namespace modelinfo::tool
