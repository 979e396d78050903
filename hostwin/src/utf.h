// UTF-8 and UTF-16 as kernel32 converts them, for hostwin's own use.
#pragma once

#include <string>
#include <string_view>

namespace hostwin {

// Ill-formed input becomes U+FFFD, as MultiByteToWideChar without the strict
// flag gives it.
std::u16string utf8_to_utf16(std::string_view text);
// A lone surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);

}  // namespace hostwin
