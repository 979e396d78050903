// The identity store's values by name: the library's table
// (identity/identity_values.h) looked up and listed for help and messages.
#pragma once

#include <string>

#include "identity/identity_values.h"

namespace modelinfo::tool {

using identity_value_kind = modelinfo::identity_value;
using modelinfo::identity_value_of;
using modelinfo::identity_values;

const identity_value_kind* find_identity_value(const std::string& name);  // case-insensitive

// For help and messages: a field of every value (its name, its JSON key) in
// the table's order, listed as a sentence lists them ("A, B and C" with
// `last_joint` " and "), and how many values there are, in words ("three").
std::string identity_value_list(const char* identity_value_kind::*field, const char* last_joint);
std::string identity_value_count();

}  // namespace modelinfo::tool
