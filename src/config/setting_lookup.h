// What GetIntJson's two ways of answering share with those who check them.
#pragma once

#include <cstddef>

namespace modelinfo {

// Texts of at least this many bytes are validated whole and only the member
// the system configuration name selects is built; smaller ones are parsed
// into their document, which costs less there: with configurations of about
// 5 KB the two cost the same at about 12 KB (bench/config_ratios.cpp).
inline constexpr std::size_t smallest_indexed_text = std::size_t{12} * 1024;

}  // namespace modelinfo
