#include "sorto/text.hpp"

#include <gtest/gtest.h>

#include "sorto/json_writer.hpp"

namespace sorto {
namespace {

TEST(Fill, ReplacesPlaceholdersInOrder) {
  EXPECT_EQ(fill("A storyboard holds {} blocks.", 32), "A storyboard holds 32 blocks.");
  EXPECT_EQ(fill("A motif can be at most {} bars of {}.", 8, std::string("6/8")),
            "A motif can be at most 8 bars of 6/8.");
  EXPECT_EQ(fill("{} and {}", -3, std::uint64_t{18446744073709551615u}), "-3 and 18446744073709551615");
  EXPECT_EQ(fill("no values {}"), "no values {}");
}

TEST(UnicodeText, TrimCountAndCut) {
  EXPECT_EQ(trim_white_space(" \t\u3000Lead\u00a0line\u2029\n"), "Lead\u00a0line");
  EXPECT_EQ(trim_white_space("\u2003 \u0085"), "");
  EXPECT_EQ(trim_white_space("\u200bX"), "\u200bX");  // zero width space is not white space
  EXPECT_EQ(count_scalars("C\u266f \U0001F3B5"), 4u);
  EXPECT_EQ(first_scalars("\u00e9t\u00e9", 2), "\u00e9t");
  EXPECT_EQ(first_scalars("ab", 5), "ab");
}

TEST(JsonText, StringsAndTempo) {
  std::string out;
  append_json_string(out, std::string("q\"b\\s\b\f\n\r\t\x01\x1f\x7f\u00e9", 15));
  EXPECT_EQ(out, "\"q\\\"b\\\\s\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\u00e9\"");
  EXPECT_EQ(format_tempo(140.0), "140.0");
  EXPECT_EQ(format_tempo(96.4), "96.4");
  EXPECT_EQ(format_tempo(30.000000000000004), "30.000000000000004");
  EXPECT_EQ(format_tempo(1e300), "1e+300");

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

}  // namespace
}  // namespace sorto
