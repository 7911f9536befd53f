/*
 * Tests how sessions stored without the current version are read as legacy and migrated to the
 * current form. A one-bar source becomes motif 1 and, through a template of blocks, a storyboard
 * of Statement, Answer, Departure and Return. migrate_legacy_session is also called directly on a
 * LegacySession, to show what carries over, how saved ideas fill the motif bin, and when the
 * storyboard stays empty. Legacy read errors name the field path in the same wording as the
 * current reader.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "block_fields.hpp"
#include "sorto/session_json.hpp"

namespace sorto {
namespace {

// A legacy source in object form: one quarter note in a 3840-tick bar.
const std::string ONE_BAR_SOURCE =
    R"("source":{"notes":[{"start":0,"duration":960,"pitch":60,"velocity":90,"locked":false}],"length":3840})";

// Four quarter notes per bar at 960-tick steps, with pitch 62 and velocity 80; for example, nine
// bars make 34560 ticks.
Phrase bars_of_quarters(std::uint32_t bars) {
  Phrase phrase;
  phrase.length = bars * 3840;
  for (Tick start = 0; start < phrase.length; start += 960) phrase.notes.push_back(Note{start, 960, 62, 80});
  return phrase;
}

TEST(SessionMigrate, SourceBecomesAnArc) {
  const Result<Current> session = load_session("{" + ONE_BAR_SOURCE + "}");
  ASSERT_TRUE(session.ok()) << session.error();
  // The migrated session reports version 4, and legacy sessions default looping to false.
  EXPECT_EQ(session->version, 4u);
  ASSERT_EQ(session->motifs.size(), 1u);
  EXPECT_EQ(session->motifs[0].id, 1u);
  EXPECT_EQ(session->motifs[0].name, "Motif");
  EXPECT_EQ(session->settings.meter, (Meter{4, 4}));
  EXPECT_FALSE(session->looping);
  EXPECT_EQ(roles_of(*session),
            (std::vector<Role>{Role::Statement, Role::Answer, Role::Departure, Role::Return}));
  // Ids follow the motif's id 1, so the blocks are 2 to 5 and next_id ends at 6.
  for (std::size_t i = 0; i < session->blocks.size(); ++i) {
    EXPECT_EQ(session->blocks[i].id, i + 2);
    EXPECT_EQ(session->blocks[i].bars, 1u);
    EXPECT_FALSE(session->blocks[i].options.empty()) << i;
  }
  EXPECT_EQ(session->next_id, 6u);
}

TEST(SessionMigrate, FourBarsBecomeStatementAndReturn) {
  // A bars setting of 4 gives two blocks instead of four.
  const Result<Current> session = load_session("{" + ONE_BAR_SOURCE + R"(,"settings":{"bars":4}})");
  ASSERT_TRUE(session.ok()) << session.error();
  EXPECT_EQ(roles_of(*session), (std::vector<Role>{Role::Statement, Role::Return}));
  // The template's joins stay: changing the role through the editor would have rewritten them.
  EXPECT_EQ(joins_of(*session), (std::vector<Join>{Join::Breath, Join::Breath}));
  // The second block keeps id 3, and next_id still ends at 6, as in the four-block arc.
  EXPECT_EQ(session->blocks[1].id, 3u);
  EXPECT_EQ(session->next_id, 6u);

  // The return's options are those of a return, not of the answer the template made.
  Current expected = *session;
  // Rebuilding the return's options from empty with refresh_blocks must reproduce the loaded
  // blocks exactly.
  expected.blocks[1].options.clear();
  refresh_blocks(expected);
  EXPECT_EQ(expected.blocks, session->blocks);
  ASSERT_FALSE(session->blocks[1].options.empty());
}

TEST(SessionMigrate, SettingsAndTransportCarryOver) {
  LegacySession legacy;
  // The first legacy value, 8, has no counterpart in Settings. The others carry over in order,
  // with a 4/4 meter inserted.
  legacy.settings = LegacySettings{8, 2, Scale::Dorian, 70, true, false, Ending::Open, 50, 80, 7};
  legacy.tempo = 123.5;
  legacy.follow_host = true;
  legacy.audition = Audition::Midi;
  legacy.looping = true;
  legacy.harmony = default_progression(2, Scale::Dorian, Meter{4, 4});
  legacy.performance.mode = RoleMode::Interlock;

  const Current session = migrate_legacy_session(legacy);
  EXPECT_EQ(session.settings,
            (Settings{2, Scale::Dorian, Meter{4, 4}, 70, true, false, Ending::Open, 50, 80, 7}));
  EXPECT_EQ(session.tempo, 123.5);
  EXPECT_TRUE(session.follow_host);
  EXPECT_EQ(session.audition, Audition::Midi);
  EXPECT_TRUE(session.looping);
  EXPECT_EQ(session.harmony, legacy.harmony);
  EXPECT_EQ(session.performance, legacy.performance);
  EXPECT_TRUE(session.motifs.empty());
  EXPECT_TRUE(session.blocks.empty());
  // Without a source no motif is made, so no id is used.
  EXPECT_EQ(session.next_id, 1u);
}

TEST(SessionMigrate, SavedIdeasFillTheBin) {
  LegacySession legacy;
  // A source of 1000 ticks is raised to a whole bar of 3840.
  legacy.source = Phrase{{Note{0, 960, 60, 90}}, 1000};
  legacy.accepted = bars_of_quarters(2);
  // The nine-bar idea is too long for a motif; the twenty one-bar ideas after it lose their
  // leading spaces.
  legacy.gestures.push_back(Gesture{"too long", bars_of_quarters(9)});
  for (int i = 0; i < 20; ++i)
    legacy.gestures.push_back(Gesture{"  idea " + std::to_string(i), bars_of_quarters(1)});

  const Current session = migrate_legacy_session(legacy);
  // The source and the kept phrase take the first two slots, so ideas 0 to 13 sit at indices 2 to
  // 15.
  ASSERT_EQ(session.motifs.size(), MAX_MOTIFS);
  EXPECT_EQ(session.motifs[0].name, "Motif");
  EXPECT_EQ(session.motifs[0].phrase.length, 3840u);  // raised to a whole bar
  EXPECT_EQ(session.motifs[1].name, "Kept phrase");
  // The nine-bar idea is refused without using an id; the bin then fills up.
  EXPECT_EQ(session.motifs[2].name, "idea 0");
  EXPECT_EQ(session.motifs[2].id, 3u);
  EXPECT_EQ(session.motifs[15].name, "idea 13");
  // The storyboard is built from the source motif alone.
  for (const Block& block : session.blocks) EXPECT_EQ(block.motif, 1u);
  EXPECT_EQ(session.blocks.size(), 4u);
  EXPECT_TRUE(validate_session(session).ok()) << validate_session(session).error();
}

TEST(SessionMigrate, NoUsableSourceLeavesTheStoryboardEmpty) {
  LegacySession refused;
  // The nine-bar source is refused, so the unnamed one-bar idea becomes the only motif, named
  // Motif 1 with id 1, and no storyboard is built.
  refused.source = bars_of_quarters(9);
  refused.gestures.push_back(Gesture{"", bars_of_quarters(1)});
  const Current without_source = migrate_legacy_session(refused);
  ASSERT_EQ(without_source.motifs.size(), 1u);
  EXPECT_EQ(without_source.motifs[0].id, 1u);
  EXPECT_EQ(without_source.motifs[0].name, "Motif 1");
  EXPECT_TRUE(without_source.blocks.empty());

  // Accepted phrases also come in array form, with notes as arrays and the length second. A kept
  // phrase alone gives a motif but no blocks.
  const Result<Current> accepted_only =
      decode_session(R"({"source":null,"accepted":[[[0,960,60,90,false]],3840]})");
  ASSERT_TRUE(accepted_only.ok()) << accepted_only.error();
  ASSERT_EQ(accepted_only->motifs.size(), 1u);
  EXPECT_EQ(accepted_only->motifs[0].name, "Kept phrase");
  EXPECT_TRUE(accepted_only->blocks.empty());
}

TEST(SessionMigrate, LegacyReadingIsStrictToo) {
  struct Case {
    const char* document;
    std::string expected;
  };
  // Wrong types, out-of-range values and missing fields fail with the field path in the message.
  const Case cases[] = {
      {R"({"settings":null})",
       "The session file could not be read: expected an object or an array at settings."},
      {R"({"settings":{"bars":256}})",
       "The session file could not be read: the value 256 is out of range 0 to 255 at settings.bars."},
      {R"({"gestures":[{"name":"x"}]})",
       "The session file could not be read: \"phrase\" is missing at gestures[0]."},
      {R"({"looping":null})", "The session file could not be read: expected true or false at looping."},
  };
  for (const Case& c : cases) {
    const Result<Current> session = decode_session(c.document);
    ASSERT_FALSE(session.ok()) << c.document;
    EXPECT_EQ(session.error(), c.expected) << c.document;
  }
}

}  // namespace
}  // namespace sorto
