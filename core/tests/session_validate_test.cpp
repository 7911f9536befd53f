/*
 * Checks validate_session, which reports the message of the first rule a session breaks, or
 * success. Each Case changes a fresh copy of demo_session, and message_of turns the result into
 * "ok" or the message. Cases that break two rules at once pin parts of the checking order: version
 * before tempo, settings before performance, harmony before tempo, tempo before counts, and motifs
 * before blocks.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "sorto/session_json.hpp"
#include "sorto/testing/support.hpp"
#include "sorto/text.hpp"

namespace sorto {
namespace {

using testing::message_of;

// One note in a phrase of any given length, used to build a motif longer than the limit.
Phrase one_note_phrase(Tick length) { return Phrase{{Note{0, 480, 60, 90, false, false, false}}, length}; }

// Motif 0 names no motif; rests pass without one (see "rest names no motif").
Block rest_block(std::uint64_t id, std::uint8_t bars) {
  Block block;
  block.id = id;
  block.motif = 0;
  block.role = Role::Rest;
  block.bars = bars;
  return block;
}

struct Case {
  const char* name;
  // Mutates a fresh demo copy; an empty change must leave the demo valid.
  std::function<void(Current&)> change;
  std::string expected;
};

TEST(SessionValidate, ChecksInOrder) {
  const std::string motif(messages::INVALID_MOTIF);
  const std::string block(messages::INVALID_BLOCK);
  const Case cases[] = {
      {"the demo", [](Current&) {}, "ok"},
      {"later version", [](Current& s) { s.version = 5; }, std::string(messages::SESSION_VERSION)},
      {"version before tempo",
       [](Current& s) {
         s.version = 3;
         s.tempo = 0;
       },
       std::string(messages::SESSION_VERSION)},
      {"settings", [](Current& s) { s.settings.root = 12; }, std::string(messages::SETTINGS_RANGE)},
      {"settings before performance",
       [](Current& s) {
         s.settings.meter = Meter{6, 4};
         s.performance.voices[0].gate = 0;
       },
       std::string(messages::METER)},
      {"performance",
       [](Current& s) {
         s.performance.mode = RoleMode::Alternating;
         s.performance.voices[1].channel = 0;
       },
       std::string(messages::SHARED_CHANNEL)},
      {"harmony", [](Current& s) { s.harmony.length = 3840; }, std::string(messages::EMPTY_HARMONY_LENGTH)},
      {"harmony before tempo",
       [](Current& s) {
         s.harmony.length = 3840;
         s.tempo = 10;
       },
       std::string(messages::EMPTY_HARMONY_LENGTH)},
      {"slowest tempo", [](Current& s) { s.tempo = 30.0; }, "ok"},
      {"fastest tempo", [](Current& s) { s.tempo = 300.0; }, "ok"},
      {"tempo too slow", [](Current& s) { s.tempo = 29.999; }, std::string(messages::SESSION_TEMPO)},
      {"tempo too fast", [](Current& s) { s.tempo = 300.001; }, std::string(messages::SESSION_TEMPO)},
      {"tempo not a number", [](Current& s) { s.tempo = std::numeric_limits<double>::quiet_NaN(); },
       std::string(messages::SESSION_TEMPO)},
      {"tempo before counts",
       [](Current& s) {
         s.tempo = 1000;
         // Copies of block 0 also repeat its id, but the tempo message must still come first.
         s.blocks.resize(33, s.blocks[0]);
       },
       std::string(messages::SESSION_TEMPO)},
      {"33 blocks", [](Current& s) { s.blocks.resize(33, s.blocks[0]); },
       std::string(messages::SESSION_COUNTS)},
      {"17 motifs", [](Current& s) { s.motifs.resize(17, s.motifs[0]); },
       std::string(messages::SESSION_COUNTS)},
      {"motif id at next_id", [](Current& s) { s.motifs[0].id = s.next_id; }, motif},
      {"motif ids repeat", [](Current& s) { s.motifs.push_back(s.motifs[0]); }, motif},
      {"motif name of 60 characters", [](Current& s) { s.motifs[0].name = std::string(60, 'x'); }, "ok"},
      {"motif name counts characters, not bytes",
       [](Current& s) {
         s.motifs[0].name.clear();
         // Sixty é are 120 bytes, yet they pass, because the 60 limit counts characters.
         for (int i = 0; i < 60; ++i) s.motifs[0].name += "\u00e9";
       },
       "ok"},
      {"motif name of 61 characters", [](Current& s) { s.motifs[0].name = std::string(61, 'x'); }, motif},
      {"motif phrase", [](Current& s) { s.motifs[0].phrase.notes[0].velocity = 0; },
       std::string(messages::NOTE_VALUES)},
      {"motif of nine bars", [](Current& s) { s.motifs[0].phrase = one_note_phrase(9 * 3840); },
       fill(messages::MOTIF_TOO_LONG, 8, "4/4")},
      {"motif before blocks",
       [](Current& s) {
         s.motifs[0].id = 99;
         s.blocks[0].bars = 0;
       },
       motif},
      {"block id at next_id", [](Current& s) { s.blocks[0].id = s.next_id; }, block},
      {"block shares a motif's id", [](Current& s) { s.blocks[2].id = 1; }, block},
      {"block shares an earlier block's id", [](Current& s) { s.blocks[3].id = s.blocks[0].id; }, block},
      {"block of 0 bars", [](Current& s) { s.blocks[0].bars = 0; }, block},
      {"block of 9 bars", [](Current& s) { s.blocks[0].bars = 9; }, block},
      {"block names no motif", [](Current& s) { s.blocks[0].motif = 42; }, block},
      {"rest names no motif",
       [](Current& s) {
         s.blocks[0].role = Role::Rest;
         s.blocks[0].motif = 42;
       },
       "ok"},
      {"four options", [](Current& s) { s.blocks[0].options.resize(4, s.blocks[0].options[0]); }, block},
      {"choice past the options", [](Current& s) { s.blocks[0].choice = s.blocks[0].options.size(); }, block},
      {"choice without options",
       [](Current& s) {
         s.blocks[0].options.clear();
         s.blocks[0].choice = 7;
       },
       "ok"},
      {"option phrase",
       [](Current& s) {
         // Repeating the first note makes two notes overlap.
         s.blocks[0].options[0].phrase.notes.push_back(s.blocks[0].options[0].phrase.notes[0]);
       },
       std::string(messages::OVERLAP)},
      {"empty option phrase", [](Current& s) { s.blocks[0].options[0].phrase.notes.clear(); }, "ok"},
      {"option length", [](Current& s) { s.blocks[0].options[0].phrase.length += 1; },
       std::string(messages::OPTION_LENGTH)},
      {"33 bars",
       [](Current& s) {
         // The ids 2..6 hold 1+8+8+8+8 = 33 bars. next_id is raised to 100 so that id 6, the
         // demo's next_id, is not an id error.
         s.blocks.clear();
         s.next_id = 100;
         for (std::uint64_t id = 2; id < 7; ++id) s.blocks.push_back(rest_block(id, id == 2 ? 1 : 8));
       },
       fill(messages::STORY_BARS, 32)},
      {"32 bars",
       [](Current& s) {
         s.blocks.clear();
         for (std::uint64_t id = 2; id < 6; ++id) s.blocks.push_back(rest_block(id, 8));
       },
       "ok"},
      {"bar total wider than 8 bits",
       [](Current& s) {
         s.blocks.clear();
         s.next_id = 100;
         // 32 blocks of 8 bars make 256 bars, past what 8 bits can hold. The total must still read
         // as too large rather than wrap to 0.
         for (std::uint64_t id = 2; id < 34; ++id) s.blocks.push_back(rest_block(id, 8));
       },
       fill(messages::STORY_BARS, 32)},
  };
  for (const Case& c : cases) {
    // Every case starts from the same demo, so the changes do not build on one another.
    Current session = demo_session();
    c.change(session);
    EXPECT_EQ(message_of(validate_session(session)), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace sorto
