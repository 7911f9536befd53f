/*
 * Exercises the storyboard editing functions on a session: default and demo sessions, adding
 * motifs and blocks within their limits, the join each block gets toward its neighbour, bar
 * positions, templates, removals, moves, duplicates, role changes, and the refresh and take
 * functions that regenerate options. expect_fresh_options recomputes a block's options with
 * generate_options and requires the stored ones to match exactly, so each edit is checked to leave
 * every block consistent with its place. Failing edits are checked to leave the session equal to a
 * saved copy. StoryTest holds a default session and helpers that add motifs and append blocks.
 */
#include "sorto/story.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "block_fields.hpp"
#include "sorto/testing/support.hpp"
#include "sorto/text.hpp"

namespace sorto {
namespace {

// Note i starts at tick i and lasts one tick, so the notes never overlap. The length is taken as
// given and may be invalid, which lets length and count limits be probed.
Phrase phrase_of(Tick length, std::size_t note_count = 1) {
  Phrase phrase;
  phrase.length = length;
  for (std::size_t i = 0; i < note_count; ++i) {
    Note note;
    note.start = static_cast<Tick>(i);
    note.duration = 1;
    phrase.notes.push_back(note);
  }
  return phrase;
}

// A melodic motif of whole bars, one quarter note per beat.
Phrase motif_of_bars(std::uint32_t bars, Meter meter = {4, 4}) {
  static constexpr std::uint8_t PITCHES[] = {60, 63, 67, 65, 62, 70, 68, 72};
  Phrase phrase;
  // In 4/4 a bar is 3840 ticks, so a note every 960 ticks gives four per bar. Each lasts 720
  // ticks, leaving a gap before the next. Pitches cycle through the eight entries of PITCHES.
  phrase.length = bars * bar_ticks(meter);
  for (Tick start = 0, i = 0; start < phrase.length; start += 960, ++i) {
    Note note;
    note.start = start;
    note.duration = 720;
    note.pitch = PITCHES[i % 8];
    phrase.notes.push_back(note);
  }
  return phrase;
}

// The options every block must hold after a refresh: exactly what the engine gives for
// its place in the storyboard.
void expect_fresh_options(const Current& session, std::size_t index) {
  const Block& block = session.blocks[index];
  // A block naming a missing motif is generated from an empty phrase, as refresh is expected to
  // do.
  const Motif* motif = find_motif(session, block.motif);
  // Whether this block is the last non-rest block changes what is generated, so it is passed on.
  const bool last = last_sounding_index(session) == static_cast<std::ptrdiff_t>(index);
  const auto expected = generate_options(motif ? motif->phrase : Phrase{}, block.role, block.bars,
                                         static_cast<Tick>(block_start(session, index)), last, block.take,
                                         session.settings, session.harmony);
  ASSERT_TRUE(expected.ok()) << expected.error();
  EXPECT_EQ(block.options, *expected) << "block " << index;
  // Also fails when options are empty, so every block checked this way must hold options.
  EXPECT_LT(block.choice, block.options.size());
}

class StoryTest : public ::testing::Test {
 protected:
  Current session = default_session();

  std::uint64_t motif(std::uint32_t bars, std::string_view name = "Hook") {
    // Motifs are built in the session's current meter, so a motif of n bars fills n bars here.
    const auto id = add_motif(session, name, motif_of_bars(bars, session.settings.meter));
    EXPECT_TRUE(id.ok()) << id.error();
    // A failed add is recorded as a test failure and returns 0.
    return id.ok() ? *id : 0;
  }

  void append(std::uint64_t motif_id, Role role, std::uint8_t bars) {
    // Inserting at blocks.size() appends at the end.
    const auto id = add_block(session, session.blocks.size(), motif_id, role, bars);
    ASSERT_TRUE(id.ok()) << id.error();
  }
};

TEST(StorySessions, DefaultSessionIsEmpty) {
  const Current session = default_session();
  EXPECT_EQ(session.version, 4u);
  const Settings& settings = session.settings;
  EXPECT_EQ(settings.root, 0);
  EXPECT_EQ(settings.scale, Scale::Minor);
  EXPECT_EQ(settings.meter, (Meter{4, 4}));
  EXPECT_EQ(settings.variation, 55);
  EXPECT_FALSE(settings.preserve_rhythm);
  EXPECT_TRUE(settings.preserve_contour);
  EXPECT_EQ(settings.ending, Ending::Resolve);
  EXPECT_EQ(settings.low, 48);
  EXPECT_EQ(settings.high, 84);
  EXPECT_EQ(settings.seed, 42u);
  EXPECT_EQ(session.tempo, 140.0);
  EXPECT_FALSE(session.follow_host);
  EXPECT_TRUE(session.looping);
  EXPECT_EQ(session.audition, Audition::Internal);
  EXPECT_EQ(session.harmony, Harmony{});
  EXPECT_EQ(session.performance, default_performance());
  EXPECT_TRUE(session.motifs.empty());
  EXPECT_TRUE(session.blocks.empty());
  EXPECT_EQ(session.next_id, 1u);
}

// The demo has one two-bar motif of seven notes, told by four two-bar blocks with ids 2..5 after
// motif id 1, so next_id is 6. Building it twice must give equal sessions.
TEST(StorySessions, DemoSessionTellsTheDemoMotifAsAnArc) {
  const Current demo = demo_session();
  ASSERT_EQ(demo.motifs.size(), 1u);
  const Motif& motif = demo.motifs[0];
  EXPECT_EQ(motif.id, 1u);
  EXPECT_EQ(motif.name, "Demo motif");
  EXPECT_EQ(motif.phrase.length, 7680u);
  const std::pair<Tick, std::uint8_t> notes[] = {{0, 60},    {720, 67},  {1440, 63}, {2880, 62},
                                                 {4320, 67}, {5760, 65}, {6720, 63}};
  ASSERT_EQ(motif.phrase.notes.size(), 7u);
  for (std::size_t i = 0; i < 7; ++i) {
    const Note& note = motif.phrase.notes[i];
    EXPECT_EQ(note.start, notes[i].first);
    EXPECT_EQ(note.pitch, notes[i].second);
    EXPECT_EQ(note.duration, 480u);
    EXPECT_EQ(note.velocity, 90);
    EXPECT_FALSE(note.locked || note.pitch_locked || note.rhythm_locked);
  }

  EXPECT_EQ(ids_of(demo), (std::vector<std::uint64_t>{2, 3, 4, 5}));
  EXPECT_EQ(roles_of(demo),
            (std::vector<Role>{Role::Statement, Role::Answer, Role::Departure, Role::Return}));
  EXPECT_EQ(joins_of(demo), (std::vector<Join>{Join::Breath, Join::Pickup, Join::Approach, Join::Cut}));
  EXPECT_EQ(total_bars(demo), 8u);
  EXPECT_EQ(demo.next_id, 6u);
  for (std::size_t i = 0; i < demo.blocks.size(); ++i) {
    EXPECT_EQ(demo.blocks[i].motif, 1u);
    EXPECT_EQ(demo.blocks[i].bars, 2);
    expect_fresh_options(demo, i);
  }
  EXPECT_EQ(demo_session(), demo);
}

// add_motif rounds the phrase length up to whole bars of the session meter, and a length of 0
// becomes one bar: 7681 ticks in 4/4 become 3 bars, 11520 ticks. Motifs over 8 bars fail with a
// message naming the meter, and larger lengths fail with PHRASE_LENGTH. A rounded value of 0 in a
// row means the add must fail.
TEST_F(StoryTest, AddMotifRoundsToWholeBars) {
  struct Case {
    Meter meter;
    Tick length;
    Tick rounded;  // 0: the add fails with `message`
    std::string message;
  };
  const Case cases[] = {
      {{4, 4}, 0, 3840, ""},
      {{4, 4}, 1, 3840, ""},
      {{4, 4}, 7680, 7680, ""},
      {{4, 4}, 7681, 11520, ""},
      {{4, 4}, 30720, 30720, ""},
      {{4, 4}, 30721, 0, "A motif can be at most 8 bars of 4/4."},
      {{6, 8}, 23041, 0, "A motif can be at most 8 bars of 6/8."},
      {{7, 8}, 26880, 26880, ""},
      {{12, 8}, 184321, 0, std::string(messages::PHRASE_LENGTH)},
      // Rounding past the tick range must not wrap back into a short, valid length.
      {{4, 4}, 0xFFFFFFFFu, 0, std::string(messages::PHRASE_LENGTH)},
      {{3, 4}, 0xFFFFFFFFu, 0, std::string(messages::PHRASE_LENGTH)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << meter_label(c.meter) << " length " << c.length);
    session = default_session();
    session.settings.meter = c.meter;
    const Current before = session;
    const auto id = add_motif(session, "Hook", phrase_of(c.length));
    if (c.rounded == 0) {
      ASSERT_FALSE(id.ok());
      EXPECT_EQ(id.error(), c.message);
      // A failed add changes nothing, next_id included.
      EXPECT_EQ(session, before);
    } else {
      ASSERT_TRUE(id.ok()) << id.error();
      EXPECT_EQ(*id, 1u);
      EXPECT_EQ(session.next_id, 2u);
      ASSERT_EQ(session.motifs.size(), 1u);
      EXPECT_EQ(session.motifs[0].phrase.length, c.rounded);
      // Only the length is rounded; the notes stay as given.
      EXPECT_EQ(session.motifs[0].phrase.notes, phrase_of(c.length).notes);
    }
  }
}

// The note count, which must be 1..256, is checked before the length. 257 notes with an impossible
// length report the count, and 256 notes report the length.
TEST_F(StoryTest, AddMotifChecksNotesBeforeLength) {
  struct Case {
    std::size_t notes;
    Tick length;
    std::string_view message;
  };
  const Case cases[] = {
      {0, 3840, messages::NOTE_COUNT},
      {257, 3840, messages::NOTE_COUNT},
      {257, 0xFFFFFFFFu, messages::NOTE_COUNT},
      {256, 0xFFFFFFFFu, messages::PHRASE_LENGTH},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.notes << " notes, length " << c.length);
    const auto id = add_motif(session, "Hook", phrase_of(c.length, c.notes));
    ASSERT_FALSE(id.ok());
    EXPECT_EQ(id.error(), c.message);
  }
  EXPECT_TRUE(add_motif(session, "Hook", phrase_of(3840, 256)).ok());
  // The failed adds did not use up an id, so the first successful one takes id 1.
  EXPECT_EQ(session.next_id, 2u);
}

TEST_F(StoryTest, AddMotifRejectsOverlapsAndAFullBin) {
  Phrase overlapping = phrase_of(3840, 2);
  overlapping.notes[1].start = 0;
  // Both notes start at tick 0 and so overlap.
  EXPECT_EQ(add_motif(session, "Hook", overlapping).error(), messages::OVERLAP);

  // The bin holds 16 motifs, and a seventeenth add fails without a change.
  for (int i = 0; i < 16; ++i) motif(1);
  const Current before = session;
  const auto id = add_motif(session, "Hook", motif_of_bars(1));
  ASSERT_FALSE(id.ok());
  EXPECT_EQ(id.error(), "The bin holds 16 motifs. Remove one first.");
  EXPECT_EQ(session, before);
}

// Names are trimmed of white space, Unicode spaces included, and then cut to 60 characters. A name
// left empty becomes "Motif 3", with two motifs already present. Trimming comes before cutting, so
// leading spaces do not use up the 60.
TEST_F(StoryTest, AddMotifTrimsAndShortensNames) {
  struct Case {
    std::string name;
    std::string expected;
  };
  const std::string seventy_letters(70, 'a');
  std::string seventy_accents;
  for (int i = 0; i < 70; ++i) seventy_accents += "\u00E9";
  const Case cases[] = {
      {"  Lead line \t", "Lead line"},
      {"", "Motif 3"},
      {" \t\r\n ", "Motif 3"},
      {"\u00A0\u3000\u2003", "Motif 3"},
      {"\u2028Hook\u00A0\u205F", "Hook"},
      {seventy_letters, seventy_letters.substr(0, 60)},
      {seventy_accents, std::string(first_scalars(seventy_accents, 60))},
      {"  " + seventy_letters, seventy_letters.substr(0, 60)},
  };
  // Sixty é are 120 bytes, which shows the cut counts characters, not bytes.
  ASSERT_EQ(first_scalars(seventy_accents, 60).size(), 120u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session = default_session();
    motif(1, "one");
    motif(1, "two");
    const auto id = add_motif(session, c.name, motif_of_bars(1));
    ASSERT_TRUE(id.ok()) << id.error();
    EXPECT_EQ(session.motifs.back().name, c.expected);
  }
}

// The motif length is given in bars of the current meter. An unknown id gives 2, as does id 1 in
// an empty default session. In 2/4 a bar is 1920 ticks, so three 4/4 bars count as 6. The
// eight-bar motif would be 16 but counts as 8.
TEST_F(StoryTest, MotifBarsCountsTheMotifInTheSessionMeter) {
  const std::uint64_t three = motif(3);
  const std::uint64_t eight = motif(8);
  EXPECT_EQ(motif_bars(session, three), 3u);
  EXPECT_EQ(motif_bars(session, 999), 2u);
  EXPECT_EQ(motif_bars(default_session(), 1), 2u);
  session.settings.meter = {2, 4};
  EXPECT_EQ(motif_bars(session, three), 6u);
  EXPECT_EQ(motif_bars(session, eight), 8u);
}

// Checks come in a fixed order: block count first, even for a block of 0 bars; then 1–8 bars; then
// the 32-bar total; and last an existing motif, which rests do not need. thirty_bars totals
// 8+8+8+6 = 30, so 3 more bars pass 32.
TEST_F(StoryTest, AddBlockChecksInOrder) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> existing_rests;  // bars of the rests already there
    Role role;
    bool motif_exists;
    std::uint8_t bars;
    std::string message;
  };
  const std::vector<std::uint8_t> thirty_two_blocks(32, 1);
  const std::vector<std::uint8_t> thirty_bars = {8, 8, 8, 6};
  const Case cases[] = {
      {"33rd block", thirty_two_blocks, Role::Rest, true, 1, "A storyboard holds 32 blocks."},
      {"33rd block of no bars", thirty_two_blocks, Role::Statement, false, 0,
       "A storyboard holds 32 blocks."},
      {"no bars", {}, Role::Statement, true, 0, "A block is 1\u20138 bars long."},
      {"nine bars", {}, Role::Rest, true, 9, "A block is 1\u20138 bars long."},
      {"nine bars on a full storyboard", thirty_bars, Role::Statement, false, 9,
       "A block is 1\u20138 bars long."},
      {"past 32 bars", thirty_bars, Role::Rest, true, 3, "The storyboard is limited to 32 bars."},
      {"past 32 bars without a motif", thirty_bars, Role::Answer, false, 5,
       "The storyboard is limited to 32 bars."},
      {"no motif", {}, Role::Statement, false, 2, "Choose a motif from the bin first."},
      {"no motif for a departure", {}, Role::Departure, false, 2, "Choose a motif from the bin first."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session = default_session();
    if (c.motif_exists) motif(1);
    for (std::uint8_t bars : c.existing_rests) append(0, Role::Rest, bars);
    const Current before = session;
    const auto id = add_block(session, 0, 1, c.role, c.bars);
    ASSERT_FALSE(id.ok());
    EXPECT_EQ(id.error(), c.message);
    EXPECT_EQ(session, before);
  }
}

// A rest may name the nonexistent motif 77 and gets a single Silence option of 8 bars, 30720
// ticks. It takes id 1, the motif id 2, and the next blocks 3..5. Four 8-bar blocks reach exactly
// 32 bars, which is allowed.
TEST_F(StoryTest, AddBlockAcceptsRestsWithoutMotifAndFillsToThirtyTwoBars) {
  const auto rest = add_block(session, 0, 77, Role::Rest, 8);
  ASSERT_TRUE(rest.ok()) << rest.error();
  EXPECT_EQ(*rest, 1u);
  ASSERT_EQ(session.blocks[0].options.size(), 1u);
  EXPECT_EQ(session.blocks[0].options[0].strategy, Strategy::Silence);
  EXPECT_EQ(session.blocks[0].options[0].phrase.length, 8u * 3840u);

  const std::uint64_t hook = motif(2);
  append(hook, Role::Statement, 8);
  append(hook, Role::Answer, 8);
  append(hook, Role::Return, 8);
  EXPECT_EQ(total_bars(session), 32u);
  EXPECT_EQ(ids_of(session), (std::vector<std::uint64_t>{1, 3, 4, 5}));
  for (std::size_t i = 0; i < session.blocks.size(); ++i) expect_fresh_options(session, i);
}

// Each block's join leads into the block after it and follows from both roles. Statement before
// Departure gives Pickup, and a block with nothing after it gets Cut.
TEST_F(StoryTest, AddBlockSetsTheJoinsOfTheSeam) {
  const std::uint64_t hook = motif(1);
  append(hook, Role::Statement, 1);
  append(hook, Role::Departure, 1);
  EXPECT_EQ(joins_of(session), (std::vector<Join>{Join::Pickup, Join::Cut}));

  // Inserting an Answer at 1 rewrites the join of the block before it (Statement to Answer is
  // Breath), and the new block takes Pickup toward the Departure.
  ASSERT_TRUE(add_block(session, 1, hook, Role::Answer, 1).ok());
  EXPECT_EQ(roles_of(session), (std::vector<Role>{Role::Statement, Role::Answer, Role::Departure}));
  EXPECT_EQ(joins_of(session), (std::vector<Join>{Join::Breath, Join::Pickup, Join::Cut}));

  // A rest cuts on both sides.
  ASSERT_TRUE(add_block(session, 1, hook, Role::Rest, 1).ok());
  EXPECT_EQ(joins_of(session), (std::vector<Join>{Join::Cut, Join::Cut, Join::Pickup, Join::Cut}));

  // After a rest the rest keeps its cut; before an answer the new block breathes.
  ASSERT_TRUE(add_block(session, 2, hook, Role::Return, 1).ok());
  EXPECT_EQ(joins_of(session),
            (std::vector<Join>{Join::Cut, Join::Cut, Join::Breath, Join::Pickup, Join::Cut}));

  // A position past the end appends; the old last block now leads into the new one.
  ASSERT_TRUE(add_block(session, 100, hook, Role::Return, 1).ok());
  EXPECT_EQ(roles_of(session).back(), Role::Return);
  EXPECT_EQ(joins_of(session),
            (std::vector<Join>{Join::Cut, Join::Cut, Join::Breath, Join::Pickup, Join::Approach, Join::Cut}));

  // At the front there is no block before it.
  ASSERT_TRUE(add_block(session, 0, hook, Role::Answer, 1).ok());
  EXPECT_EQ(joins_of(session).front(), Join::Breath);
}

// A 3/4 bar is 2880 ticks, so blocks of 2, 1 and 3 bars start at 0, 5760 and 8640. An index past
// the end gives the total of 17280. With only rests there is no sounding block, hence -1.
TEST_F(StoryTest, StartsAndTotalsFollowTheMeter) {
  session.settings.meter = {3, 4};
  append(0, Role::Rest, 2);
  append(0, Role::Rest, 1);
  append(0, Role::Rest, 3);
  EXPECT_EQ(total_bars(session), 6u);
  EXPECT_EQ(block_start(session, 0), 0u);
  EXPECT_EQ(block_start(session, 1), 5760u);
  EXPECT_EQ(block_start(session, 2), 8640u);
  EXPECT_EQ(block_start(session, 3), 17280u);
  EXPECT_EQ(block_start(session, 50), 17280u);
  EXPECT_EQ(last_sounding_index(session), -1);

  const std::uint64_t hook = motif(1);
  // The Answer inserted at 1 is the only sounding block.
  ASSERT_TRUE(add_block(session, 1, hook, Role::Answer, 1).ok());
  EXPECT_EQ(last_sounding_index(session), 1);
}

// Twenty thousand 255-bar blocks break every limit, but the sums must not wrap: 20000 × 255 × 3840
// = 19,584,000,000 ticks, more than 32 bits can hold.
TEST_F(StoryTest, TotalsOfAnOversizedStoryboardDoNotWrap) {
  Block wide;
  wide.role = Role::Rest;
  wide.bars = 255;
  session.blocks.assign(20000, wide);
  EXPECT_EQ(total_bars(session), 20000u * 255u);
  EXPECT_EQ(block_start(session, 20000), 20000ull * 255u * 3840u);
}

// A template replaces every block, dropping the existing Statement, with blocks that all name the
// chosen motif. Sounding blocks take the motif's bar count and rests take 1 bar. Only as many
// blocks as fit in 32 bars are kept: Build fits four 8-bar blocks, six 5-bar blocks or five 6-bar
// blocks. New blocks take ids from next_id onward, take 0, and are not kept.
TEST_F(StoryTest, ApplyTemplateBuildsTheRolesThatFit) {
  struct Case {
    Template which;
    std::uint32_t motif_bars;
    std::vector<Role> roles;
    std::vector<std::uint8_t> bars;
    std::vector<Join> joins;
  };
  using enum Role;
  using enum Join;
  const Case cases[] = {
      {Template::StoryArc,
       2,
       {Statement, Answer, Departure, Return},
       {2, 2, 2, 2},
       {Breath, Pickup, Approach, Cut}},
      {Template::QuestionAndAnswer,
       8,
       {Statement, Answer, Statement, Answer},
       {8, 8, 8, 8},
       {Breath, Breath, Breath, Cut}},
      {Template::Breathe,
       3,
       {Statement, Rest, Answer, Rest, Return},
       {3, 1, 3, 1, 3},
       {Cut, Cut, Cut, Cut, Cut}},
      // Only four blocks fit; the last keeps the join toward the dropped answer.
      {Template::Build,
       8,
       {Statement, Answer, Departure, Departure},
       {8, 8, 8, 8},
       {Breath, Pickup, Pickup, Breath}},
      {Template::Build,
       5,
       {Statement, Answer, Departure, Departure, Answer, Return},
       {5, 5, 5, 5, 5, 5},
       {Breath, Pickup, Pickup, Breath, Approach, Cut}},
      {Template::Build,
       6,
       {Statement, Answer, Departure, Departure, Answer},
       {6, 6, 6, 6, 6},
       {Breath, Pickup, Pickup, Breath, Approach}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << TEMPLATE_LABELS[static_cast<int>(c.which)] << ", " << c.motif_bars << " bars");
    session = default_session();
    const std::uint64_t other = motif(1);
    const std::uint64_t hook = motif(c.motif_bars);
    append(other, Role::Statement, 1);
    const std::uint64_t first_id = session.next_id;

    ASSERT_TRUE(apply_template(session, c.which, hook).ok());
    EXPECT_EQ(roles_of(session), c.roles);
    EXPECT_EQ(joins_of(session), c.joins);
    ASSERT_EQ(session.blocks.size(), c.bars.size());
    for (std::size_t i = 0; i < session.blocks.size(); ++i) {
      const Block& block = session.blocks[i];
      EXPECT_EQ(block.bars, c.bars[i]);
      EXPECT_EQ(block.id, first_id + i);
      EXPECT_EQ(block.motif, hook);
      EXPECT_EQ(block.take, 0u);
      EXPECT_FALSE(block.kept);
      expect_fresh_options(session, i);
    }
    EXPECT_EQ(session.next_id, first_id + c.roles.size());
  }
}

// An unknown motif fails with CHOOSE_MOTIF before the storyboard is touched.
TEST_F(StoryTest, ApplyTemplateNeedsAnExistingMotif) {
  const std::uint64_t hook = motif(1);
  append(hook, Role::Statement, 1);
  const Current before = session;
  const Status status = apply_template(session, Template::StoryArc, hook + 100);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), messages::CHOOSE_MOTIF);
  EXPECT_EQ(session, before);
}

// Removing a motif removes its sounding blocks but keeps its rest and the blocks of other motifs,
// and the remaining blocks' options are refreshed for their new places.
TEST_F(StoryTest, RemoveMotifTakesItsSoundingBlocksAlong) {
  const std::uint64_t gone = motif(1);
  const std::uint64_t stays = motif(1);
  for (Role role : {Role::Statement, Role::Answer, Role::Rest, Role::Departure, Role::Return})
    append(gone, role, 1);
  append(stays, Role::Answer, 1);
  const std::uint64_t rest_id = session.blocks[2].id;
  const std::uint64_t other_id = session.blocks[5].id;

  remove_motif(session, gone);
  ASSERT_EQ(session.motifs.size(), 1u);
  EXPECT_EQ(session.motifs[0].id, stays);
  EXPECT_EQ(ids_of(session), (std::vector<std::uint64_t>{rest_id, other_id}));
  for (std::size_t i = 0; i < session.blocks.size(); ++i) expect_fresh_options(session, i);
}

// move_block takes the block at from and puts it at position to. Its join moves with it rather
// than being recomputed. If either index is past the end (4), nothing changes. order lists, for
// each new position, where that block was before.
TEST_F(StoryTest, MoveBlockReordersAndKeepsJoins) {
  struct Case {
    std::size_t from, to;
    std::vector<std::size_t> order;  // original positions, in the new order
  };
  const Case cases[] = {
      {0, 3, {1, 2, 3, 0}}, {3, 0, {3, 0, 1, 2}}, {1, 2, {0, 2, 1, 3}}, {2, 1, {0, 2, 1, 3}},
      {2, 2, {0, 1, 2, 3}}, {4, 0, {0, 1, 2, 3}}, {0, 4, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.from << " to " << c.to);
    session = demo_session();
    const Current before = session;
    move_block(session, c.from, c.to);
    ASSERT_EQ(session.blocks.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
      const Block& was = before.blocks[c.order[i]];
      EXPECT_EQ(session.blocks[i].id, was.id);
      EXPECT_EQ(session.blocks[i].join, was.join);
      expect_fresh_options(session, i);
    }
  }
}

// An index past the end changes nothing. Removing block 1 leaves the other joins as they were, so
// the Statement keeps Breath though a Departure now follows it.
TEST_F(StoryTest, RemoveBlockLeavesNeighbours) {
  session = demo_session();
  const Current before = session;
  remove_block(session, 4);
  EXPECT_EQ(session, before);

  remove_block(session, 1);
  EXPECT_EQ(ids_of(session), (std::vector<std::uint64_t>{2, 4, 5}));
  EXPECT_EQ(joins_of(session), (std::vector<Join>{Join::Breath, Join::Approach, Join::Cut}));
  for (std::size_t i = 0; i < session.blocks.size(); ++i) expect_fresh_options(session, i);
}

// The copy goes right after its source with id next_id (6). It takes the source's motif, role,
// bars, join, take, kept flag, options and choice. Because the copy is kept, its options survive
// the refresh. An index past the end is a no-op that succeeds.
TEST_F(StoryTest, DuplicateBlockCopiesRightAfterTheSource) {
  session = demo_session();
  Block& source = session.blocks[1];
  source.take = 4;
  source.kept = true;
  // The refresh makes the options match take 4 before the last one is chosen.
  refresh_blocks(session);
  source.choice = source.options.size() - 1;

  ASSERT_TRUE(duplicate_block(session, 1).ok());
  ASSERT_EQ(session.blocks.size(), 5u);
  const Block& copy = session.blocks[2];
  EXPECT_EQ(copy.id, 6u);
  EXPECT_EQ(session.next_id, 7u);
  EXPECT_EQ(copy.motif, 1u);
  EXPECT_EQ(copy.role, Role::Answer);
  EXPECT_EQ(copy.bars, 2);
  EXPECT_EQ(copy.join, Join::Pickup);
  EXPECT_EQ(copy.take, 4u);
  EXPECT_TRUE(copy.kept);
  EXPECT_EQ(copy.options, session.blocks[1].options);  // kept options survive the refresh
  EXPECT_EQ(copy.choice, session.blocks[1].choice);
  EXPECT_EQ(ids_of(session), (std::vector<std::uint64_t>{2, 3, 6, 4, 5}));

  const Current before = session;
  EXPECT_TRUE(duplicate_block(session, 5).ok());
  EXPECT_EQ(session, before);
}

// A copy must fit both limits: 32 blocks, or 8+8+8+7+1 = 32 bars, where copying the 1-bar block
// would make 33. Either failure gives the same message and no change.
TEST_F(StoryTest, DuplicateBlockRespectsTheLimits) {
  const std::uint64_t hook = motif(1);
  struct Case {
    std::vector<std::uint8_t> bars;
  };
  const Case cases[] = {
      {std::vector<std::uint8_t>(32, 1)},  // 32 blocks
      {{8, 8, 8, 7, 1}},                   // 32 bars, one more to copy
  };
  for (const Case& c : cases) {
    session.blocks.clear();
    for (std::uint8_t bars : c.bars) append(hook, Role::Statement, bars);
    const Current before = session;
    const Status status = duplicate_block(session, c.bars.size() - 1);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "The storyboard is limited to 32 blocks and 32 bars.");
    EXPECT_EQ(session, before);
  }
}

// set_role clears kept and rewrites the join of the changed block and of the block before it, from
// the new pair of roles. Turning block 1 of Statement, Answer, Departure into a Return gives
// Approach, then Pickup, then Cut. The last block's join is not touched.
TEST_F(StoryTest, SetRoleRewritesTheJoinsAroundTheBlock) {
  using enum Role;
  using enum Join;
  struct Case {
    std::vector<Role> roles;
    std::size_t index;
    Role role;
    std::vector<Join> joins;
  };
  const Case cases[] = {
      {{Statement, Answer, Departure}, 1, Return, {Approach, Pickup, Cut}},
      {{Statement, Answer, Departure}, 1, Rest, {Cut, Cut, Cut}},
      {{Statement, Answer, Departure}, 0, Departure, {Breath, Pickup, Cut}},
      {{Statement, Answer, Departure}, 2, Answer, {Breath, Breath, Cut}},
      {{Rest, Statement, Answer}, 1, Departure, {Cut, Breath, Cut}},
      {{Statement, Rest, Answer}, 1, Return, {Approach, Breath, Cut}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "block " << c.index << " becomes " << ROLE_NAMES[static_cast<int>(c.role)]);
    session = default_session();
    const std::uint64_t hook = motif(1);
    for (Role role : c.roles) append(hook, role, 1);
    session.blocks[c.index].kept = true;
    set_role(session, c.index, c.role);
    EXPECT_EQ(session.blocks[c.index].role, c.role);
    EXPECT_FALSE(session.blocks[c.index].kept);
    EXPECT_EQ(joins_of(session), c.joins);
  }
}

// Setting the role a block already has is a no-op: kept and even an unusual join stay. An index
// past the end also changes nothing.
TEST_F(StoryTest, SetRoleToTheSameRoleChangesNothing) {
  session = demo_session();
  session.blocks[1].kept = true;
  session.blocks[1].join = Join::Cut;
  const Current before = session;
  set_role(session, 1, Role::Answer);
  set_role(session, 4, Role::Rest);
  EXPECT_EQ(session, before);
}

TEST_F(StoryTest, RefreshGivesEachBlockTheOptionsOfItsPlace) {
  session = demo_session();
  append(1, Role::Rest, 1);
  session.settings.root = 2;
  session.settings.ending = Ending::Open;
  refresh_blocks(session);
  for (std::size_t i = 0; i < session.blocks.size(); ++i) expect_fresh_options(session, i);

  // Moving a block changes its bar position, so its options follow.
  const Current before = session;
  // Moving a block changes its start tick, so its regenerated options must differ.
  move_block(session, 0, 3);
  EXPECT_NE(session.blocks[3].options, before.blocks[0].options);
  for (std::size_t i = 0; i < session.blocks.size(); ++i) expect_fresh_options(session, i);
}

// A refresh builds the phrases of blocks that repeat a motif in the same role and place in the
// harmony once. Over generated storyboards full of such repeats, each block still gets exactly
// what the engine gives it alone.
TEST(StoryRefresh, SharedBuildsGiveEveryBlockItsOwnOptions) {
  // A fixed seed makes the 60 random storyboards the same on every run. below(n) gives 0..n-1.
  std::mt19937 random(11);
  const auto below = [&](std::size_t count) { return static_cast<std::uint32_t>(random() % count); };
  for (int round = 0; round < 60; ++round) {
    Current session = default_session();
    Settings& settings = session.settings;
    settings.meter = SUPPORTED_METERS[below(SUPPORTED_METERS.size())];
    settings.root = static_cast<std::uint8_t>(below(12));
    settings.variation = static_cast<std::uint8_t>(below(MAX_VARIATION + 1));
    settings.preserve_rhythm = below(3) == 0;
    settings.preserve_contour = below(2) == 0;
    settings.ending = below(2) == 0 ? Ending::Resolve : Ending::Open;
    settings.seed = random();
    if (below(3) != 0) session.harmony = default_progression(settings.root, settings.scale, settings.meter);

    const std::size_t motifs = 1 + below(2);
    for (std::size_t m = 0; m < motifs; ++m) {
      Phrase phrase;
      phrase.length = (1 + below(2)) * bar_ticks(settings.meter);
      const Tick step = 60 * (1 + below(16));
      // Notes start at 0 or at step and follow one step apart. Each lasts a full or half step, so
      // none overlap and all fit the length.
      for (Tick start = below(2) * step; start + step <= phrase.length; start += step) {
        Note note;
        note.start = start;
        note.duration = step - below(2) * step / 2;
        note.pitch = static_cast<std::uint8_t>(40 + below(50));
        note.velocity = static_cast<std::uint8_t>(1 + below(127));
        note.locked = below(10) == 0;
        note.pitch_locked = below(10) == 0;
        note.rhythm_locked = below(10) == 0;
        phrase.notes.push_back(note);
      }
      // An empty name is accepted and replaced by a default one.
      ASSERT_TRUE(add_motif(session, "", phrase).ok());
    }
    // Few roles, motifs and takes, so that many blocks repeat one another.
    constexpr Role ROLES[] = {Role::Statement, Role::Return, Role::Rest, Role::Departure};
    // Blocks are added until either the block limit or the 32-bar limit would be passed.
    while (session.blocks.size() < MAX_BLOCKS) {
      const auto bars = static_cast<std::uint8_t>(1 + below(2));
      if (total_bars(session) + bars > MAX_STORY_BARS) break;
      Block block;
      block.id = session.next_id++;
      block.motif = session.motifs[below(motifs)].id;
      block.role = ROLES[below(std::size(ROLES))];
      block.bars = bars;
      block.take = below(2);
      session.blocks.push_back(block);
    }

    refresh_blocks(session);
    for (std::size_t i = 0; i < session.blocks.size(); ++i) {
      SCOPED_TRACE(round);
      expect_fresh_options(session, i);
    }
  }
}

// A sounding block whose motif is missing or has no notes gets no options. A rest gets one Silence
// option of its own length, 2 bars or 7680 ticks. In every case choice goes back to 0.
TEST_F(StoryTest, RefreshBlockWithoutMaterial) {
  struct Case {
    const char* name;
    Role role;
    bool motif_exists;
    std::size_t options;
  };
  const Case cases[] = {
      {"missing motif", Role::Statement, false, 0},
      {"motif without notes", Role::Return, true, 0},
      {"rest naming no motif", Role::Rest, false, 1},
      {"rest naming a motif without notes", Role::Rest, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session = demo_session();
    if (c.motif_exists) {
      Motif empty;
      empty.id = 50;
      empty.name = "empty";
      empty.phrase.length = 3840;
      session.motifs.push_back(empty);
    }
    Block& block = session.blocks[1];
    block.role = c.role;
    block.motif = 50;
    block.choice = 2;
    refresh_block(session, 1);
    ASSERT_EQ(session.blocks[1].options.size(), c.options);
    EXPECT_EQ(session.blocks[1].choice, 0u);
    if (c.options > 0) {
      EXPECT_EQ(session.blocks[1].options[0].strategy, Strategy::Silence);
      EXPECT_EQ(session.blocks[1].options[0].phrase.length, 7680u);
    }
  }
}

// A choice past the options is lowered to the last option, and one within range is kept.
TEST_F(StoryTest, RefreshLowersAChoicePastTheOptions) {
  session = demo_session();
  session.blocks[0].choice = 9;
  session.blocks[2].choice = 1;
  refresh_blocks(session);
  EXPECT_EQ(session.blocks[0].choice, session.blocks[0].options.size() - 1);
  EXPECT_EQ(session.blocks[2].choice, std::min<std::uint64_t>(1, session.blocks[2].options.size() - 1));
}

// A low register bound above the high one makes generation fail. Each block is left with no
// options and choice 0, rather than stale ones.
TEST_F(StoryTest, RefreshFailureLeavesNoOptions) {
  session = demo_session();
  session.settings.low = 90;  // outside the valid register
  session.settings.high = 80;
  refresh_blocks(session);
  for (const Block& block : session.blocks) {
    EXPECT_TRUE(block.options.empty());
    EXPECT_EQ(block.choice, 0u);
  }
}

// A kept block keeps its options while they still fit, even through a change of root. In 3/4 its
// two bars are 5760 ticks and the saved 7680-tick option no longer fits, so the block gets fresh
// options while staying kept.
TEST_F(StoryTest, KeptBlockKeepsItsOptionsWhileTheyFit) {
  session = demo_session();
  Block& kept = session.blocks[1];
  kept.kept = true;
  Candidate saved;
  saved.strategy = Strategy::SavedIdea;
  saved.explanation = "Saved working gesture.";
  saved.phrase = motif_of_bars(2);
  kept.options = {saved};
  kept.choice = 0;
  const std::vector<Candidate> kept_options = kept.options;

  session.settings.root = 5;
  refresh_blocks(session);
  EXPECT_EQ(session.blocks[1].options, kept_options);
  expect_fresh_options(session, 0);

  // In 3/4 the kept option is too long for the block, so it is generated again.
  session.settings.meter = {3, 4};
  refresh_blocks(session);
  EXPECT_TRUE(session.blocks[1].kept);
  expect_fresh_options(session, 1);
  EXPECT_EQ(session.blocks[1].options[0].phrase.length, 5760u);
}

// True only for a kept block whose choice indexes an option that fits its bars. Making the block 3
// bars makes the two-bar choice no longer fit.
TEST_F(StoryTest, KeptChoiceFitsOnlyKeptBlocksWithAFittingChoice) {
  session = demo_session();
  Block block = session.blocks[0];
  EXPECT_FALSE(kept_choice_fits(session, block));
  block.kept = true;
  EXPECT_TRUE(kept_choice_fits(session, block));
  block.choice = block.options.size();
  EXPECT_FALSE(kept_choice_fits(session, block));
  block.choice = 0;
  block.bars = 3;
  EXPECT_FALSE(kept_choice_fits(session, block));
}

// another_take raises the take by one, clears kept, resets choice to 0 and regenerates only that
// block. Block 0's out-of-range choice of 9 shows that no refresh reached it. An index past the
// end is a no-op.
TEST_F(StoryTest, AnotherTakeUnkeepsAndRegeneratesOneBlock) {
  session = demo_session();
  session.blocks[2].kept = true;
  session.blocks[2].choice = session.blocks[2].options.size() - 1;
  session.blocks[0].choice = 9;  // no refresh reaches the other blocks
  const Current before = session;

  another_take(session, 2);
  EXPECT_EQ(session.blocks[2].take, 1u);
  EXPECT_FALSE(session.blocks[2].kept);
  EXPECT_EQ(session.blocks[2].choice, 0u);
  expect_fresh_options(session, 2);
  EXPECT_EQ(session.blocks[0], before.blocks[0]);

  const Current after = session;
  another_take(session, 4);
  EXPECT_EQ(session, after);
}

// Raises the seed by one (42 to 43) and regenerates every block that is not kept. Block 3 is kept,
// so its options stay.
TEST_F(StoryTest, NewTakesEverywhereSkipsKeptBlocks) {
  session = demo_session();
  session.blocks[3].kept = true;
  const Current before = session;

  new_takes_everywhere(session);
  EXPECT_EQ(session.settings.seed, 43u);
  EXPECT_EQ(session.blocks[3].options, before.blocks[3].options);
  for (std::size_t i = 0; i < 3; ++i) expect_fresh_options(session, i);
}

// Each press searches higher takes, at most MAX_TAKE_SEARCH past the current one, for an option
// set that differs from the current one by same_options. It stores the take it found, unkeeps the
// block, resets choice to 0 and leaves the other blocks alone.
TEST_F(StoryTest, AnotherDistinctTakeGivesADifferentSetOnEveryPress) {
  session = demo_session();
  constexpr int PRESSES = 12;
  for (std::size_t index = 0; index < session.blocks.size(); ++index) {
    session.blocks[index].kept = true;
    for (int press = 0; press < PRESSES; ++press) {
      const Current before = session;
      ASSERT_TRUE(another_distinct_take(session, index).ok()) << "block " << index << " press " << press;
      const Block& block = session.blocks[index];
      EXPECT_FALSE(same_options(block.options, before.blocks[index].options)) << "block " << index;
      EXPECT_GT(block.take, before.blocks[index].take);
      EXPECT_LE(block.take, before.blocks[index].take + MAX_TAKE_SEARCH);
      EXPECT_FALSE(block.kept);
      EXPECT_EQ(block.choice, 0u);
      expect_fresh_options(session, index);  // the stored take gives the same set again
      for (std::size_t other = 0; other < session.blocks.size(); ++other) {
        if (other == index) continue;
        EXPECT_EQ(session.blocks[other], before.blocks[other]);
      }
    }
  }
}

TEST_F(StoryTest, NoOtherTakeLeavesTheBlockAndTheSessionAsTheyWere) {
  // One fully locked note: every strategy gives the motif back, whatever the take or seed.
  Phrase locked = motif_of_bars(1);
  // One fully locked note makes every strategy return the motif, so no take or seed can give a
  // different set.
  locked.notes.resize(1);
  locked.notes[0].locked = true;
  const auto id = add_motif(session, "Still", locked);
  ASSERT_TRUE(id.ok());
  append(*id, Role::Departure, 1);
  append(*id, Role::Answer, 1);
  session.blocks[0].kept = true;
  ASSERT_EQ(session.blocks[0].options.size(), 1u);
  const Current before = session;

  EXPECT_EQ(testing::message_of(another_distinct_take(session, 0)),
            "No other options for this block with these settings.");
  EXPECT_EQ(session, before);
  // The storyboard-wide search also fails, with its own message, and leaves the session as it was.
  EXPECT_EQ(testing::message_of(distinct_new_takes_everywhere(session)),
            "No other options for any block with these settings.");
  EXPECT_EQ(session, before);
  EXPECT_TRUE(another_distinct_take(session, 7).ok());  // past the end: nothing to do
  EXPECT_EQ(session, before);
}

// Raises the seed by 1 up to MAX_TAKE_SEARCH until at least one block that is not kept gets a
// different set. Kept block 3 is not changed.
TEST_F(StoryTest, DistinctNewTakesEverywhereChangesSomeUnkeptBlock) {
  session = demo_session();
  session.blocks[3].kept = true;
  const Current before = session;
  ASSERT_TRUE(distinct_new_takes_everywhere(session).ok());
  EXPECT_GT(session.settings.seed, before.settings.seed);
  EXPECT_LE(session.settings.seed, before.settings.seed + MAX_TAKE_SEARCH);
  EXPECT_EQ(session.blocks[3].options, before.blocks[3].options);
  bool changed = false;
  for (std::size_t i = 0; i < 3; ++i) {
    expect_fresh_options(session, i);
    changed = changed || !same_options(session.blocks[i].options, before.blocks[i].options);
  }
  EXPECT_TRUE(changed);
}

// same_options compares the sets with order ignored but counts kept: {a, b} equals {b, a} but not
// {a, a}. Sets of different sizes differ, and two empty sets are equal.
TEST(StoryOptions, SameOptionsIgnoresOrderOnly) {
  Candidate a;
  a.strategy = Strategy::Quote;
  Candidate b = a;
  b.strategy = Strategy::NewRhythm;
  EXPECT_TRUE(same_options({a, b}, {b, a}));
  EXPECT_FALSE(same_options({a, b}, {a, a}));
  EXPECT_FALSE(same_options({a}, {a, b}));
  EXPECT_TRUE(same_options({}, {}));
}

}  // namespace
}  // namespace sorto
