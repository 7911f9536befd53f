/*
 * Converts between UTF-16 wide strings and UTF-8 with the Win32 code-page calls. Each direction
 * makes two calls: the first has no buffer and returns the needed length, and the second writes
 * into a buffer of exactly that size.
 */
#include "sorto/app/win32_text.hpp"

#include <windows.h>

#include <algorithm>
#include <limits>

namespace sorto::platform {

std::string utf8_from_wide(std::wstring_view wide) {
  // Empty input and input longer than an int can count both give an empty string, as does a failed
  // conversion.
  if (wide.empty() || wide.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return {};
  const int length = static_cast<int>(wide.size());
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(std::max(size, 0)), '\0');
  if (size > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, out.data(), size, nullptr, nullptr);
  return out;
}

bool wide_from_utf8(std::string_view utf8, std::wstring& wide) {
  wide.clear();
  if (utf8.empty()) return true;
  if (utf8.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  const int length = static_cast<int>(utf8.size());
  // MB_ERR_INVALID_CHARS makes malformed UTF-8 fail here instead of becoming replacement
  // characters.
  const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
  if (size <= 0) return false;
  wide.assign(static_cast<std::size_t>(size), L'\0');
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, wide.data(), size) == size;
}

}  // namespace sorto::platform
