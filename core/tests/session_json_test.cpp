/*
 * Tests reading and writing sessions as JSON. decode_session reads the current form when the
 * document holds the integer version 4, and the legacy form otherwise. load_session adds a size
 * limit before parsing and checks after it, such as ids and the version. encode_session validates
 * and limits size, while write_session_document writes whatever the session holds. Cases cover
 * version detection, block defaults, id checks, the size limit, byte-identical round trips, exact
 * key order, and stored inputs replayed from disk.
 */
#include "sorto/session_json.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace sorto {
namespace {

// Gives "ok" or the error text, so each case's expectation is a single string.
std::string outcome_of_load(std::string_view document) {
  const Result<Current> session = load_session(document);
  return session.ok() ? "ok" : session.error();
}

const char* const REST_BLOCK = R"({"id":1,"motif":0,"role":"Rest","bars":1,"join":"Cut"})";

TEST(SessionDecode, VersionDecidesTheForm) {
  // The document holds only the version, so every other field takes the current form's default.
  const Result<Current> current = decode_session(R"({"version":4})");
  ASSERT_TRUE(current.ok()) << current.error();
  EXPECT_EQ(*current, default_session());

  Current legacy_defaults = default_session();
  // Legacy documents default looping to false, unlike the current form.
  legacy_defaults.looping = false;
  // The current form is recognised by "version" alone, wherever it stands; legacy documents
  // may hold keys the current form would refuse.
  const Result<Current> version_last = decode_session(R"({"next_id":7,"version":4})");
  // With next_id placed before the version, the document still decodes as current, and looping
  // keeps the current default, true.
  ASSERT_TRUE(version_last.ok()) << version_last.error();
  EXPECT_EQ(version_last->next_id, 7u);
  EXPECT_TRUE(version_last->looping);

  // Anything but the integer 4 reads as legacy: a version of 3, 4.0, -4 or "4", no version at all,
  // or a top-level array. The legacy reader also accepts motifs holding a string.
  for (const char* legacy : {"{}", R"({"version":3})", R"({"version":4.0})", R"({"version":-4})",
                             R"({"version":"4"})", "[]", R"({"motifs":"none","version":3})"}) {
    const Result<Current> session = decode_session(legacy);
    ASSERT_TRUE(session.ok()) << legacy << ": " << session.error();
    EXPECT_EQ(*session, legacy_defaults) << legacy;
  }

  // A later version decodes, but load_session refuses it.
  const Result<Current> later = decode_session(R"({"version":5})");
  ASSERT_TRUE(later.ok()) << later.error();
  EXPECT_EQ(later->version, 5u);
  EXPECT_EQ(outcome_of_load(R"({"version":5})"), messages::SESSION_VERSION);
  // A version beyond the unsigned 32-bit range fails with a message giving the value, the range
  // and the path.
  EXPECT_EQ(
      outcome_of_load(R"({"version":18446744073709551616})"),
      "The session file could not be read: the value 18446744073709551616 is out of range 0 to 4294967295 "
      "at version.");
}

TEST(SessionDecode, RestBlockTakesItsDefaults) {
  // Fields left out of the block (take, options, choice, kept) become zero, empty or false.
  const std::string document = std::string(R"({"version":4,"blocks":[)") + REST_BLOCK + R"(],"next_id":2})";
  const Result<Current> session = load_session(document);
  ASSERT_TRUE(session.ok()) << session.error();
  ASSERT_EQ(session->blocks.size(), 1u);
  const Block& block = session->blocks[0];
  EXPECT_EQ(block.role, Role::Rest);
  EXPECT_EQ(block.take, 0u);
  EXPECT_TRUE(block.options.empty());
  EXPECT_EQ(block.choice, 0u);
  EXPECT_FALSE(block.kept);
}

TEST(SessionDecode, LoadChecksTheIds) {
  const std::string motif = R"({"id":1,"name":"m","phrase":{"notes":[[0,960,60,90,false]],"length":3840}})";
  struct Case {
    const char* name;
    std::string document;
    std::string expected;
  };
  // Ids must be below next_id and must not repeat across motifs and blocks. A block at next_id 1,
  // a block reusing motif id 1, and a motif at next_id 1 are all refused. A choice of 7 with no
  // options, and a motif 9 that no motif holds, still load.
  const Case cases[] = {
      {"block id at next_id", std::string(R"({"version":4,"blocks":[)") + REST_BLOCK + R"(],"next_id":1})",
       std::string(messages::INVALID_BLOCK)},
      {"block shares the motif's id",
       R"({"version":4,"motifs":[)" + motif + R"(],"blocks":[)" + REST_BLOCK + R"(],"next_id":3})",
       std::string(messages::INVALID_BLOCK)},
      {"motif id at next_id", R"({"version":4,"motifs":[)" + motif + R"(],"next_id":1})",
       std::string(messages::INVALID_MOTIF)},
      {"choice past the missing options is corrected later",
       R"({"version":4,"blocks":[{"id":1,"motif":9,"role":"Rest","bars":1,"join":"Cut","choice":7}],"next_id":2})",
       "ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome_of_load(c.document), c.expected) << c.name;
}

TEST(SessionDecode, SizeLimitComesBeforeParsing) {
  // A document one byte over the limit is refused with the size message even though it is not
  // JSON, which shows the check runs before parsing.
  EXPECT_EQ(outcome_of_load(std::string(MAX_SESSION_BYTES + 1, 'x')), messages::SESSION_TOO_LARGE);

  std::string padded = R"({"version":4})";
  // Trailing spaces up to exactly the limit leave a valid document loadable.
  padded.resize(MAX_SESSION_BYTES, ' ');
  EXPECT_EQ(outcome_of_load(padded), "ok");
  // Decoding alone has no size limit: the host state is read with it.
  padded += ' ';
  EXPECT_TRUE(decode_session(padded).ok());
}

// Sets many fields away from the demo defaults: the largest 64-bit seed, a fractional tempo, a
// voice name with an accented letter plus quotes and a newline to exercise escaping, and a
// three-point controller curve. blocks.at(1) and blocks.at(2) throw unless the demo holds at least
// three blocks.
Current showcase_session() {
  Current session = demo_session();
  session.settings.root = 9;
  session.settings.scale = Scale::HarmonicMinor;
  session.settings.seed = 18446744073709551615u;
  session.harmony = default_progression(9, Scale::HarmonicMinor, session.settings.meter);
  session.tempo = 97.3;
  session.follow_host = true;
  session.audition = Audition::Midi;
  session.looping = false;
  PerformanceSettings& performance = session.performance;
  performance.mode = RoleMode::CallResponse;
  performance.compensated_export = true;
  performance.voices[1].name = "R\u00e9ponse \"b\"\n";
  performance.voices[1].channel = 9;
  performance.voices[1].transpose = -24;
  performance.voices[1].gate = 200;
  performance.voices[1].attack_ms = 500;
  performance.voices[1].release_ms = 2000;
  performance.voices[1].controller = ControllerCurve{true, 74, 64, {{0, 10}, {500, 127}, {1000, 0}}};
  session.blocks.at(1).kept = true;
  session.blocks.at(2).take = 3;
  session.blocks.at(2).choice = 1;
  return session;
}

TEST(SessionEncode, RoundTripIsByteIdentical) {
  // Encode, load, then encode again: the loaded session must equal the original, and the second
  // text must match the first byte for byte.
  for (const Current& session : {demo_session(), showcase_session()}) {
    ASSERT_TRUE(validate_session(session).ok()) << validate_session(session).error();
    const Result<std::string> first = encode_session(session);
    ASSERT_TRUE(first.ok()) << first.error();
    const Result<Current> loaded = load_session(*first);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(*loaded, session);
    const Result<std::string> second = encode_session(*loaded);
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_EQ(*second, *first);
  }
}

TEST(SessionEncode, WritesCompactDocumentInKeyOrder) {
  // Both voices end in the same default fields, so the expected text reuses this tail.
  const std::string voice_tail =
      R"("transpose":0,"gate":100,"velocity":100,"attack_ms":0,"release_ms":0,"controller":{"enabled":false,)"
      R"("cc":1,"rest":0,"points":[{"position":0,"value":0},{"position":1000,"value":127}]}})";
  // The expected text has no whitespace, keys in a fixed order, and the tempo written with a
  // decimal point as 140.0.
  const std::string expected =
      R"({"version":4,"settings":{"root":0,"scale":"Minor","meter":{"beats":4,"unit":4},"variation":55,)"
      R"("preserve_rhythm":false,"preserve_contour":true,"ending":"Resolve","low":48,"high":84,"seed":42},)"
      R"("motifs":[],"blocks":[],"tempo":140.0,"follow_host":false,"harmony":{"length":0,"spans":[]},)"
      R"("audition":"Internal","looping":true,"performance":{"mode":"Solo","voices":[{"name":"Primary","channel":0,)" +
      voice_tail + R"(,{"name":"Answer","channel":1,)" + voice_tail +
      R"(],"compensated_export":false},"next_id":1})";
  const Result<std::string> written = encode_session(default_session());
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(*written, expected);

  Current session = demo_session();
  session.blocks[0].role = Role::Departure;
  session.blocks[0].join = Join::Approach;
  session.blocks[0].options.at(0).strategy = Strategy::HarmonicReturn;
  // write_session_document is used here without validation. The block's keys appear in the order
  // id, motif, role, bars, join, take, options, and each option begins with strategy and then
  // explanation.
  const std::string block = write_session_document(session);
  EXPECT_NE(block.find(R"({"id":2,"motif":1,"role":"Departure","bars":2,"join":"Approach","take":0,)"
                       R"("options":[{"strategy":"HarmonicReturn","explanation":)"),
            std::string::npos);
}

TEST(SessionEncode, ValidatesAndLimitsTheSize) {
  Current slow = demo_session();
  slow.tempo = 20.0;
  // A tempo of 20 fails validation, so encoding is refused with SESSION_TEMPO.
  const Result<std::string> refused = encode_session(slow);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), messages::SESSION_TEMPO);
  // The host state is written whatever the session holds.
  EXPECT_NE(write_session_document(slow).find(R"("tempo":20.0)"), std::string::npos);

  Current huge = demo_session();
  // An explanation of MAX_SESSION_BYTES characters passes validation but makes the encoded text
  // larger than the limit.
  huge.blocks.at(0).options.at(0).explanation.assign(MAX_SESSION_BYTES, 'a');
  ASSERT_TRUE(validate_session(huge).ok());
  const Result<std::string> too_large = encode_session(huge);
  ASSERT_FALSE(too_large.ok());
  EXPECT_EQ(too_large.error(), messages::SESSION_TOO_LARGE);
}

// Inputs that once broke the reader; each must give a value or a message, the same twice.
TEST(SessionRegression, StoredInputsLoadWithoutCrashing) {
  // Each regular file in the session folder under SORTO_TEST_DATA is one stored input.
  const std::filesystem::path folder = std::filesystem::path(SORTO_TEST_DATA) / "session";
  ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
  std::size_t replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Two loads of the same bytes must agree on success and on the value or message, and any
    // failure must carry a non-empty message.
    const Result<Current> first = load_session(bytes);
    const Result<Current> second = load_session(bytes);
    ASSERT_EQ(first.ok(), second.ok()) << entry.path();
    if (first.ok()) {
      EXPECT_EQ(*first, *second) << entry.path();
    } else {
      EXPECT_EQ(first.error(), second.error()) << entry.path();
      EXPECT_FALSE(first.error().empty()) << entry.path();
    }
    ++replayed;
  }
  // At least one file has to be replayed, so an empty or moved folder fails the test.
  EXPECT_GT(replayed, 0u);
}

}  // namespace
}  // namespace sorto
