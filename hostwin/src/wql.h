// The one WQL form hostwin's WMI answers: SELECT * FROM <class>.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hostwin {

// The class name of "SELECT * FROM <class>" (keywords in any case, white
// space anywhere between the words, none needed around "*"), or nothing for
// any other text.
std::optional<std::u16string> parse_select_all(std::u16string_view query);

}  // namespace hostwin
