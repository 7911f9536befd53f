/*
 * Checks how render_storyboard lays a session's blocks end to end into one timeline, and how each
 * block's join reshapes its tail against the next block's first note. The RenderTest fixture
 * starts from default_session and builds blocks with add, each holding one option whose phrase
 * spans the block. It then renders and compares notes through describe, which prints start,
 * length, pitch, velocity and lock flags so that failures read as text. Cases cover the failures
 * (no blocks, nothing audible, too many notes), silent blocks keeping their time, the chosen
 * option, and the Breath, Pickup and Approach joins with their lock rules.
 */
#include "sorto/render.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "sorto/story.hpp"
#include "sorto/testing/support.hpp"

namespace sorto {
namespace {

// Lock flags for make_note; each defaults to false, so a case names only the flag it sets.
struct Locks {
  bool locked = false;
  bool pitch_locked = false;
  bool rhythm_locked = false;
};

// Builds the note through testing::note and then copies the three lock flags onto it, so expected
// and rendered notes compare flag for flag.
Note make_note(Tick start, Tick duration, std::uint8_t pitch, std::uint8_t velocity = 90, Locks locks = {}) {
  Note note = testing::note(start, duration, pitch, velocity);
  note.locked = locks.locked;
  note.pitch_locked = locks.pitch_locked;
  note.rhythm_locked = locks.rhythm_locked;
  return note;
}

std::string describe(const std::vector<Note>& notes) {
  std::ostringstream out;
  for (const Note& n : notes) {
    // Ticks and both byte fields are printed as numbers, and the letters L, P and R appear only
    // for set flags. Two notes that differ in any of these fields therefore give different
    // strings.
    out << "[" << n.start << "+" << n.duration << " p" << int(n.pitch) << " v" << int(n.velocity)
        << (n.locked ? " L" : "") << (n.pitch_locked ? " P" : "") << (n.rhythm_locked ? " R" : "") << "] ";
  }
  return out.str();
}

class RenderTest : public ::testing::Test {
 protected:
  // The default session is C natural minor with a register of 48 to 84, and these decide the
  // pitches the join cases expect. Its 4/4 meter gives 3840 ticks a bar.
  Current session = default_session();

  // For example, 2 bars of 4/4 give 2 × 3840 = 7680 ticks.
  Tick block_length(std::uint8_t bars) const { return bars * bar_ticks(session.settings.meter); }

  // A block whose only option holds the given notes.
  Block& add(std::uint8_t bars, std::vector<Note> notes, Join join = Join::Cut, Role role = Role::Statement) {
    Block block;
    // Takes the session's next id and advances it, so successive blocks get distinct ids.
    block.id = session.next_id++;
    block.role = role;
    block.bars = bars;
    block.join = join;
    Candidate option;
    // Rest blocks get the Silence strategy and all others get Quote; the phrase length always
    // equals the block's length in ticks.
    option.strategy = role == Role::Rest ? Strategy::Silence : Strategy::Quote;
    option.phrase.notes = std::move(notes);
    option.phrase.length = block_length(bars);
    block.options.push_back(option);
    session.blocks.push_back(block);
    // The returned reference points into session.blocks and is valid only until the next add,
    // since push_back may reallocate. Tests change a block before adding another.
    return session.blocks.back();
  }

  Block& add_rest(std::uint8_t bars) { return add(bars, {}, Join::Cut, Role::Rest); }

  Phrase render() {
    const auto rendered = render_storyboard(session);
    // A failed render is reported but returns an empty phrase, so the calling test goes on to fail
    // on its own checks instead of dereferencing an error.
    EXPECT_TRUE(rendered.ok()) << rendered.error();
    return rendered.ok() ? *rendered : Phrase{};
  }

  // The notes of the first block after rendering (they sit at offset 0).
  std::vector<Note> first_block_notes() {
    const Phrase timeline = render();
    std::vector<Note> notes;
    for (const Note& note : timeline.notes) {
      // Keeps the notes that start before the first block's length. This assumes the first block
      // sits at offset 0, and it still catches pickup notes, which start inside that block.
      if (note.start < block_length(session.blocks[0].bars)) notes.push_back(note);
    }
    return notes;
  }
};

TEST_F(RenderTest, EmptyStoryboardAsksForBlocks) {
  const auto rendered = render_storyboard(session);
  ASSERT_FALSE(rendered.ok());
  EXPECT_EQ(rendered.error(), messages::NO_BLOCKS);
}

TEST_F(RenderTest, StoryboardWithoutNotesIsSilent) {
  add_rest(1);
  add_rest(2);
  // Blocks with no options, or with a choice past the last option, count as silent like rests, so
  // the whole storyboard has nothing to play.
  Block& no_options = add(2, {make_note(0, 480, 60)});
  no_options.options.clear();
  Block& choice_past_options = add(1, {make_note(0, 480, 60)});
  choice_past_options.choice = 1;

  const auto rendered = render_storyboard(session);
  ASSERT_FALSE(rendered.ok());
  EXPECT_EQ(rendered.error(), messages::SILENT_STORY);
}

TEST_F(RenderTest, BlocksAreLaidEndToEndAndSilentBlocksKeepTheirTime) {
  add(2, {make_note(0, 960, 60, 80, {.locked = true}), make_note(3840, 960, 63)});
  add_rest(1);
  Block& without_options = add(1, {make_note(0, 480, 70)});
  without_options.options.clear();
  add(2, {make_note(0, 480, 67, 100, {.pitch_locked = true}),
          make_note(960, 480, 65, 70, {.rhythm_locked = true})});

  const Phrase timeline = render();
  // Offsets: 2 bars (7680) plus the rest (3840) give 11520, and the option-less bar adds 3840 to
  // reach 15360. The last block's notes therefore land at 15360 and 15360 + 960 = 16320, and the
  // total is 15360 + 7680 = 23040. With Cut joins, velocities and lock flags pass through
  // unchanged.
  EXPECT_EQ(timeline.length, 23040u);
  const std::vector<Note> expected = {
      make_note(0, 960, 60, 80, {.locked = true}),
      make_note(3840, 960, 63),
      make_note(15360, 480, 67, 100, {.pitch_locked = true}),
      make_note(16320, 480, 65, 70, {.rhythm_locked = true}),
  };
  EXPECT_EQ(describe(timeline.notes), describe(expected));
}

TEST_F(RenderTest, StatementRestReturnSpansNineteenThousandTwoHundredTicks) {
  add(2, {make_note(0, 960, 60)});
  add_rest(1);
  add(2, {make_note(0, 960, 67), make_note(3840, 960, 65)}, Join::Cut, Role::Return);

  const Phrase timeline = render();
  // 2 + 1 + 2 bars of 3840 give 19200. The return starts at 11520, so its note at 3840 lands at
  // 15360.
  EXPECT_EQ(timeline.length, 19200u);
  ASSERT_EQ(timeline.notes.size(), 3u);
  EXPECT_EQ(timeline.notes[1].start, 11520u);
  EXPECT_EQ(timeline.notes[2].start, 15360u);
}

TEST_F(RenderTest, ChosenOptionIsRendered) {
  Block& block = add(1, {make_note(0, 480, 60)});
  Candidate second = block.options[0];
  second.phrase.notes = {make_note(960, 240, 72)};
  block.options.push_back(second);
  // Choice indexes options, so 1 selects the copy with the moved note.
  block.choice = 1;

  EXPECT_EQ(describe(render().notes), describe({make_note(960, 240, 72)}));
}

TEST_F(RenderTest, BreathShortensOnlyALastNoteThatCrossesTheLastHalfBeat) {
  struct Case {
    const char* name;
    Note last;
    Tick expected_duration;
  };
  // Two bars end at 7680, so the last half beat starts at 7200. The note at 6720 lasting 960
  // reaches 7680 and is cut to 480 so that it ends at 7200. A note ending at 7200, or starting at
  // or after it, is left alone. Locked and rhythm-locked notes keep their length, while a pitch
  // lock does not stop the cut.
  const Case cases[] = {
      {"crosses the last half beat", make_note(6720, 960, 62), 480},
      {"ends exactly where the air starts", make_note(6240, 960, 62), 960},
      {"starts where the air starts", make_note(7200, 480, 62), 480},
      {"starts inside the air", make_note(7400, 100, 62), 100},
      {"locked", make_note(6720, 960, 62, 90, {.locked = true}), 960},
      {"rhythm locked", make_note(6720, 960, 62, 90, {.rhythm_locked = true}), 960},
      {"pitch locked", make_note(6720, 960, 62, 90, {.pitch_locked = true}), 480},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty storyboard, while next_id keeps advancing across cases.
    session.blocks.clear();
    add(2, {make_note(0, 3000, 60), c.last}, Join::Breath);
    add_rest(1);  // no target: breathing does not need one

    const std::vector<Note> notes = first_block_notes();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].duration, 3000u);
    EXPECT_EQ(notes[1].start, c.last.start);
    EXPECT_EQ(notes[1].duration, c.expected_duration);
  }
}

TEST_F(RenderTest, JoinOfTheLastBlockHasNoEffect) {
  // The second block is last, so its join has no following block to shape. The block lands
  // unchanged at 3840, and its note at 6720 lands at 10560.
  for (Join join : {Join::Breath, Join::Pickup, Join::Approach}) {
    SCOPED_TRACE(JOIN_NAMES[static_cast<int>(join)]);
    session.blocks.clear();
    add(1, {make_note(0, 480, 67)});
    add(2, {make_note(0, 960, 60), make_note(6720, 960, 72)}, join);

    const Phrase timeline = render();
    EXPECT_EQ(describe(timeline.notes),
              describe({make_note(0, 480, 67), make_note(3840, 960, 60), make_note(10560, 960, 72)}));
  }
}

TEST_F(RenderTest, PickupWalksTowardTheNextFirstNote) {
  struct Case {
    std::uint8_t coming_from;
    std::uint8_t target_velocity;
    std::uint8_t far_pitch, near_pitch;
    std::uint8_t far_velocity, near_velocity;
  };
  // C natural minor, register 48-84, target G (67).
  const Case cases[] = {
      {72, 90, 70, 68, 72, 80},  // from above: two steps above, then one
      {60, 90, 63, 65, 72, 80},  // from below
      {67, 90, 63, 65, 72, 80},  // from the target itself counts as from below
      {72, 10, 70, 68, 1, 1},   {72, 19, 70, 68, 1, 9},
  };
  // The last beat of two bars spans 6720 to 7680. The note at 5760 is cut to 960 so that it ends
  // at 6720, and the note at 7200 is dropped. Two half-beat notes at 6720 and 7200 then step
  // through the scale toward 67: from 72 down via 70 and 68, and from 60 or 67 up via 63 and 65.
  // Their velocities in these cases are the target's minus 18 and minus 10, never below 1: 90
  // gives 72 and 80, 19 gives 1 and 9, and 10 gives 1 and 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "from " << int(c.coming_from) << " velocity " << int(c.target_velocity));
    session.blocks.clear();
    // The note crossing the last beat is cut at it; the one inside the last beat goes.
    add(2, {make_note(0, 960, 60), make_note(5760, 1440, c.coming_from, 70, {}), make_note(7200, 480, 50)},
        Join::Pickup);
    add(1, {make_note(0, 960, 67, c.target_velocity)});

    const std::vector<Note> expected = {
        make_note(0, 960, 60),
        make_note(5760, 960, c.coming_from, 70),
        make_note(6720, 480, c.far_pitch, c.far_velocity),
        make_note(7200, 480, c.near_pitch, c.near_velocity),
    };
    EXPECT_EQ(describe(first_block_notes()), describe(expected));
  }
}

TEST_F(RenderTest, PickupWithNothingLeftComesFromTheRemovedLastNote) {
  // Both notes lie inside the last beat and are removed. The direction still comes from the last
  // of them, 72, which is above the target 67, hence 70 then 68.
  add(2, {make_note(6800, 300, 60), make_note(7200, 480, 72)}, Join::Pickup);
  add(1, {make_note(0, 960, 67)});

  EXPECT_EQ(describe(first_block_notes()),
            describe({make_note(6720, 480, 70, 72), make_note(7200, 480, 68, 80)}));
}

TEST_F(RenderTest, PickupFillsTheLastBeatOfCompoundAndOddMeters) {
  struct Case {
    Meter meter;
    Tick pickup_start;
    Tick half_beat;
  };
  // The last beat is one beat unit of the meter: a dotted quarter of 1440 in 6/8 and 12/8, an
  // eighth of 480 in 7/8, and a quarter of 960 in 3/4. The pickup fills it with two notes half as
  // long. The first note stays, so three notes remain, and the timeline stays two bars long.
  const Case cases[] = {
      {{6, 8}, 2880 - 1440, 720},
      {{12, 8}, 5760 - 1440, 720},
      {{7, 8}, 3360 - 480, 240},
      {{3, 4}, 2880 - 960, 480},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(meter_label(c.meter));
    session.blocks.clear();
    // Setting the meter after clearing makes add size the new blocks from it, since block_length
    // reads the current meter.
    session.settings.meter = c.meter;
    add(1, {make_note(0, 200, 72)}, Join::Pickup);
    add(1, {make_note(0, 200, 67)});

    const std::vector<Note> notes = first_block_notes();
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[1].start, c.pickup_start);
    EXPECT_EQ(notes[1].duration, c.half_beat);
    EXPECT_EQ(notes[2].start, c.pickup_start + c.half_beat);
    EXPECT_EQ(notes[2].duration, c.half_beat);
    EXPECT_EQ(render().length, 2 * bar_ticks(c.meter));
  }
}

TEST_F(RenderTest, PickupNeedsATargetAndNoLockInTheLastBeat) {
  enum class Next { Notes, Rest, NoOptions, ChoicePastOptions };
  struct Case {
    const char* name;
    Locks locks;
    Next next;
  };
  const Case cases[] = {
      {"locked note in the last beat", {.locked = true}, Next::Notes},
      {"pitch-locked note in the last beat", {.pitch_locked = true}, Next::Notes},
      {"rhythm-locked note in the last beat", {.rhythm_locked = true}, Next::Notes},
      {"next block is a rest", {}, Next::Rest},
      {"next block has no options", {}, Next::NoOptions},
      {"next block's choice is past its options", {}, Next::ChoicePastOptions},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session.blocks.clear();
    // The second note runs from 6000 to 7000, reaching into the last beat at 6720, so each kind of
    // lock on it blocks the pickup.
    const std::vector<Note> own = {make_note(0, 960, 60), make_note(6000, 1000, 72, 90, c.locks)};
    add(2, own, Join::Pickup);
    // Without a next block holding a playable option there is no target pitch, and the block is
    // rendered as written.
    Block& next = c.next == Next::Rest ? add_rest(1) : add(1, {make_note(0, 960, 67)});
    if (c.next == Next::NoOptions) next.options.clear();
    if (c.next == Next::ChoicePastOptions) next.choice = 1;

    EXPECT_EQ(describe(first_block_notes()), describe(own));
  }
}

TEST_F(RenderTest, LockBeforeTheLastBeatDoesNotStopAPickup) {
  // The rhythm-locked note ends exactly at 6720, where the last beat begins. It therefore lies
  // outside the last beat, and the pickup still fills that beat.
  add(2, {make_note(0, 960, 60, 90, {.locked = true}), make_note(5760, 960, 72, 90, {.rhythm_locked = true})},
      Join::Pickup);
  add(1, {make_note(0, 960, 67)});

  const std::vector<Note> expected = {
      make_note(0, 960, 60, 90, {.locked = true}),
      make_note(5760, 960, 72, 90, {.rhythm_locked = true}),
      make_note(6720, 480, 70, 72),
      make_note(7200, 480, 68, 80),
  };
  EXPECT_EQ(describe(first_block_notes()), describe(expected));
}

TEST_F(RenderTest, ApproachStepsNextToTheTarget) {
  struct Case {
    const char* name;
    std::uint8_t target;
    std::uint8_t last_pitch;
    Locks locks;
    std::uint8_t expected;
  };
  // C natural minor, register 48-84: 48 and 84 are its lowest and highest scale pitches.
  const Case cases[] = {
      {"from above", 67, 72, {}, 68},
      {"from below", 67, 60, {}, 65},
      {"from the target itself", 67, 67, {}, 65},
      {"target at the register floor", 48, 40, {}, 50},
      {"target at the register ceiling", 84, 90, {}, 82},
      {"locked", 67, 72, {.locked = true}, 72},
      {"pitch locked", 67, 72, {.pitch_locked = true}, 72},
      {"rhythm locked", 67, 72, {.rhythm_locked = true}, 68},
  };
  // The last note moves to the scale pitch next to the target, on the side it comes from: 72 above
  // 67 gives 68, 60 below gives 65, and the target itself counts as below. Where that side lies
  // outside the register, the other side is used: 48 has no scale pitch beneath it, so 50; 84 has
  // none above, so 82. Locked and pitch-locked notes keep 72, while a rhythm lock still lets the
  // pitch change.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session.blocks.clear();
    add(2, {make_note(0, 960, 62), make_note(6720, 960, c.last_pitch, 90, c.locks)}, Join::Approach);
    add(1, {make_note(0, 960, c.target)});

    const std::vector<Note> expected = {make_note(0, 960, 62), make_note(6720, 960, c.expected, 90, c.locks)};
    EXPECT_EQ(describe(first_block_notes()), describe(expected));
  }
}

TEST_F(RenderTest, ApproachWithoutTargetLeavesTheNote) {
  add(2, {make_note(6720, 960, 72)}, Join::Approach);
  add_rest(1);
  EXPECT_EQ(describe(first_block_notes()), describe({make_note(6720, 960, 72)}));
}

TEST_F(RenderTest, TooManyNotesFailValidation) {
  std::vector<Note> dense;
  // Starts fall every 20 ticks, capped at 1100 notes, all inside the 8-bar block of 30720 ticks.
  // Two such blocks give 2200 notes in the timeline.
  for (Tick start = 0; start < 30720 && dense.size() < 1100; start += 20)
    dense.push_back(make_note(start, 10, 60));
  add(8, dense);
  add(8, dense);

  const auto rendered = render_storyboard(session);
  ASSERT_FALSE(rendered.ok());
  EXPECT_EQ(rendered.error(), messages::NOTE_COUNT);
}

TEST(RenderDemo, DemoSessionRendersToAValidTimeline) {
  const Current demo = demo_session();
  const auto rendered = render_storyboard(demo);
  ASSERT_TRUE(rendered.ok()) << rendered.error();
  EXPECT_EQ(rendered->length, 30720u);
  EXPECT_TRUE(validate_phrase(*rendered, MAX_BLOCK_NOTES, false).ok());
  // A second render of the same session must give the same notes.
  EXPECT_EQ(render_storyboard(demo)->notes, rendered->notes);
}

}  // namespace
}  // namespace sorto
