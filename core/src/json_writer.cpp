#include "sorto/json_writer.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

namespace sorto {

namespace {

// The letter after the backslash for a byte with a two-character escape, else NUL.
constexpr char short_escape(unsigned char byte) {
  switch (byte) {
    case '"':
      return '"';
    case '\\':
      return '\\';
    case '\b':
      return 'b';
    case '\f':
      return 'f';
    case '\n':
      return 'n';
    case '\r':
      return 'r';
    case '\t':
      return 't';
    default:
      return '\0';
  }
}

// The longest escape, \u00XX.
constexpr std::size_t MAX_ESCAPED_SIZE = 6;

// How many characters each byte takes inside a JSON string.
constexpr std::array<std::uint8_t, 256> ESCAPED_SIZE = [] {
  std::array<std::uint8_t, 256> sizes{};
  for (std::size_t byte = 0; byte < sizes.size(); ++byte) {
    if (byte == '"' || byte == '\\') {
      sizes[byte] = 2;
    } else if (byte >= 0x20) {
      sizes[byte] = 1;
    } else {
      sizes[byte] = short_escape(static_cast<unsigned char>(byte)) != '\0' ? 2 : MAX_ESCAPED_SIZE;
    }
  }
  return sizes;
}();

// Up to this length a text is given room for its worst case; longer ones are measured first.
constexpr std::size_t SHORT_TEXT = 64;

std::size_t quoted_size(std::string_view text) {
  std::size_t size = text.size() + 2;
  for (const char c : text) {
    const std::uint8_t escaped = ESCAPED_SIZE[static_cast<unsigned char>(c)];
    if (escaped != 1) size += escaped - 1u;
  }
  return size;
}

}  // namespace

// Written in place into room made beforehand: a text that needs escapes (the envelope's one long
// string, a whole session, above all) is cheaper so than appended piece by piece.
void append_json_string(std::string& out, std::string_view text) {
  // Keys and most names need no escape: those are appended whole, without making room for the
  // worst case first, which costs more than the copy for a text this short.
  const auto plain = [](char c) { return ESCAPED_SIZE[static_cast<unsigned char>(c)] == 1; };
  if (text.size() <= SHORT_TEXT && std::all_of(text.begin(), text.end(), plain)) {
    out += '"';
    out += text;
    out += '"';
    return;
  }
  static constexpr char HEX[] = "0123456789abcdef";
  const std::size_t room = text.size() <= SHORT_TEXT ? MAX_ESCAPED_SIZE * text.size() + 2 : quoted_size(text);
  const std::size_t at = out.size();
  out.resize(at + room);
  char* next = out.data() + at;
  *next++ = '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (ESCAPED_SIZE[byte] == 1) {
      *next++ = c;
      continue;
    }
    *next++ = '\\';
    if (const char escape = short_escape(byte); escape != '\0') {
      *next++ = escape;
    } else {
      *next++ = 'u';
      *next++ = '0';
      *next++ = '0';
      *next++ = HEX[byte >> 4];
      *next++ = HEX[byte & 0x0F];
    }
  }
  *next++ = '"';
  out.resize(static_cast<std::size_t>(next - out.data()));
}

// The fewest significant digits that read back to the same double: in plain decimals with at
// least one fractional digit while the decimal exponent is from -4 to 15 (60000000.0, 0.0001),
// in exponent notation outside that range (1e+16, 1.5e-05).
std::string format_tempo(double number) {
  char buffer[40];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific).ptr;
  const std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));
  const std::size_t e = scientific.find('e');
  if (e == std::string_view::npos) return std::string(scientific);  // inf and nan: never valid anyway
  int exponent = 0;
  std::from_chars(scientific.data() + e + (scientific[e + 1] == '+' ? 2 : 1),
                  scientific.data() + scientific.size(), exponent);
  if (exponent < -4 || exponent > 15) return std::string(scientific);

  const bool negative = scientific.front() == '-';
  std::string digits;
  for (const char c : scientific.substr(0, e)) {
    if (c >= '0' && c <= '9') digits += c;
  }
  std::string text = negative ? "-" : "";
  if (exponent < 0) {
    text += "0.";
    text.append(static_cast<std::size_t>(-exponent - 1), '0');
    text += digits;
    return text;
  }
  const auto whole = static_cast<std::size_t>(exponent) + 1;
  if (digits.size() <= whole) {
    text += digits;
    text.append(whole - digits.size(), '0');
    text += ".0";
  } else {
    text += digits.substr(0, whole);
    text += '.';
    text += digits.substr(whole);
  }
  return text;
}

void JsonWriter::separate() {
  if (need_comma_) out_ += ',';
  need_comma_ = false;
}

void JsonWriter::begin_object() {
  separate();
  out_ += '{';
}

void JsonWriter::end_object() {
  out_ += '}';
  need_comma_ = true;
}

void JsonWriter::begin_array() {
  separate();
  out_ += '[';
}

void JsonWriter::end_array() {
  out_ += ']';
  need_comma_ = true;
}

void JsonWriter::key(std::string_view name) {
  separate();
  append_json_string(out_, name);
  out_ += ':';
}

void JsonWriter::value(std::string_view text) {
  separate();
  append_json_string(out_, text);
  need_comma_ = true;
}

void JsonWriter::value(bool flag) {
  separate();
  out_ += flag ? "true" : "false";
  need_comma_ = true;
}

void JsonWriter::value(std::int64_t number) {
  separate();
  char buffer[24];
  out_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, number).ptr);
  need_comma_ = true;
}

void JsonWriter::value(std::uint64_t number) {
  separate();
  char buffer[24];
  out_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, number).ptr);
  need_comma_ = true;
}

void JsonWriter::tempo(double number) {
  separate();
  out_ += format_tempo(number);
  need_comma_ = true;
}

void JsonWriter::null() {
  separate();
  out_ += "null";
  need_comma_ = true;
}

}  // namespace sorto
