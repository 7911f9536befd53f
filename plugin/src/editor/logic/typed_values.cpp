/*
 * Reads the text typed into numeric widgets. The widget's printf format is split into the words
 * before and after its conversion, those words are stripped case-insensitively from the text, and
 * what remains is checked as a sign, whole digits and fraction digits before any conversion.
 * Doubles and ints go through a double clamped to [min, max]; 64-bit values are built from the
 * digits so none loses precision. Pitches may also be typed as note names.
 */
#include "editor/logic/typed_values.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

#include "editor/logic/note_names.hpp"
#include "sorto/text.hpp"

namespace sorto::editor {
namespace {

constexpr std::string_view SHARP_SIGN = "\u266F";
constexpr std::string_view FLAT_SIGN = "\u266D";
constexpr int SEMITONES = 12;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// ASCII only; other bytes, such as those of the ♯ and ♭ signs, are compared unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_folded(std::string_view text, std::string_view start) {
  // An empty start never matches, so an empty prefix or suffix removes nothing.
  if (start.empty() || start.size() > text.size()) return false;
  return std::equal(start.begin(), start.end(), text.begin(),
                    [](char a, char b) { return lower(a) == lower(b); });
}

bool ends_with_folded(std::string_view text, std::string_view end) {
  return end.size() <= text.size() && starts_with_folded(text.substr(text.size() - end.size()), end);
}

// A printf format's text before and after its conversion, with "%%" read as "%".
struct Decorations {
  std::string prefix;
  std::string suffix;
};

// "%.1f BPM" gives prefix "" and suffix " BPM"; "%d%%" gives suffix "%". A second conversion in
// the suffix side is dropped.
Decorations decorations_of(std::string_view format) {
  Decorations result;
  std::string* side = &result.prefix;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      *side += format[i];
    } else if (i + 1 < format.size() && format[i + 1] == '%') {
      *side += '%';
      ++i;
    } else if (side == &result.prefix) {
      // The conversion runs to its letter: "%d", "%.1f", "%llu".
      while (i + 1 < format.size() &&
             std::string_view("diufFeEgGxX").find(format[i + 1]) == std::string_view::npos) {
        ++i;
      }
      // Steps over the conversion's letter, then everything after it goes to the suffix.
      ++i;
      side = &result.suffix;
    }
  }
  return result;
}

std::string_view without_decorations(std::string_view text, std::string_view format) {
  const Decorations decorations = decorations_of(format);
  text = trim_white_space(text);
  const std::string_view prefix = trim_white_space(decorations.prefix);
  const std::string_view suffix = trim_white_space(decorations.suffix);
  // Each word is optional: with "%d BPM", both "120 BPM" and "120" give "120".
  if (starts_with_folded(text, prefix)) text.remove_prefix(prefix.size());
  if (ends_with_folded(text, suffix)) text.remove_suffix(suffix.size());
  return trim_white_space(text);
}

// A number as typed: a sign, whole digits and fraction digits, checked but not yet converted.
struct TypedNumber {
  bool negative = false;
  std::string_view whole;
  std::string_view fraction;
};

// "-1,5" gives negative, whole "1", fraction "5"; "5." is accepted with an empty fraction; ".",
// "-" and "1x" are not numbers.
std::optional<TypedNumber> read_number(std::string_view text) {
  TypedNumber number;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    number.negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const auto digits_end = [](std::string_view s) {
    return static_cast<std::size_t>(std::find_if_not(s.begin(), s.end(), is_digit) - s.begin());
  };
  number.whole = text.substr(0, digits_end(text));
  text.remove_prefix(number.whole.size());
  if (!text.empty() && (text.front() == '.' || text.front() == ',')) {
    text.remove_prefix(1);
    number.fraction = text.substr(0, digits_end(text));
    text.remove_prefix(number.fraction.size());
  }
  if (!text.empty() || (number.whole.empty() && number.fraction.empty())) return std::nullopt;
  return number;
}

double to_double(const TypedNumber& number) {
  const std::string digits =
      std::string(number.whole.empty() ? "0" : number.whole) + "." + std::string(number.fraction) + "0";
  double magnitude = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  // Digits too large for a double become infinity, which the caller's clamp brings down to max.
  if (error == std::errc::result_out_of_range) magnitude = std::numeric_limits<double>::infinity();
  return number.negative ? -magnitude : magnitude;
}

// The whole part, saturated, rounded by the first fraction digit.
std::uint64_t to_rounded_u64(const TypedNumber& number) {
  constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (char digit : number.whole) {
    const auto d = static_cast<std::uint64_t>(digit - '0');
    // value > (MAX − d) / 10 is exactly when value × 10 + d would pass MAX, so the value sticks at
    // MAX instead of wrapping.
    value = value > (MAX - d) / 10 ? MAX : value * 10 + d;
  }
  // Only the first fraction digit rounds: "2.5" gives 3, "2.49" gives 2.
  if (!number.fraction.empty() && number.fraction.front() >= '5' && value < MAX) ++value;
  return value;
}

}  // namespace

std::optional<double> read_typed(std::string_view text, std::string_view format, double min, double max) {
  const std::optional<TypedNumber> number = read_number(without_decorations(text, format));
  if (!number) return std::nullopt;
  return std::clamp(to_double(*number), min, max);
}

std::optional<int> read_typed(std::string_view text, std::string_view format, int min, int max) {
  const std::optional<double> value =
      read_typed(text, format, static_cast<double>(min), static_cast<double>(max));
  if (!value) return std::nullopt;
  // lround rounds halves away from zero, so "2.5" gives 3 and "-2.5" gives −3 before any clamping
  // to the int range.
  return static_cast<int>(std::lround(*value));
}

std::optional<std::uint64_t> read_typed(std::string_view text, std::string_view format, std::uint64_t min,
                                        std::uint64_t max) {
  const std::optional<TypedNumber> number = read_number(without_decorations(text, format));
  if (!number) return std::nullopt;
  const std::uint64_t magnitude = to_rounded_u64(*number);
  // Any negative nonzero value gives min; "-0" reads as 0 and is then clamped.
  if (number->negative && magnitude > 0) return min;
  return std::clamp(magnitude, min, max);
}

std::optional<int> read_typed_pitch(std::string_view text) {
  text = trim_white_space(text);
  if (text.empty()) return std::nullopt;
  // Pitch classes of the letters A to G.
  constexpr std::array<int, 7> LETTER_PITCHES = {9, 11, 0, 2, 4, 5, 7};
  const char letter = lower(text.front());
  // Text not starting with a letter A to G is read as a plain note number.
  if (letter < 'a' || letter > 'g') return read_typed(text, "%d", 0, MAX_PITCH);
  int pitch = LETTER_PITCHES[static_cast<std::size_t>(letter - 'a')];
  text.remove_prefix(1);
  if (text.starts_with('#') || text.starts_with(SHARP_SIGN)) {
    ++pitch;
    text.remove_prefix(text.starts_with('#') ? 1 : SHARP_SIGN.size());
  } else if (text.starts_with('b') || text.starts_with(FLAT_SIGN)) {
    --pitch;
    text.remove_prefix(text.starts_with('b') ? 1 : FLAT_SIGN.size());
  }
  // The octave: a whole number, C4 being middle C (60).
  const std::optional<TypedNumber> octave = read_number(text);
  // The octave must be whole digits; the separator check also rejects "C4.", which read_number
  // accepts with an empty fraction.
  if (!octave || !octave->fraction.empty() || octave->whole.empty() ||
      text.find_first_of(".,") != text.npos) {
    return std::nullopt;
  }
  // Capping the octave at 12 keeps the product inside int; the final clamp handles the rest. "C4":
  // 0 + (4 + 1) × 12 = 60; "Cb-1": −1, held to 0.
  const auto magnitude = static_cast<int>(std::min<std::uint64_t>(to_rounded_u64(*octave), SEMITONES));
  pitch += ((octave->negative ? -magnitude : magnitude) + 1) * SEMITONES;
  return std::clamp(pitch, 0, MAX_PITCH);
}

}  // namespace sorto::editor
