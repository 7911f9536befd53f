/*
 * Checks the text readers behind typed values: read_typed parses text against a printf-style
 * format and holds the result inside a range, for ints, doubles and 64-bit seeds. read_typed_pitch
 * reads note names or plain numbers. Each table pairs an input with the expected value, or with
 * nullopt where the text is no value.
 */
#include "editor/logic/typed_values.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace sorto::editor {
namespace {

TEST(TypedValues, NumbersWithTheirWordsAreHeldInTheirRange) {
  struct Case {
    std::string_view text;
    std::string_view format;
    std::optional<int> value;
  };
  // With range 0 to 119, out-of-range numbers, even ones too long for any integer, are held at the
  // nearest end. "2.5" rounds to 3. The format's word may follow in any case, as "4 BARS" for "%d
  // bars". Exponents and two numbers are rejected.
  const Case cases[] = {
      {"64", "%d", 64},
      {" 64 ", "%d", 64},
      {"-5", "%d", 0},
      {"500", "%d", 119},
      {"+7", "%d", 7},
      {"2.5", "%d", 3},  // whole-number fields round
      {"2,4", "%d", 2},
      {"50%", "%d%%", 50},
      {"100 ms", "%d ms", 100},
      {"4 BARS", "%d bars", 4},
      {"99999999999999999999999", "%d", 119},
      {"abc", "%d", std::nullopt},
      {"", "%d", std::nullopt},
      {"-", "%d", std::nullopt},
      {"1e3", "%d", std::nullopt},
      {"5 5", "%d", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(read_typed(c.text, c.format, 0, 119), c.value);
  }
  EXPECT_EQ(read_typed("140.25 BPM", "%.1f BPM", 30.0, 300.0), 140.25);
  EXPECT_EQ(read_typed("1000", "%.1f BPM", 30.0, 300.0), 300.0);
  EXPECT_EQ(read_typed("fast", "%.1f BPM", 30.0, 300.0), std::nullopt);
}

TEST(TypedValues, SeedsAreReadExactlyAndNeverWrap) {
  constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::string_view text;
    std::optional<std::uint64_t> value;
  };
  // Seeds are read exactly as 64-bit integers: 2^53 + 1 survives, and anything past the maximum is
  // held at it. "41.5" rounds up to 42.
  const Case cases[] = {
      {"-5", 0},
      {"-0", 0},
      {"9007199254740993", 9007199254740993u},  // no double holds it
      {"18446744073709551615", MAX},
      {"18446744073709551616", MAX},
      {"99999999999999999999999", MAX},
      {"Seed 7", 7},
      {"41.5", 42},
      {"x", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(read_typed(c.text, "Seed %llu", std::uint64_t{0}, MAX), c.value);
  }
}

TEST(TypedValues, PitchesAreNoteNamesOrNumbers) {
  struct Case {
    std::string_view text;
    std::optional<int> pitch;
  };
  // C4 is 60, and the octave number starts at -1 for 0. Sharps and flats come as symbols or as "#"
  // and "b", letters in any case. Results past 0 to 127 are held inside that range, as G#9 and C10
  // give 127.
  const Case cases[] = {
      {"C4", 60},
      {"E5", 76},
      {"e5", 76},
      {"C\u266F4", 61},
      {"C#4", 61},
      {"B\u266D3", 58},
      {"Bb3", 58},
      {"bb3", 58},
      {"b3", 59},
      {"C-1", 0},
      {"G9", 127},
      {"G#9", 127},
      {"C10", 127},
      {"Cb-1", 0},
      {"64", 64},
      {"200", 127},
      {"-5", 0},
      {"H4", std::nullopt},
      {"E", std::nullopt},
      {"E5.5", std::nullopt},
      {"E5.", std::nullopt},
      {"abc", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(read_typed_pitch(c.text), c.pitch);
  }
}

}  // namespace
}  // namespace sorto::editor
