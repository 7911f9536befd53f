/*
 * Formats numbers as text, fills "{}" placeholders in messages, and walks UTF-8 text scalar by
 * scalar to count, truncate and trim it. Decoding is lenient: a stray or truncated lead byte
 * advances one byte, and continuation bytes are not checked, so malformed text still terminates
 * every loop.
 */
#include "sorto/text.hpp"

#include <charconv>

namespace sorto {
namespace detail {

std::string to_text(std::string_view value) { return std::string(value); }

std::string to_text(std::int64_t value) {
  // Twenty-four bytes hold the longest 64-bit value, twenty digits plus a sign.
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

std::string to_text(std::uint64_t value) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

std::string fill_message(std::string_view pattern, const std::string* values, std::size_t count) {
  std::string out;
  out.reserve(pattern.size() + 16);
  std::size_t next = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // Placeholders past the last value stay literal, and extra values are ignored. For example,
    // "{} of {}" with only "3" gives "3 of {}".
    if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}' && next < count) {
      out += values[next++];
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

}  // namespace detail

namespace {

// Length of the UTF-8 sequence that starts with `lead` (1 for stray bytes, so that
// malformed text still advances).
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

struct Decoded {
  char32_t code;
  std::size_t length;
};

Decoded decode_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = sequence_length(lead);
  // A sequence cut off by the end of the text decodes as U+FFFD and advances one byte.
  if (at + length > text.size()) return {0xFFFD, 1};
  if (length == 1) return {lead, 1};
  // The mask keeps the lead byte's payload bits. For a two-byte sequence, 0x7F >> 2 = 0x1F keeps
  // five bits.
  char32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i)
    code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  return {code, length};
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

std::size_t count_scalars(std::string_view utf8) {
  std::size_t count = 0;
  // Each decoded unit counts once, so every stray byte counts as one scalar.
  for (std::size_t at = 0; at < utf8.size(); at += decode_at(utf8, at).length) ++count;
  return count;
}

std::string_view first_scalars(std::string_view utf8, std::size_t count) {
  std::size_t at = 0;
  // Stops after `count` scalars or at the end, and never splits a complete sequence.
  for (std::size_t taken = 0; taken < count && at < utf8.size(); ++taken) at += decode_at(utf8, at).length;
  return utf8.substr(0, at);
}

std::string_view trim_white_space(std::string_view utf8) {
  std::size_t begin = 0;
  while (begin < utf8.size()) {
    const Decoded d = decode_at(utf8, begin);
    if (!is_white_space(d.code)) break;
    begin += d.length;
  }
  // Walk forward once more to find where the last non-space character ends.
  std::size_t end = begin;
  for (std::size_t at = begin; at < utf8.size();) {
    const Decoded d = decode_at(utf8, at);
    at += d.length;
    if (!is_white_space(d.code)) end = at;
  }
  // For text made only of white space, begin reaches the end and end equals begin, giving an empty
  // view.
  return utf8.substr(begin, end - begin);
}

}  // namespace sorto
