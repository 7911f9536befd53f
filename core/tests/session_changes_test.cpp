/*
 * Checks two comparisons of sessions: generation_inputs_differ, which must flag the same edits
 * whichever session comes first, and sound_relevant_change. Each table entry edits one field of a
 * copy of demo_session and states which of the two should notice. Only the meter counts for both
 * rules, and some edits, such as a block's join, choice and options, count for neither.
 */
#include "sorto/session_changes.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace sorto {
namespace {

// One edit of a field and whether each rule counts it.
struct FieldChange {
  const char* name;
  std::function<void(Current&)> edit;
  bool generation_input;
  bool sound_relevant;
};

TEST(SessionChanges, EachFieldCountsForTheRulesThatReadIt) {
  const FieldChange changes[] = {
      {"tempo", [](Current& s) { s.tempo = 96.0; }, false, false},
      {"follow host", [](Current& s) { s.follow_host = true; }, false, false},
      {"looping", [](Current& s) { s.looping = false; }, false, false},
      {"next id", [](Current& s) { s.next_id += 5; }, false, false},
      {"seed", [](Current& s) { s.settings.seed = 7; }, true, false},
      {"root", [](Current& s) { s.settings.root = 2; }, true, false},
      {"meter",
       [](Current& s) {
         s.settings.meter = {3, 4};
       },
       true, true},
      {"harmony", [](Current& s) { s.harmony.length += 3840; }, true, false},
      {"motif name", [](Current& s) { s.motifs[0].name = "Renamed"; }, false, false},
      {"motif phrase", [](Current& s) { s.motifs[0].phrase.notes[0].pitch += 1; }, true, false},
      {"motif id", [](Current& s) { s.motifs[0].id += 100; }, true, false},
      {"block role",
       [](Current& s) { s.blocks[0].role = s.blocks[0].role == Role::Rest ? Role::Statement : Role::Rest; },
       true, false},
      {"block bars", [](Current& s) { s.blocks[0].bars += 1; }, true, false},
      {"block take", [](Current& s) { s.blocks[0].take += 1; }, true, false},
      {"block kept", [](Current& s) { s.blocks[0].kept = !s.blocks[0].kept; }, true, false},
      {"block join",
       [](Current& s) { s.blocks[0].join = s.blocks[0].join == Join::Cut ? Join::Breath : Join::Cut; }, false,
       false},
      {"block choice", [](Current& s) { s.blocks[0].choice += 1; }, false, false},
      {"block options", [](Current& s) { s.blocks[0].options.clear(); }, false, false},
      {"block removed", [](Current& s) { s.blocks.pop_back(); }, true, false},
      {"voice channel", [](Current& s) { s.performance.voices[1].channel = 5; }, false, true},
      {"voice name", [](Current& s) { s.performance.voices[0].name = "Lead"; }, false, true},
      {"curve point", [](Current& s) { s.performance.voices[1].controller.points[1].value = 100; }, false,
       true},
      {"role mode", [](Current& s) { s.performance.mode = RoleMode::Alternating; }, false, true},
      {"compensated export", [](Current& s) { s.performance.compensated_export = true; }, false, true},
      {"audition", [](Current& s) { s.audition = Audition::Midi; }, false, true},
  };
  // The edits index motifs[0], blocks[0], voices[1] and points[1], so the demo session must hold
  // them; the two asserts check the first two.
  const Current before = demo_session();
  ASSERT_FALSE(before.motifs.empty());
  ASSERT_FALSE(before.blocks.empty());
  // An unchanged session must differ under neither rule.
  EXPECT_FALSE(generation_inputs_differ(before, before));
  EXPECT_FALSE(sound_relevant_change(before, before));
  for (const FieldChange& change : changes) {
    SCOPED_TRACE(change.name);
    Current after = before;
    change.edit(after);
    // Each edit has to change the session at all, or the expectations below would prove nothing.
    ASSERT_NE(after, before);
    EXPECT_EQ(generation_inputs_differ(before, after), change.generation_input);
    // Swapped arguments must give the same answer here; sound_relevant_change is checked in one
    // order only.
    EXPECT_EQ(generation_inputs_differ(after, before), change.generation_input);
    EXPECT_EQ(sound_relevant_change(before, after), change.sound_relevant);
  }
}

}  // namespace
}  // namespace sorto
