/*
 * Tests apply_track, which adds one track of a MidiFile to a session, as a new motif or, when its
 * fourth argument is true, as the harmony. Each test builds the file by hand, applies one track
 * and checks the returned session, the status text and new_motif. A failed import returns an error
 * string instead of a session.
 */
#include "sorto/app/track_import.hpp"

#include <gtest/gtest.h>

namespace sorto {
namespace {

// Three monophonic notes of 960, 960 and 1920 ticks ending at 3840, the default length, all on
// channel 0.
MidiTrack melody(std::string name, Tick length = 3840) {
  MidiTrack track;
  track.name = std::move(name);
  track.notes = {Note{0, 960, 60, 90, false, false, false}, Note{960, 960, 63, 90, false, false, false},
                 Note{1920, 1920, 67, 90, false, false, false}};
  track.length = length;
  track.channels = {0};
  return track;
}

TEST(TrackImport, FirstMotifTakesMeterAndTempoAndBuildsTheStoryboard) {
  MidiFile file;
  file.tempo = 96.4;
  file.meter = Meter{3, 4};
  file.tracks = {melody("Lead", 2880)};
  // The last note is cut to 960 ticks so the melody ends at 2880, the track length, one bar of 3/4
  // at 960 ticks a quarter.
  file.tracks[0].notes.back().duration = 960;

  auto applied = apply_track(default_session(), file, 0, false, Template::StoryArc);
  ASSERT_TRUE(applied.ok()) << applied.error();
  const Current& session = applied->session;
  EXPECT_EQ(session.settings.meter, (Meter{3, 4}));
  // 96.4 rounds to 96, and it is taken because the session holds no motif yet.
  EXPECT_EQ(session.tempo, 96.0);
  ASSERT_EQ(session.motifs.size(), 1u);
  EXPECT_EQ(session.motifs[0].name, "Lead");
  EXPECT_EQ(applied->new_motif, session.motifs[0].id);
  ASSERT_EQ(session.blocks.size(), 4u);
  EXPECT_FALSE(session.blocks[0].options.empty());
  EXPECT_EQ(applied->status,
            "Added Lead to the bin. Click its notes to lock what must survive. Session meter set to 3/4 from "
            "the file.");
}

TEST(TrackImport, LaterMotifKeepsMeterAndTempoAndRefreshes) {
  Current session = demo_session();
  MidiFile file;
  file.tempo = 62.5;
  file.meter = Meter{3, 4};
  file.tracks = {melody("Second")};
  file.tracks[0].warnings = {"Controllers are not imported."};

  auto applied = apply_track(session, file, 0, false, Template::Build);
  ASSERT_TRUE(applied.ok()) << applied.error();
  // demo_session already holds motifs, so its 4/4 and 140 stay; the file's 3/4 only shows up in
  // the status.
  EXPECT_EQ(applied->session.settings.meter, (Meter{4, 4}));
  EXPECT_EQ(applied->session.tempo, 140.0);
  EXPECT_EQ(applied->session.blocks.size(), session.blocks.size());  // no template over existing blocks
  EXPECT_EQ(
      applied->status,
      "Added Second to the bin. Click its notes to lock what must survive. Controllers are not imported. "
      "The file is in 3/4; the session stays in 4/4.");
}

TEST(TrackImport, TempoRoundsHalfAwayFromZeroAndOnlyInRange) {
  struct Case {
    double file_tempo;
    double expected;
  };
  // 62.5 rounds up to 63 and 96.4 down to 96; 300.0 is still accepted, while 300.2 and 29.9 are
  // out of range and leave the default session's 140.
  const Case cases[] = {{62.5, 63.0}, {96.4, 96.0}, {300.0, 300.0}, {300.2, 140.0}, {29.9, 140.0}};
  for (const Case& c : cases) {
    MidiFile file;
    file.tempo = c.file_tempo;
    file.tracks = {melody("Lead")};
    auto applied = apply_track(default_session(), file, 0, false, Template::StoryArc);
    ASSERT_TRUE(applied.ok());
    EXPECT_EQ(applied->session.tempo, c.expected) << c.file_tempo;
  }
}

TEST(TrackImport, FailuresLeaveNothingBehind) {
  MidiFile file;
  file.tracks = {melody("Chords")};
  file.tracks[0].notes.push_back(Note{0, 480, 72, 90, false, false, false});  // polyphonic
  auto motif = apply_track(default_session(), file, 0, false, Template::StoryArc);
  ASSERT_FALSE(motif.ok());
  EXPECT_EQ(motif.error(), "Overlapping notes are unsupported. Select a monophonic MIDI track.");

  // Pitch 200 lies outside MIDI's 0 to 127, so importing the note as harmony fails.
  file.tracks[0].notes = {Note{0, 480, 200, 90, false, false, false}};
  auto harmony = apply_track(default_session(), file, 0, true, Template::StoryArc);
  ASSERT_FALSE(harmony.ok());
  EXPECT_EQ(harmony.error(), "Invalid harmony note.");
}

TEST(TrackImport, HarmonyReplacesTheProgressionAndRefreshes) {
  MidiFile file;
  MidiTrack chords = melody("Pads", 7680);
  // The two notes starting at 0 sound together and make one span, the note at 3840 a second, over
  // a 7680-tick track.
  chords.notes = {Note{0, 3840, 48, 80, false, false, false}, Note{0, 3840, 55, 80, false, false, false},
                  Note{3840, 3840, 53, 80, false, false, false}};
  file.meter = Meter{3, 4};  // the meter of a harmony file changes nothing
  file.tracks = {chords};
  const Current before = demo_session();
  auto applied = apply_track(before, file, 0, true, Template::StoryArc);
  ASSERT_TRUE(applied.ok()) << applied.error();
  EXPECT_EQ(applied->session.harmony.length, 7680u);
  EXPECT_EQ(applied->session.harmony.spans.size(), 2u);
  // Harmony import leaves the meter and all other settings alone even though the file says 3/4.
  EXPECT_EQ(applied->session.settings, before.settings);
  EXPECT_EQ(applied->status, "Harmony imported from Pads. Blocks follow it now.");
  EXPECT_FALSE(applied->new_motif.has_value());
  // Block 1's options are regenerated against the new chords, so they differ from the demo's.
  EXPECT_NE(applied->session.blocks[1].options, before.blocks[1].options);
}

}  // namespace
}  // namespace sorto
