// Files written by another MIDI library (mido; tests/data/make_fixtures.py made them).
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "sorto/midi/reader.hpp"
#include "sorto/testing/support.hpp"

namespace sorto {
namespace {

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(SORTO_MIDI_TEST_DATA) + "/interop/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using testing::note;

struct ExpectedTrack {
  std::string name;
  std::vector<Note> notes;
  Tick length;
  std::vector<std::uint8_t> channels;
  bool warned;
};

struct Case {
  const char* file;
  std::optional<double> tempo;
  std::optional<Meter> meter;
  std::vector<ExpectedTrack> tracks;
};

TEST(MidiInterop, ReadsFilesWrittenByAnotherLibrary) {
  const Case cases[] = {
      // Format 0 at 96 per quarter, every note-off a running-status note-on with velocity 0;
      // a program change draws the warning; no time signature, so bars of 4/4.
      {"format0_division96.mid",
       100.0,
       std::nullopt,
       {{"Melody",
         {note(0, 480, 60, 100), note(480, 480, 62, 90), note(960, 960, 64, 80), note(2400, 240, 67, 70)},
         3840,
         {0},
         true}}},
      // Format 1 at 480: the conductor has no notes and is dropped; note-offs carry a
      // release velocity; lengths rise to whole 3/4 bars.
      {"format1_division480.mid",
       60'000'000.0 / 666'667,
       Meter{3, 4},
       {{"Bass", {note(0, 960, 36, 110), note(960, 960, 43, 100), note(1920, 960, 40, 90)}, 2880, {1}, false},
        {"Counter", {note(480, 960, 72, 60), note(1440, 1920, 74, 61)}, 5760, {2}, false}}},
      // Format 1 at 960 in 6/8: an empty named chunk is dropped, the unnamed third chunk is
      // "Track 3", and one key sounds on two channels at once.
      {"format1_division960.mid",
       150.0,
       Meter{6, 8},
       {{"Track 3",
         {note(0, 1440, 57, 80), note(720, 1440, 57, 82), note(1440, 1440, 59, 81)},
         5760,
         {3, 9},
         false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto file = parse_midi_file(fixture(c.file));
    ASSERT_TRUE(file.ok()) << file.error();
    EXPECT_EQ(file->tempo, c.tempo);
    EXPECT_EQ(file->meter, c.meter);
    ASSERT_EQ(file->tracks.size(), c.tracks.size());
    for (std::size_t i = 0; i < c.tracks.size(); ++i) {
      const MidiTrack& track = file->tracks[i];
      const ExpectedTrack& expected = c.tracks[i];
      EXPECT_EQ(track.name, expected.name);
      EXPECT_EQ(track.notes, expected.notes);
      EXPECT_EQ(track.length, expected.length);
      EXPECT_EQ(track.channels, expected.channels);
      EXPECT_EQ(track.warnings.size(), expected.warned ? 1u : 0u);
    }
  }
}

}  // namespace
}  // namespace sorto
