/*
 * Tests for the state envelope and the editor window record: writing them, reading them back, and
 * refusing text that does not fit. `write_state_envelope` takes a revision number and named
 * fields, and emits compact JSON with a version, a `params` object and a `fields` object of
 * strings. `read_state_envelope` turns such text back into an optional holding the fields and an
 * optional revision. `write_editor_state` and `read_editor_state` handle the editor's
 * `{"size":[w,h]}` text that travels inside the `editor` field.
 */
#include "sorto/plugin/state_envelope.hpp"

#include <gtest/gtest.h>

#include <string>

namespace sorto {
namespace {

TEST(StateEnvelope, WritesCompactlyWithFieldsInAscendingOrder) {
  // A default `EditorWindowState` writes as a 1100 by 850 size.
  const std::string editor = write_editor_state(EditorWindowState{});
  EXPECT_EQ(editor, R"({"size":[1100,850]})");
  // The fields are given session first, yet the output lists `editor` first. The session's
  // backslash is escaped twice: once inside its own JSON and once more as a string value.
  const std::string text =
      write_state_envelope(7, {{SESSION_FIELD, R"({"a":"b\c"})"}, {EDITOR_FIELD, editor}});
  EXPECT_EQ(
      text,
      R"({"version":"0.4.0","params":{"session-revision":{"i32":7}},"fields":{"editor":"{\"size\":[1100,850]}",)"
      R"("story-session-v1":"{\"a\":\"b\\c\"}"}})");
}

TEST(StateEnvelope, ReadsBackWhatItWrote) {
  // The tab and the é check that control characters and non-ASCII text survive escaping and
  // reading back.
  const std::string session = "{\"name\":\"tab\there \u00e9\"}";
  const std::string text =
      write_state_envelope(1000000, {{EDITOR_FIELD, "{\"size\":[1,2]}"}, {SESSION_FIELD, session}});
  const auto envelope = read_state_envelope(text);
  ASSERT_TRUE(envelope);
  // 1000000 is the largest revision accepted, as the parameter cases below show.
  EXPECT_EQ(envelope->revision_parameter, 1000000u);
  ASSERT_EQ(envelope->fields.size(), 2u);
  EXPECT_EQ(envelope->fields.at(std::string(SESSION_FIELD)), session);
  EXPECT_EQ(envelope->fields.at(std::string(EDITOR_FIELD)), "{\"size\":[1,2]}");
}

TEST(StateEnvelope, RejectsWhatIsNotAnEnvelope) {
  using namespace std::string_literals;
  // The cases are texts that are not objects, members of the wrong type, a cut-off field string,
  // an invalid UTF-8 byte, text after the object, and embedded NUL bytes.
  const std::string cases[] = {
      "",
      "{",
      "[]",
      "null",
      "\"text\"",
      R"({"version":4})",
      R"({"params":5})",
      R"({"fields":[]})",
      R"({"fields":{"editor":5}})",
      R"({"version":"0.4.0","params":{"session-revision":{"i32":3}},"fields":{"editor":"{\"size\"})",
      "{\"fields\":{\"editor\":\"\xff\"}}",
      R"({"fields":{}} trailing)",
      // The library would take a NUL byte for the end of the text.
      "{\"fields\":{}}\0"s,
      "{\"fields\":{}}\0{\"fields\":[]}"s,
  };
  // On failure the offending text is printed.
  for (const std::string& text : cases) EXPECT_FALSE(read_state_envelope(text)) << text;
}

TEST(StateEnvelope, IgnoresParameterValuesThatDoNotFit) {
  struct Case {
    const char* params;
    std::optional<std::uint32_t> expected;
  };
  // The revision is kept only as an `i32` integer from 0 to 1000000. Any other value, type or key
  // leaves it empty, but the envelope still reads.
  const Case cases[] = {
      {R"({"session-revision":{"i32":0}})", 0u},
      {R"({"session-revision":{"i32":1000000}})", 1000000u},
      {R"({"session-revision":{"i32":1000001}})", std::nullopt},
      {R"({"session-revision":{"i32":-1}})", std::nullopt},
      {R"({"session-revision":{"i32":2.5}})", std::nullopt},
      {R"({"session-revision":{"f32":3.0}})", std::nullopt},
      {R"({"session-revision":3})", std::nullopt},
      {R"({"other":{"bool":true}})", std::nullopt},
  };
  for (const Case& c : cases) {
    // Only `params` is given, so an envelope without `version` or `fields` is accepted.
    const auto envelope = read_state_envelope(std::string(R"({"params":)") + c.params + "}");
    ASSERT_TRUE(envelope) << c.params;
    EXPECT_EQ(envelope->revision_parameter, c.expected) << c.params;
  }
}

// The envelope as written is read on a fast road; any other form is read in full, with the
// library's rules: the last of repeated keys counts, unknown members are passed over.
TEST(StateEnvelope, ReadsOtherFormsInFull) {
  // The last `version` is "x", so the first one's wrong type does not matter, and the second
  // `editor` value wins.
  const auto repeated =
      read_state_envelope(R"({"version":1,"version":"x","fields":{"editor":"a","editor":"b"}})");
  ASSERT_TRUE(repeated);
  EXPECT_EQ(repeated->fields.at(std::string(EDITOR_FIELD)), "b");

  const auto unknown = read_state_envelope(R"({"extra":[1,{"a":2}],"fields":{"editor":"\u0041\n"}})");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->fields.at(std::string(EDITOR_FIELD)), "A\n");

  // `-0` is read as the integer 0.
  const auto negative_zero = read_state_envelope(R"({"params":{"session-revision":{"i32":-0}}})");
  ASSERT_TRUE(negative_zero);
  EXPECT_EQ(negative_zero->revision_parameter, 0u);

  // Here the last `editor` value is a number, so the whole envelope is refused.
  EXPECT_FALSE(read_state_envelope(R"({"fields":{"editor":"a","editor":1}})"));
}

TEST(StateEnvelope, EditorStateNeedsTwoUnsignedSizes) {
  struct Case {
    const char* text;
    std::optional<EditorWindowState> expected;
  };
  // `size` must be exactly two non-negative integers that fit in 32 bits; 4294967296 is 2^32, one
  // past the largest.
  const Case cases[] = {
      {R"({"size":[800,600]})", EditorWindowState{800, 600}},
      {R"({"size":[800,600],"other":true})", EditorWindowState{800, 600}},
      {R"({"size":[800]})", std::nullopt},
      {R"({"size":[800,600,1]})", std::nullopt},
      {R"({"size":[-1,600]})", std::nullopt},
      {R"({"size":[1.5,600]})", std::nullopt},
      {R"({"size":[4294967296,600]})", std::nullopt},
      {R"({"size":"large"})", std::nullopt},
      {R"([800,600])", std::nullopt},
      {"size", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(read_editor_state(c.text), c.expected) << c.text;
  // The explicit length of 19 keeps the trailing NUL inside the text, and such text is refused.
  EXPECT_EQ(read_editor_state(std::string("{\"size\":[800,600]}\0", 19)), std::nullopt);
}

}  // namespace
}  // namespace sorto
