#include "logic/recording.hpp"

#include <gtest/gtest.h>

#include "editor_driver.hpp"
#include "sorto/app/track_import.hpp"
#include "sorto/text.hpp"

namespace sorto::editor {
namespace {

using testing::EditorDriver;

constexpr double TICKS_PER_SAMPLE = 0.04;  // 120 BPM at 48 kHz
constexpr std::uint64_t BEAT = 24000;

// What the audio thread does for an armed take: starts it and records two quarter notes.
void play_two_notes(NoteCapture& capture) {
  const std::uint32_t take = capture.take();
  ASSERT_TRUE(capture.start(take, TICKS_PER_SAMPLE));
  capture.push({100, take, 60, 90});
  capture.push({BEAT, take, 60, 0});
  capture.push({BEAT + 50, take, 63, 80});
  capture.push({2 * BEAT, take, 63, 0});
  capture.publish_position(3 * BEAT);
}

TEST(Recording, RecordArmsAndRecordAgainMakesOneUndoableMotif) {
  EditorDriver driver;
  driver.install(testing::refreshed_demo());
  driver.frame();
  driver.click("record grid");
  driver.click("record grid/1/8");
  driver.click("Record");
  NoteCapture& capture = driver.link().capture;
  EXPECT_EQ(capture.state(), CaptureState::Armed);
  EXPECT_EQ(driver.state().status, RECORD_RUNNING);
  EXPECT_FALSE(driver.enabled("record grid")) << "the take keeps the grid it was armed with";
  play_two_notes(capture);
  driver.frame();

  driver.key(Key::R);  // the shortcut stops as the button does
  const Current after = driver.committed();
  ASSERT_EQ(after.motifs.size(), 2u);
  const Motif& recorded = after.motifs.back();
  EXPECT_EQ(recorded.name, "Recorded motif 1");
  ASSERT_EQ(recorded.phrase.notes.size(), 2u);
  EXPECT_TRUE(same_sound(recorded.phrase.notes[1], Note{TICKS_PER_QUARTER_NOTE, TICKS_PER_QUARTER_NOTE, 63}));
  EXPECT_EQ(recorded.phrase.length, TICKS_PER_WHOLE_NOTE);
  EXPECT_EQ(driver.state().selection, Selection{MotifSelection{recorded.id}});
  EXPECT_EQ(driver.state().status, fill(sorto::messages::MOTIF_ADDED, "Recorded motif 1"));
  EXPECT_EQ(capture.state(), CaptureState::Idle);

  driver.key(Key::Z, true);
  EXPECT_EQ(driver.committed().motifs.size(), 1u);
}

// The capture lives with the plug-in: closed and opened again, the editor takes in what was
// recorded meanwhile.
TEST(Recording, ATakeFinishedWhileTheEditorWasClosedBecomesAMotifWhenItOpens) {
  EditorDriver driver;
  driver.install(testing::refreshed_demo());
  driver.frame();
  driver.click("record length");
  driver.click("record length/1 bar");
  driver.click("Record");
  NoteCapture& capture = driver.link().capture;
  play_two_notes(capture);
  driver.frame();
  driver.reopen();
  capture.end();  // the bar is over
  driver.frame();
  const Current after = driver.committed();
  ASSERT_EQ(after.motifs.size(), 2u);
  EXPECT_EQ(after.motifs.back().name, "Recorded motif 1");
  EXPECT_EQ(after.motifs.back().phrase.notes.size(), 2u);
  EXPECT_EQ(driver.state().undo.size(), 1u);
}

// Armed, a take waits for the host's bar line only when the audio thread says so (the session
// follows the host and the host plays); otherwise it starts with the next block.
TEST(Recording, OnlyATakeThatWaitsForTheHostsBarLineSaysSo) {
  EditorDriver driver;
  Current session = testing::refreshed_demo();
  session.follow_host = true;
  driver.install(session);
  driver.frame();
  NoteCapture& capture = driver.link().capture;
  driver.click("Record");
  EXPECT_EQ(driver.state().status, RECORD_RUNNING) << "the host is not playing";
  EXPECT_TRUE(driver.has("recording: Ready to record"));
  capture.publish_waits_for_bar_line(true);  // the host started
  driver.frame();
  EXPECT_EQ(driver.state().status, RECORD_WAITING);
  EXPECT_TRUE(driver.has("recording: Waiting for the bar line\u2026"));
  driver.click("Record");

  capture.publish_waits_for_bar_line(true);
  driver.click("Record");
  EXPECT_EQ(driver.state().status, RECORD_WAITING);
  EXPECT_TRUE(driver.has("recording: Waiting for the bar line\u2026"));
  play_two_notes(capture);  // the bar line came
  driver.frame();
  EXPECT_EQ(driver.state().status, RECORD_RUNNING);
  EXPECT_TRUE(driver.has("recording: Recording \u00B7 2 notes"));
}

TEST(Recording, NothingPlayedOrAFullBinLeavesTheSessionAlone) {
  EditorDriver driver;
  Current session = testing::refreshed_demo();
  driver.install(session);
  driver.frame();
  driver.click("Record");
  driver.click("Record");
  EXPECT_EQ(driver.state().status, RECORD_NOTHING);
  EXPECT_EQ(driver.committed().motifs.size(), 1u);

  while (session.motifs.size() < MAX_MOTIFS)
    ASSERT_TRUE(add_motif(session, "Copy", session.motifs[0].phrase).ok());
  driver.install(session);
  driver.frame();
  driver.click("Record");
  EXPECT_EQ(driver.state().status, "The bin holds 16 motifs. Remove one first.");
  EXPECT_EQ(driver.link().capture.state(), CaptureState::Idle);
}

}  // namespace
}  // namespace sorto::editor
