/*
 * Answers one query shape, SELECT * FROM a class, and turns anything else into a failure code. The
 * text is cut into words and stars, the four tokens are checked by position, and then the class is
 * looked up in the given namespace. The tokens are views into the query text, so the class name is
 * copied before it is returned.
 */
#include "wql.h"

#include <vector>

#include "wmi_data.h"

namespace hostwin {
namespace {

bool is_space(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v'; }
bool is_letter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; }
bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Words and "*"; nothing when the text holds any other character.
std::optional<std::vector<std::u16string_view>> tokens_of(std::u16string_view query) {
  std::vector<std::u16string_view> tokens;
  std::size_t at = 0;
  while (at < query.size()) {
    char16_t c = query[at];
    if (is_space(c)) {
      ++at;
    } else if (c == u'*') {
      tokens.push_back(query.substr(at, 1));
      ++at;
    } else if (is_letter(c)) {
      std::size_t end = at + 1;
      while (end < query.size() && (is_letter(query[end]) || is_digit(query[end]))) ++end;
      tokens.push_back(query.substr(at, end - at));
      at = end;
    } else {
      // One foreign character rejects the whole text, so a trailing semicolon, a quote or a
      // comparison sign never reaches the word check.
      return std::nullopt;
    }
  }
  return tokens;
}

}  // namespace

std::optional<std::u16string> parse_select_all(std::u16string_view query) {
  std::optional<std::vector<std::u16string_view>> tokens = tokens_of(query);
  // "SELECT*FROM X" also gives four tokens, as the star ends a word. An empty text gives none and
  // is refused here.
  if (!tokens || tokens->size() != 4) return std::nullopt;
  const auto& words = *tokens;
  if (!same_name(words[0], u"SELECT") || words[1] != u"*" || !same_name(words[2], u"FROM") || words[3] == u"*")
    return std::nullopt;
  return std::u16string(words[3]);
}

query_outcome resolve_query(const wmi_namespace& space, const char16_t* language, const char16_t* query, LONG flags) {
  if (language == nullptr || query == nullptr || *query == u'\0')
    return {static_cast<HRESULT>(WBEM_E_INVALID_PARAMETER), nullptr, false};
  if (!same_name(language, u"WQL")) return {static_cast<HRESULT>(WBEM_E_INVALID_QUERY_TYPE), nullptr, false};
  std::optional<std::u16string> class_name = parse_select_all(query);
  if (!class_name) return {static_cast<HRESULT>(WBEM_E_INVALID_QUERY), nullptr, false};
  if (const wmi_class* found = space.find_class(*class_name)) return {S_OK, found, false};
  // With the flag set, hr still carries the failure, so a caller must test deferred before it
  // takes hr as the answer of the call.
  if ((flags & WBEM_FLAG_RETURN_IMMEDIATELY) == 0) return {static_cast<HRESULT>(WBEM_E_INVALID_CLASS), nullptr, false};
  return {static_cast<HRESULT>(WBEM_E_INVALID_CLASS), nullptr, true};
}

}  // namespace hostwin
