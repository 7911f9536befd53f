/*
 * Checks that decode_session turns malformed or mistyped session JSON into one exact message: the
 * shared UNREADABLE prefix, a cause, and a place. For a wrong value the place is a path of keys
 * and indices into the document. For broken text it is a line and column. Most tests are tables of
 * Case rows that expect_outcomes runs through outcome, which turns each decode result into "ok" or
 * its error text. with_note and with_performance build otherwise valid documents, so the one field
 * under test is what fails.
 */
#include <gtest/gtest.h>

#include <string>

#include "sorto/session_json.hpp"

namespace sorto {
namespace {

// Every expected failure message is this prefix followed by the cause and place, so the tables
// append to it rather than repeat it.
const std::string UNREADABLE = "The session file could not be read: ";

// Turns success and failure into one string, so a single EXPECT_EQ compares either outcome, and a
// mismatch prints the actual error text.
std::string outcome(std::string_view document) {
  const Result<Current> session = decode_session(document);
  return session.ok() ? "ok" : session.error();
}

// A current document whose only motif holds one note written as `note`.
std::string with_note(const std::string& note) {
  // The note is spliced into the notes array of motif 1, whose length is 3840 and whose next_id of
  // 2 lies above its id. Any failure therefore comes from the note itself.
  return R"({"version":4,"motifs":[{"id":1,"name":"m","phrase":{"notes":[)" + note +
         R"(],"length":3840}}],"next_id":2})";
}

// Performance is the only key after the version, so any failure in these documents comes from the
// performance value.
std::string with_performance(const std::string& performance) {
  return R"({"version":4,"performance":)" + performance + "}";
}

// One voice profile in array form, used as a second voice. The performance tests need exactly two
// voices to get past the voice count.
const std::string VOICE = R"(["P",1,0,100,100,0,0,[false,1,0,[[0,0],[1000,127]]]])";

struct Case {
  const char* name;
  std::string document;
  // Compared whole, so any change to message wording or place formatting must be made here too.
  std::string expected;  // "ok" or the whole message
};

void expect_outcomes(const std::vector<Case>& cases) {
  // Runs every row, not stopping at the first mismatch, and prints the row's name with each
  // failure.
  for (const Case& c : cases) EXPECT_EQ(outcome(c.document), c.expected) << c.name;
}

// Repeats are rejected at any depth, even inside values the reader otherwise ignores ("extra"),
// and even in a document without a version. The place names the object that holds the repeat. A
// key that is not an identifier is shown as ["a b"]. Uniqueness is per object, so the same key in
// sibling objects is fine.
TEST(SessionReading, DuplicateKeysAnywhere) {
  expect_outcomes({
      {"known key at the top", R"({"version":4,"tempo":120,"tempo":130})",
       UNREADABLE + R"(the key "tempo" appears twice at the top level.)"},
      {"unknown key deep inside an ignored value", R"({"version":4,"extra":{"a":1,"b":[{"a":1,"a":2}]}})",
       UNREADABLE + R"(the key "a" appears twice at extra.b[0].)"},
      {"key that is no identifier", R"({"version":4,"a b":{"k":1,"k":2}})",
       UNREADABLE + R"(the key "k" appears twice at ["a b"].)"},
      {"legacy document", R"({"looping":true,"looping":true})",
       UNREADABLE + R"(the key "looping" appears twice at the top level.)"},
      {"same key in sibling objects is fine", R"({"version":4,"x":{"a":1},"y":{"a":1}})", "ok"},
  });
}

// A repeat found late in a large object is still reported: the 500 keys k0..k499 are followed by a
// second "k250".
TEST(SessionReading, LargeObjectWithOneRepeatedKey) {
  std::string members;
  for (int i = 0; i < 500; ++i) members += "\"k" + std::to_string(i) + "\":0,";
  EXPECT_EQ(outcome(R"({"version":4,"x":{)" + members + R"("k250":1}})"),
            UNREADABLE + R"(the key "k250" appears twice at x.)");
  // Dropping the trailing comma closes the 500 distinct keys into a valid object, which must
  // decode.
  members.pop_back();
  EXPECT_EQ(outcome(R"({"version":4,"x":{)" + members + "}}"), "ok");
}

// Each mismatch names the expected kind and the path. An integer field accepts only plain integer
// text, so 60.0 and 1e2 fail even though their values are whole. A record accepts an object or an
// array, and null is no record.
TEST(SessionReading, ValuesOfTheWrongKind) {
  expect_outcomes({
      {"number for a flag", R"({"version":4,"looping":1})",
       UNREADABLE + "expected true or false at looping."},
      {"null for an integer", R"({"version":4,"next_id":null})",
       UNREADABLE + "expected an integer at next_id."},
      {"null for a record", R"({"version":4,"settings":null})",
       UNREADABLE + "expected an object or an array at settings."},
      {"number for a record", R"({"version":4,"settings":5})",
       UNREADABLE + "expected an object or an array at settings."},
      {"fraction for an integer",
       with_note(R"({"start":0,"duration":960,"pitch":60.0,"velocity":90,"locked":false})"),
       UNREADABLE + "expected an integer at motifs[0].phrase.notes[0].pitch."},
      {"exponent for an integer",
       with_note(R"({"start":0,"duration":960,"pitch":1e2,"velocity":90,"locked":false})"),
       UNREADABLE + "expected an integer at motifs[0].phrase.notes[0].pitch."},
      {"string for a list", R"({"version":4,"motifs":"none"})", UNREADABLE + "expected an array at motifs."},
      {"string for the tempo", R"({"version":4,"tempo":"fast"})", UNREADABLE + "expected a number at tempo."},
      {"number for a name", R"({"version":4,"motifs":[{"id":1,"name":7,"phrase":[[],3840]}],"next_id":2})",
       UNREADABLE + "expected a string at motifs[0].name."},
      {"a top level that is no record", R"("hello")",
       UNREADABLE + "expected an object or an array at the top level."},
  });
}

// Range messages give the value, the bounds of the field's type and the path, so each case pins
// one width. The limits are 0–255, 0–65535, 32 and 64 bits unsigned, and -128 to 127. The exact
// 64-bit maximum is accepted. In array form the performance path counts positions:
// performance[1][0][2] is the third field of the first voice in the voices list.
TEST(SessionReading, IntegersOutsideTheirField) {
  expect_outcomes({
      {"pitch above 8 bits",
       with_note(R"({"start":0,"duration":960,"pitch":300,"velocity":90,"locked":false})"),
       UNREADABLE + "the value 300 is out of range 0 to 255 at motifs[0].phrase.notes[0].pitch."},
      {"negative for an unsigned field", R"({"version":4,"settings":{"root":-1}})",
       UNREADABLE + "the value -1 is out of range 0 to 255 at settings.root."},
      {"largest seed", R"({"version":4,"settings":{"seed":18446744073709551615}})", "ok"},
      {"seed past 64 bits", R"({"version":4,"settings":{"seed":18446744073709551616}})",
       UNREADABLE +
           "the value 18446744073709551616 is out of range 0 to 18446744073709551615 at settings.seed."},
      {"version past 32 bits", R"({"version":4294967296})",
       UNREADABLE + "the value 4294967296 is out of range 0 to 4294967295 at version."},
      {"signed field below its range",
       with_performance(R"(["Solo",[["P",0,-129,100,100,0,0,[false,1,0,[[0,0],[1000,127]]]],)" + VOICE +
                        "],false]"),
       UNREADABLE + "the value -129 is out of range -128 to 127 at performance[1][0][2]."},
      {"signed field at its range",
       with_performance(R"(["Solo",[["P",0,-128,100,100,0,0,[false,1,0,[[0,0],[1000,127]]]],)" + VOICE +
                        "],false]"),
       "ok"},
      {"16-bit field", R"({"version":4,"harmony":{"length":3840,"spans":[[0,3840,65536,48]]}})",
       UNREADABLE + "the value 65536 is out of range 0 to 65535 at harmony.spans[0][2]."},
  });
}

// An enumeration is written either as its exact, case-sensitive name string or as an object with
// exactly one key, the name, whose value is null. Any other value kind fails with "expected a
// string".
TEST(SessionReading, EnumerationForms) {
  expect_outcomes({
      {"unknown name", R"({"version":4,"audition":"Foo"})",
       UNREADABLE + R"(unknown name "Foo" at audition.)"},
      {"names are case sensitive", R"({"version":4,"audition":"midi"})",
       UNREADABLE + R"(unknown name "midi" at audition.)"},
      {"object with a value", R"({"version":4,"audition":{"Midi":1}})",
       UNREADABLE + "expected null at audition.Midi."},
      {"object with two names", R"({"version":4,"audition":{"Midi":null,"Internal":null}})",
       UNREADABLE + "expected an object with exactly one key at audition."},
      {"number", R"({"version":4,"audition":1})", UNREADABLE + "expected a string at audition."},
  });
  // Both accepted forms must decode to the same enumerators that a string name would give.
  const Result<Current> session =
      decode_session(R"({"version":4,"audition":{"Midi":null},"settings":{"scale":"Dorian"}})");
  ASSERT_TRUE(session.ok()) << session.error();
  EXPECT_EQ(session->audition, Audition::Midi);
  EXPECT_EQ(session->settings.scale, Scale::Dorian);
}

// A record may be an object of named keys or an array of its fields in order. An array shorter
// than the fields takes defaults for the missing tail, but a required field missing from it is
// still reported by its key name. A longer array is rejected, and inside an array a wrong field is
// named by its index. Performance fields have no defaults, and voices must hold exactly two
// profiles.
TEST(SessionReading, RequiredKeysAndArrayForms) {
  expect_outcomes({
      {"block without a role",
       R"({"version":4,"blocks":[{"id":1,"motif":0,"bars":1,"join":"Cut"}],"next_id":2})",
       UNREADABLE + R"("role" is missing at blocks[0].)"},
      {"note without locked", with_note(R"({"start":0,"duration":960,"pitch":60,"velocity":90})"),
       UNREADABLE + R"("locked" is missing at motifs[0].phrase.notes[0].)"},
      {"short array takes the defaults", with_note("[0,960,60,90,false]"), "ok"},
      {"short array misses a required field", with_note("[0,960]"),
       UNREADABLE + R"("pitch" is missing at motifs[0].phrase.notes[0].)"},
      {"long array", with_note("[0,960,60,90,false,false,false,true]"),
       UNREADABLE + "an array of 8 values is longer than the 7 fields at motifs[0].phrase.notes[0]."},
      {"array fields are named by index", with_note(R"([0,"x",60,90,false])"),
       UNREADABLE + "expected an integer at motifs[0].phrase.notes[0][1]."},
      {"performance fields have no defaults",
       with_performance(R"({"mode":"Solo","voices":[)" + VOICE + "," + VOICE + "]}"),
       UNREADABLE + R"("compensated_export" is missing at performance.)"},
      {"one voice profile",
       with_performance(R"({"mode":"Solo","voices":[)" + VOICE + R"(],"compensated_export":false})"),
       UNREADABLE + "expected an array of exactly 2 values, found 1 at performance.voices."},
      {"unknown keys are ignored",
       with_note(R"({"start":0,"duration":960,"pitch":60,"velocity":90,"locked":false,"x":[{}]})"), "ok"},
  });

  // Six values set the sixth field, so the expected Note has true there and only the seventh field
  // takes its default of false.
  const Result<Current> session = decode_session(with_note("[0,960,61,90,true,true]"));
  ASSERT_TRUE(session.ok()) << session.error();
  EXPECT_EQ(session->motifs.at(0).phrase.notes.at(0), (Note{0, 960, 61, 90, true, true, false}));
}

// Columns are 1-based and count characters, not bytes. In {"x":"éé",] each two-byte é counts once,
// which puts ']' at column 11. End of input is placed one past the last character: 13 characters
// give column 14. Broken text and repeated keys win over an earlier wrong value, so syntax and
// repeats are checked before meaning. After the value only white space is allowed. A NUL byte
// anywhere outside a string is reported as byte 0x00, and one inside a string as an unescaped
// control character.
TEST(SessionReading, SyntaxErrorsGiveLineAndColumn) {
  expect_outcomes({
      {"cut short", R"({"version":4,)",
       UNREADABLE + "invalid JSON (unexpected end of input) at line 1, column 14."},
      {"empty", "", UNREADABLE + "invalid JSON (unexpected end of input) at line 1, column 1."},
      {"second line", "{\n  \"version\": 4 x}",
       UNREADABLE + "invalid JSON (unexpected 'x') at line 2, column 16."},
      {"something after the value", R"({"version":4} x)",
       UNREADABLE + "invalid JSON (unexpected 'x') at line 1, column 15."},
      {"a second value", R"({"version":4}{})",
       UNREADABLE + "invalid JSON (unexpected '{') at line 1, column 14."},
      {"broken text outweighs an earlier wrong value", R"({"version":4,"looping":1,"x":tru})",
       UNREADABLE + "invalid JSON (unexpected '}') at line 1, column 33."},
      {"a repeat outweighs an earlier wrong value", R"({"version":4,"looping":1,"x":{"a":1,"a":1}})",
       UNREADABLE + R"(the key "a" appears twice at x.)"},
      {"white space after the value", "{\"version\":4} \r\n\t", "ok"},
      {"NUL byte after the value", std::string("{\"version\":4}\0garbage", 21),
       UNREADABLE + "invalid JSON (unexpected byte 0x00) at line 1, column 14."},
      {"NUL byte before a second document", std::string("{\"version\":4}\0{\"version\":5}", 27),
       UNREADABLE + "invalid JSON (unexpected byte 0x00) at line 1, column 14."},
      {"NUL byte after white space, legacy document", std::string("{} \n\0", 5),
       UNREADABLE + "invalid JSON (unexpected byte 0x00) at line 2, column 1."},
      {"lone NUL byte", std::string(1, '\0'),
       UNREADABLE + "invalid JSON (unexpected byte 0x00) at line 1, column 1."},
      {"NUL byte inside the value", std::string("{\"version\":4,\0}", 15),
       UNREADABLE + "invalid JSON (unexpected byte 0x00) at line 1, column 14."},
      {"NUL byte in a string", std::string("{\"version\":4,\"x\":\"\0\"}", 21),
       UNREADABLE + "a control character in a string that is not escaped at line 1, column 19."},
      {"invalid UTF-8", "{\"version\":4,\"x\":\"\xFF\"}",
       UNREADABLE + "invalid UTF-8 in a string at line 1, column 19."},
      {"raw line break in a string", "{\"version\":4,\"x\":\"a\nb\"}",
       UNREADABLE + "a control character in a string that is not escaped at line 1, column 20."},
      {"lone surrogate", R"({"version":4,"x":"\ud800"})",
       UNREADABLE + "an invalid \\u escape in a string at line 1, column 25."},
      {"byte order mark", "\xEF\xBB\xBF{\"version\":4}",
       UNREADABLE + "invalid JSON (unexpected byte order mark) at line 1, column 1."},
      {"number beyond any double", R"({"version":4,"tempo":1e999})",
       UNREADABLE + "the number 1e999 is too large at line 1, column 22."},
      {"comment", "{\"version\":4 /* no */}",
       UNREADABLE + "invalid JSON (unexpected '/') at line 1, column 14."},
      {"columns count characters", "{\"x\":\"\u00e9\u00e9\",]",
       UNREADABLE + "invalid JSON (unexpected ']') at line 1, column 11."},
  });
}

// Well-formed documents take a fast road; a mistake met there is read again by the full parser,
// so the message and its place must not depend on where in a string or number it lies.
TEST(SessionReading, MistakesAfterEscapesAndInNumbers) {
  // Places still point at the offending character after escapes. In "a\"b\x01c" the opening quote
  // is column 18, and a, \, " and b take 19 to 22, so the control byte is column 23. Integer range
  // checks give the same messages as in the other tests.
  expect_outcomes({
      {"control character after an escape",
       "{\"version\":4,\"x\":\"a\\\"b\x01"
       "c\"}",
       UNREADABLE + "a control character in a string that is not escaped at line 1, column 23."},
      {"invalid UTF-8 after an escape", "{\"version\":4,\"x\":\"a\\nb\xC3(\"}",
       UNREADABLE + "invalid UTF-8 in a string at line 1, column 24."},
      {"encoded surrogate after an escape", "{\"version\":4,\"x\":\"ab\\\"\xED\xA0\x80\"}",
       UNREADABLE + "invalid UTF-8 in a string at line 1, column 24."},
      {"overlong encoding", "{\"version\":4,\"x\":\"\xC0\x80\"}",
       UNREADABLE + "invalid UTF-8 in a string at line 1, column 19."},
      {"invalid escape after a valid one", R"({"version":4,"x":"a\tb\x"})",
       UNREADABLE + "an invalid escape in a string at line 1, column 24."},
      {"input ends inside an escape", R"({"version":4,"x":"a\)",
       UNREADABLE + "invalid JSON (unexpected end of input) at line 1, column 21."},
      {"integer beyond 64 bits", R"({"version":4,"settings":{"seed":18446744073709551616}})",
       UNREADABLE +
           "the value 18446744073709551616 is out of range 0 to 18446744073709551615 at settings.seed."},
      {"negative integer", R"({"version":4,"settings":{"low":-1}})",
       UNREADABLE + "the value -1 is out of range 0 to 255 at settings.low."},
  });
}

TEST(SessionReading, EscapedAndPlainTextReadAlike) {
  const std::string motif =
      R"(,"phrase":{"notes":[{"start":0,"duration":960,"pitch":60,"velocity":90,"locked":false}],)"
      R"("length":3840}}],"next_id":2})";
  const Result<Current> escaped =
      decode_session(R"({"version":4,"motifs":[{"id":1,"name":"\u00e9t\u00e9\/\"")" + motif);
  const Result<Current> plain =
      decode_session("{\"version\":4,\"motifs\":[{\"id\":1,\"name\":\"\u00e9t\u00e9/\\\"\"" + motif);
  ASSERT_TRUE(escaped.ok()) << escaped.error();
  ASSERT_TRUE(plain.ok()) << plain.error();
  EXPECT_EQ(escaped->motifs.front().name, "\u00e9t\u00e9/\"");
  EXPECT_EQ(plain->motifs.front().name, escaped->motifs.front().name);

  // A number too small for a double is read as 0 rather than rejected, unlike 1e999, which is an
  // error.
  const Result<Current> tiny = decode_session(R"({"version":4,"tempo":1e-400})");
  ASSERT_TRUE(tiny.ok()) << tiny.error();
  EXPECT_EQ(tiny->tempo, 0.0);
}

// The depth limit is 128 levels. In the message the long path is shortened with an ellipsis, which
// keeps its first five and last six steps.
TEST(SessionReading, NestingIsBounded) {
  const std::string deep = R"({"version":4,"x":)" + std::string(200, '[') + std::string(200, ']') + "}";
  EXPECT_EQ(outcome(deep), UNREADABLE +
                               "the values are nested more than 128 levels deep at "
                               "x[0][0][0][0][0]\u2026[0][0][0][0][0][0].");

  // A million unclosed brackets must still give the depth message rather than the end-of-input
  // error. The depth check fires while reading, before the missing closers are found.
  const std::string hostile(1'000'000, '[');
  EXPECT_NE(outcome(hostile).find("nested more than 128 levels deep"), std::string::npos);

  // 100 levels inside the top-level object stay under the limit.
  const std::string fine = R"({"version":4,"x":)" + std::string(100, '[') + std::string(100, ']') + "}";
  EXPECT_EQ(outcome(fine), "ok");
}

// Tempo takes any JSON number form, including fractions, exponents and negative zero, and keeps
// its value as a double.
TEST(SessionReading, TempoTakesAnyNumber) {
  struct TempoCase {
    const char* literal;
    double tempo;
  };
  const TempoCase cases[] = {{"120", 120.0}, {"97.25", 97.25}, {"1.2e2", 120.0}, {"-0.0", -0.0}};
  for (const TempoCase& c : cases) {
    const Result<Current> session = decode_session(std::string(R"({"version":4,"tempo":)") + c.literal + "}");
    ASSERT_TRUE(session.ok()) << c.literal << ": " << session.error();
    EXPECT_EQ(session->tempo, c.tempo) << c.literal;
  }
}

}  // namespace
}  // namespace sorto
