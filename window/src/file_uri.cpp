#include "file_uri.hpp"

#include <cstdio>

#include "midi_file_name.hpp"

namespace sorto::window {
namespace {

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '/';
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string file_uri(std::string_view path) {
  std::string uri = "file://";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (unreserved(byte)) {
      uri += c;
    } else {
      char escaped[4];
      // A space (0x20) becomes "%20"; the four-byte buffer holds '%', two hex digits and the
      // terminator.
      std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
      uri += escaped;
    }
  }
  return uri;
}

std::optional<std::string> path_of_file_uri(std::string_view uri) {
  constexpr std::string_view SCHEME = "file://";
  constexpr std::string_view LOCALHOST = "localhost";
  if (uri.substr(0, SCHEME.size()) != SCHEME) return std::nullopt;
  std::string_view rest = uri.substr(SCHEME.size());
  if (rest.substr(0, LOCALHOST.size()) == LOCALHOST) rest.remove_prefix(LOCALHOST.size());
  if (rest.empty() || rest.front() != '/') return std::nullopt;
  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      path += rest[i];
      continue;
    }
    // The bound check makes a truncated escape such as a trailing "%4" fail; "%2F" decodes to
    // 2*16+15 = 47, '/'.
    const int high = i + 2 < rest.size() ? hex_digit(rest[i + 1]) : -1;
    const int low = high >= 0 ? hex_digit(rest[i + 2]) : -1;
    if (low < 0) return std::nullopt;
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return path;
}

std::optional<std::string> first_midi_file(std::string_view uri_list) {
  while (!uri_list.empty()) {
    const std::size_t end = uri_list.find('\n');
    std::string_view line = uri_list.substr(0, end);
    // A last line without a newline is still read, and the loop then ends.
    uri_list = end == std::string_view::npos ? std::string_view() : uri_list.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    std::optional<std::string> path = path_of_file_uri(line);
    // A line that is not a usable file URI is skipped, not treated as an error.
    if (path && is_midi_file_name(*path)) return path;
  }
  return std::nullopt;
}

}  // namespace sorto::window
