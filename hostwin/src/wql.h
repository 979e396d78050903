// The one WQL form hostwin's WMI answers: SELECT * FROM <class>.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "wmi_data.h"

namespace hostwin {

// The class name of "SELECT * FROM <class>" (keywords in any case, white
// space anywhere between the words, none needed around "*"), or nothing for
// any other text.
std::optional<std::u16string> parse_select_all(std::u16string_view query);

// What ExecQuery answers for a query of `space`: the class whose instances
// the result holds, or the failure. A query that returns at once
// (WBEM_FLAG_RETURN_IMMEDIATELY) has started before its class is looked up,
// so an unknown class is `deferred`: the call succeeds and Next hands the
// failure over, as on Windows. Throws std::bad_alloc.
struct query_outcome {
  HRESULT hr;
  const wmi_class* found;  // set when hr is S_OK and nothing is deferred
  bool deferred;
};
query_outcome resolve_query(const wmi_namespace& space, const char16_t* language, const char16_t* query, LONG flags);

}  // namespace hostwin
