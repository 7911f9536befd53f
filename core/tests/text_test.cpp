/*
 * Tests the text helpers: fill substitutes values into {} placeholders, the white space and scalar
 * helpers work on Unicode code points, and the JSON helpers escape strings and render tempos. The
 * tempo tests check where format_tempo switches between plain and exponent notation, and that each
 * text parses back to the same double.
 */
#include "sorto/text.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "sorto/json_writer.hpp"

namespace sorto {
namespace {

TEST(Fill, ReplacesPlaceholdersInOrder) {
  EXPECT_EQ(fill("A storyboard holds {} blocks.", 32), "A storyboard holds 32 blocks.");
  EXPECT_EQ(fill("A motif can be at most {} bars of {}.", 8, std::string("6/8")),
            "A motif can be at most 8 bars of 6/8.");
  EXPECT_EQ(fill("{} and {}", -3, std::uint64_t{18446744073709551615u}), "-3 and 18446744073709551615");
  // With no values to substitute, the placeholder is left as written.
  EXPECT_EQ(fill("no values {}"), "no values {}");
}

TEST(UnicodeText, TrimCountAndCut) {
  EXPECT_EQ(trim_white_space(" \t\u3000Lead\u00a0line\u2029\n"), "Lead\u00a0line");
  EXPECT_EQ(trim_white_space("\u2003 \u0085"), "");
  // Only the control bytes below 0x20 get escapes; 0x7f and the two bytes of é pass through
  // unchanged.
  EXPECT_EQ(trim_white_space("\u200bX"), "\u200bX");  // zero width space is not white space
  EXPECT_EQ(count_scalars("C\u266f \U0001F3B5"), 4u);
  EXPECT_EQ(first_scalars("\u00e9t\u00e9", 2), "\u00e9t");
  EXPECT_EQ(first_scalars("ab", 5), "ab");
}

TEST(JsonText, StringsAndTempo) {
  std::string out;
  // The explicit length of 15 covers all bytes, including the two-byte é.
  append_json_string(out, std::string("q\"b\\s\b\f\n\r\t\x01\x1f\x7f\u00e9", 15));
  EXPECT_EQ(out, "\"q\\\"b\\\\s\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\u00e9\"");
  EXPECT_EQ(format_tempo(140.0), "140.0");

  JsonWriter writer;
  writer.begin_object();
  writer.key("a");
  writer.begin_array();
  writer.value(1);
  writer.value(false);
  writer.null();
  writer.end_array();
  writer.key("b");
  writer.tempo(120);
  writer.end_object();
  EXPECT_EQ(writer.text(), "{\"a\":[1,false,null],\"b\":120.0}");
}

TEST(JsonText, TempoIsPlainFromExponentMinusFourToFifteen) {
  struct Case {
    double number;
    const char* text;
  };
  // Plain decimals are expected for decimal exponents from -4 to 15; outside that range the
  // shortest exponent form appears, so 9.999999999999999e-05, just under 0.0001, is not written
  // plain.
  const Case cases[] = {
      {140.0, "140.0"},
      {96.4, "96.4"},
      {30.000000000000004, "30.000000000000004"},
      {60000000.0, "60000000.0"},
      {3.5762786865234375, "3.5762786865234375"},
      {0.0001, "0.0001"},
      {0.00012345, "0.00012345"},
      {9.999999999999999e-05, "9.999999999999999e-05"},
      {1.5e-05, "1.5e-05"},
      {1e15, "1000000000000000.0"},
      {1234567890123456.8, "1234567890123456.8"},
      {1e16, "1e+16"},
      {1e300, "1e+300"},
      {5e-324, "5e-324"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {-2.5, "-2.5"},
      {-6e7, "-60000000.0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_tempo(c.number), c.text) << c.text;
    // Parsing the text back with strtod shows that no digit needed to recover the exact double was
    // dropped.
    EXPECT_EQ(std::strtod(format_tempo(c.number).c_str(), nullptr), c.number) << c.text;
  }
}

// Session documents hold tempos of 30 to 300: their text is the shortest plain decimal.
TEST(JsonText, SessionTemposKeepTheirShortestPlainForm) {
  // The fixed seed 7 keeps the 20000 draws the same on every run.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> tempo(30.0, 300.0);
  for (int i = 0; i < 20000; ++i) {
    // Odd rounds round to two decimals, such as 96.43; even rounds keep full precision.
    const double number = i % 2 == 0 ? tempo(random) : std::round(tempo(random) * 100) / 100;
    char buffer[40];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed).ptr;
    std::string plain(buffer, end);
    // Fixed-format to_chars writes a whole number such as 140 without a point, so ".0" is appended
    // to match format_tempo.
    if (plain.find('.') == std::string::npos) plain += ".0";
    ASSERT_EQ(format_tempo(number), plain);
  }
}

}  // namespace
}  // namespace sorto
