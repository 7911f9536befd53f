#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <string>

#include "sorto/json_scan.hpp"

namespace sorto::json {

namespace {

constexpr std::uint64_t MAX_UNSIGNED = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t MOST_NEGATIVE = std::uint64_t{1} << 63;
// Session documents stop at 128 levels; deeper text is left to the library.
constexpr std::size_t MAX_OPEN = 256;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool in_range(const char* at, const char* end, unsigned char low, unsigned char high) {
  if (at >= end) return false;
  const auto byte = static_cast<unsigned char>(*at);
  return byte >= low && byte <= high;
}

// The length of the well-formed UTF-8 sequence that starts with a byte of 0x80 or more, or 0.
// The ranges are those of the Unicode standard (no overlong forms, no surrogates, nothing past
// U+10FFFF), which the library parser accepts too.
std::size_t utf8_length(const char* at, const char* end) {
  const auto lead = static_cast<unsigned char>(*at);
  const auto tail = [&](std::size_t i, unsigned char low = 0x80, unsigned char high = 0xBF) {
    return in_range(at + i, end, low, high);
  };
  if (lead >= 0xC2 && lead <= 0xDF) return tail(1) ? 2 : 0;
  if (lead == 0xE0) return tail(1, 0xA0) && tail(2) ? 3 : 0;
  if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) return tail(1) && tail(2) ? 3 : 0;
  if (lead == 0xED) return tail(1, 0x80, 0x9F) && tail(2) ? 3 : 0;
  if (lead == 0xF0) return tail(1, 0x90) && tail(2) && tail(3) ? 4 : 0;
  if (lead >= 0xF1 && lead <= 0xF3) return tail(1) && tail(2) && tail(3) ? 4 : 0;
  if (lead == 0xF4) return tail(1, 0x80, 0x8F) && tail(2) && tail(3) ? 4 : 0;
  return 0;
}

// What a byte is inside a string, looked up rather than compared for: strings are most of a
// document's bytes, and the envelope's one long string is most of a state's.
enum class InString : std::uint8_t { Plain, Quote, Backslash, Control, Multibyte };

constexpr std::array<InString, 256> IN_STRING = [] {
  std::array<InString, 256> kinds{};
  for (std::size_t byte = 0; byte < kinds.size(); ++byte) {
    if (byte < 0x20) {
      kinds[byte] = InString::Control;
    } else if (byte >= 0x80) {
      kinds[byte] = InString::Multibyte;
    } else if (byte == '"') {
      kinds[byte] = InString::Quote;
    } else if (byte == '\\') {
      kinds[byte] = InString::Backslash;
    } else {
      kinds[byte] = InString::Plain;
    }
  }
  return kinds;
}();

InString kind_of(char c) { return IN_STRING[static_cast<unsigned char>(c)]; }

// The first byte from `at` on that is not a plain character. On a local pointer: were it the
// scanner's member, every step would be written back before the next byte is read, since that
// byte, a char, might be the member's own storage.
const char* skip_plain(const char* at, const char* end) {
  while (at < end && kind_of(*at) == InString::Plain) ++at;
  return at;
}

char unescaped(char c) {
  switch (c) {
    case '"':
      return '"';
    case '\\':
      return '\\';
    case '/':
      return '/';
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return '\0';  // \u and every invalid escape: left to the library parser
  }
}

class Scanner {
 public:
  Scanner(std::string_view bytes, JsonEvents& reader)
      : at_(bytes.data()), end_(bytes.data() + bytes.size()), events_(reader) {}

  ScanEnd run();

 private:
  enum class Step : std::uint8_t { Value, Key, After };

  void skip_space() {
    while (at_ < end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
  }
  bool next_is(char c) const { return at_ < end_ && *at_ == c; }
  bool string(std::string_view& text);
  bool escaped_string(const char* begin, std::string_view& text);
  bool plain_character();
  bool literal(std::string_view word);
  ScanEnd number();
  ScanEnd open(bool object);
  ScanEnd close();

  const char* at_;
  const char* end_;
  JsonEvents& events_;
  std::string scratch_;
  // The open containers, true for an object; deeper documents are left to the library.
  std::array<bool, MAX_OPEN> open_{};
  std::size_t depth_ = 0;
};

// A string token at `at_`, past its closing quote afterwards. `text` points into the document
// unless the string holds escapes.
bool Scanner::string(std::string_view& text) {
  if (!next_is('"')) return false;
  const char* begin = ++at_;
  while ((at_ = skip_plain(at_, end_)) < end_) {
    const InString kind = kind_of(*at_);
    if (kind == InString::Quote) {
      text = std::string_view(begin, static_cast<std::size_t>(at_ - begin));
      ++at_;
      return true;
    } else if (kind == InString::Backslash) {
      return escaped_string(begin, text);
    } else if (!plain_character()) {
      return false;
    }
  }
  return false;
}

// The rest of a string from its first escape on, unescaped into the scratch buffer. Unescaping
// only shortens, so the text up to the closing quote bounds its size and the buffer is sized
// once.
bool Scanner::escaped_string(const char* begin, std::string_view& text) {
  const char* close = at_;
  while ((close = skip_plain(close, end_)) < end_ && kind_of(*close) != InString::Quote) {
    if (kind_of(*close) != InString::Backslash) {
      ++close;
    } else if (end_ - close < 2) {
      return false;
    } else {
      close += 2;
    }
  }
  if (close >= end_) return false;
  scratch_.resize(static_cast<std::size_t>(close - begin));
  char* out = std::copy(begin, at_, scratch_.data());
  // Byte by byte on a local pointer (see skip_plain): in a document held in a string, escapes
  // come every few bytes, too often for copying the runs between them to pay.
  const char* at = at_;
  while (at < close) {
    const InString kind = kind_of(*at);
    if (kind == InString::Plain) {
      *out++ = *at++;
    } else if (kind == InString::Backslash) {
      const char replacement = unescaped(at[1]);
      if (replacement == '\0') return false;
      *out++ = replacement;
      at += 2;
    } else {
      at_ = at;
      if (!plain_character()) return false;
      out = std::copy(at, at_, out);
      at = at_;
    }
  }
  scratch_.resize(static_cast<std::size_t>(out - scratch_.data()));
  text = scratch_;
  at_ = close + 1;
  return true;
}

// Steps over one character of a string that is neither a quote nor a backslash: false for a
// control character or a byte that starts no well-formed UTF-8 sequence.
bool Scanner::plain_character() {
  const auto byte = static_cast<unsigned char>(*at_);
  if (byte < 0x20) return false;
  if (byte < 0x80) {
    ++at_;
    return true;
  }
  const std::size_t length = utf8_length(at_, end_);
  at_ += length;
  return length != 0;
}

bool Scanner::literal(std::string_view word) {
  if (static_cast<std::size_t>(end_ - at_) < word.size() || std::string_view(at_, word.size()) != word)
    return false;
  at_ += word.size();
  return true;
}

// Numbers as the library gives them: an integer that fits 64 bits as a signed (written with a
// minus) or unsigned integer, anything else as the nearest double with the literal as written.
ScanEnd Scanner::number() {
  const char* begin = at_;
  const bool negative = next_is('-');
  if (negative) ++at_;
  std::uint64_t magnitude = 0;
  bool fits = true;
  if (next_is('0')) {
    ++at_;
  } else if (at_ < end_ && *at_ >= '1' && *at_ <= '9') {
    while (at_ < end_ && is_digit(*at_)) {
      const auto digit = static_cast<std::uint64_t>(*at_ - '0');
      if (magnitude > (MAX_UNSIGNED - digit) / 10) fits = false;
      magnitude = magnitude * 10 + digit;
      ++at_;
    }
  } else {
    return ScanEnd::Declined;
  }
  bool integer = true;
  if (next_is('.')) {
    ++at_;
    if (at_ == end_ || !is_digit(*at_)) return ScanEnd::Declined;
    while (at_ < end_ && is_digit(*at_)) ++at_;
    integer = false;
  }
  if (next_is('e') || next_is('E')) {
    ++at_;
    if (next_is('+') || next_is('-')) ++at_;
    if (at_ == end_ || !is_digit(*at_)) return ScanEnd::Declined;
    while (at_ < end_ && is_digit(*at_)) ++at_;
    integer = false;
  }
  if (integer && fits && !negative)
    return events_.number_unsigned(magnitude) ? ScanEnd::Read : ScanEnd::Stopped;
  if (integer && fits && magnitude <= MOST_NEGATIVE) {
    // Two's complement wrap gives the negative value, the most negative one included.
    const auto value = static_cast<std::int64_t>(0 - magnitude);
    return events_.number_integer(value) ? ScanEnd::Read : ScanEnd::Stopped;
  }
  // Both this and the library's strtod round correctly; a number out of the double's range is
  // left to the library, which calls it too large or reads it as zero.
  double value = 0.0;
  const auto [end, error] = std::from_chars(begin, at_, value);
  if (error != std::errc() || end != at_) return ScanEnd::Declined;
  return events_.number_float(value, std::string_view(begin, static_cast<std::size_t>(at_ - begin)))
             ? ScanEnd::Read
             : ScanEnd::Stopped;
}

ScanEnd Scanner::open(bool object) {
  if (depth_ + 1 >= open_.size()) return ScanEnd::Declined;
  const bool accepted = object ? events_.start_object(std::size_t(-1)) : events_.start_array(std::size_t(-1));
  if (!accepted) return ScanEnd::Stopped;
  ++at_;
  open_[depth_++] = object;
  return ScanEnd::Read;
}

ScanEnd Scanner::close() {
  const bool object = open_[--depth_];
  ++at_;
  return (object ? events_.end_object() : events_.end_array()) ? ScanEnd::Read : ScanEnd::Stopped;
}

ScanEnd Scanner::run() {
  Step step = Step::Value;
  std::string_view text;
  for (;;) {
    skip_space();
    switch (step) {
      case Step::Value: {
        if (at_ == end_) return ScanEnd::Declined;
        ScanEnd read = ScanEnd::Read;
        step = Step::After;
        switch (*at_) {
          case '{':
            read = open(true);
            skip_space();
            if (read == ScanEnd::Read) step = next_is('}') ? Step::After : Step::Key;
            if (read == ScanEnd::Read && step == Step::After) read = close();
            break;
          case '[':
            read = open(false);
            skip_space();
            if (read == ScanEnd::Read && next_is(']')) {
              read = close();
            } else {
              step = Step::Value;
            }
            break;
          case '"':
            if (!string(text)) return ScanEnd::Declined;
            if (!events_.string(text)) return ScanEnd::Stopped;
            break;
          case 't':
            if (!literal("true")) return ScanEnd::Declined;
            if (!events_.boolean(true)) return ScanEnd::Stopped;
            break;
          case 'f':
            if (!literal("false")) return ScanEnd::Declined;
            if (!events_.boolean(false)) return ScanEnd::Stopped;
            break;
          case 'n':
            if (!literal("null")) return ScanEnd::Declined;
            if (!events_.null()) return ScanEnd::Stopped;
            break;
          default:
            read = number();
        }
        if (read != ScanEnd::Read) return read;
        break;
      }
      case Step::Key:
        if (!string(text)) return ScanEnd::Declined;
        if (!events_.key(text)) return ScanEnd::Stopped;
        skip_space();
        if (!next_is(':')) return ScanEnd::Declined;
        ++at_;
        step = Step::Value;
        break;
      case Step::After: {
        if (depth_ == 0) return at_ == end_ ? ScanEnd::Read : ScanEnd::Declined;
        const bool object = open_[depth_ - 1];
        if (next_is(',')) {
          ++at_;
          step = object ? Step::Key : Step::Value;
        } else if (next_is(object ? '}' : ']')) {
          if (const ScanEnd read = close(); read != ScanEnd::Read) return read;
        } else {
          return ScanEnd::Declined;
        }
        break;
      }
    }
  }
}

}  // namespace

ScanEnd scan_json(std::string_view bytes, JsonEvents& events) { return Scanner(bytes, events).run(); }

}  // namespace sorto::json
