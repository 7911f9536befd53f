#pragma once

#include <string>
#include <string_view>

// Windows only: Windows speaks UTF-16 and we speak UTF-8. The conversions between the two, done by
// the system so that every valid text round-trips.
namespace sorto::platform {

// An unpaired surrogate becomes U+FFFD; it cannot be said in UTF-8.
std::string utf8_from_wide(std::wstring_view wide);

// False (with the thread's last error set) for text that is not valid UTF-8.
bool wide_from_utf8(std::string_view utf8, std::wstring& wide);

}  // namespace sorto::platform
