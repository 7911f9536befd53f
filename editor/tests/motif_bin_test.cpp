/*
 * Tests of the motif bin, the motif roll and the motif inspector, each driving a new EditorDriver.
 * Each test installs a session, which is either the default one or the refreshed demo, sometimes
 * first reshaped with add_motif, add_block, duplicate_block and refresh_blocks. It then draws a
 * frame and acts through clicks, keys and typed text. Results are read back from the committed
 * session, the state's status, selection and undo history, and the playback link.
 */
#include <gtest/gtest.h>

#include "editor_driver.hpp"
#include "logic/locks.hpp"
#include "panels/motif_panels.hpp"
#include "sorto/render.hpp"
#include "sorto/text.hpp"

namespace sorto::editor {
namespace {

using testing::EditorDriver;

// Selects the first motif of the bin and draws its inspector and roll.
void select_first_motif(EditorDriver& driver) {
  driver.click("motif card");
  ASSERT_TRUE(std::holds_alternative<MotifSelection>(driver.state().selection));
}

// The first Demo click fills the empty bin with one motif and a four-block storyboard and keeps
// the session's root and tempo. The second click finds the bin occupied, so it adds only a motif,
// leaves the blocks alone and selects the new motif.
TEST(MotifBin, DemoLoadsAStoryboardIntoAnEmptyBinAndAddsAMotifOtherwise) {
  EditorDriver driver;
  Current session = default_session();
  // Non-default values, so the test can show the demo keeps the session's own root and tempo.
  session.settings.root = 5;
  session.tempo = 88;
  driver.install(session);
  driver.frame();
  EXPECT_TRUE(driver.has("Load the demo"));
  driver.click("Demo");
  Current after = driver.committed();
  ASSERT_EQ(after.motifs.size(), 1u);
  EXPECT_EQ(after.motifs[0].name, "Demo motif");
  EXPECT_EQ(after.blocks.size(), 4u);
  EXPECT_EQ(after.settings.root, 5);
  EXPECT_EQ(after.tempo, 88);
  EXPECT_EQ(driver.state().status, "Demo loaded: one motif told as an arc. Press Play.");

  driver.click("Demo");
  after = driver.committed();
  ASSERT_EQ(after.motifs.size(), 2u);
  EXPECT_EQ(after.motifs[1].name, "Demo motif");
  EXPECT_EQ(after.blocks.size(), 4u);
  EXPECT_EQ(driver.state().selection, Selection{MotifSelection{after.motifs[1].id}});
}

TEST(MotifBin, AFullBinRefusesTheDemo) {
  EditorDriver driver;
  Current session = testing::refreshed_demo();
  // Copies the first motif's phrase until the bin reaches MAX_MOTIFS; every add before that limit
  // must succeed.
  while (session.motifs.size() < MAX_MOTIFS) {
    ASSERT_TRUE(add_motif(session, "Copy", session.motifs[0].phrase).ok());
  }
  driver.install(session);
  driver.frame();
  driver.click("Demo");
  EXPECT_TRUE(driver.state().status_is_error);
  EXPECT_EQ(driver.state().status, "The bin holds 16 motifs. Remove one first.");
  // The refusal leaves the bin at the limit.
  EXPECT_EQ(driver.committed().motifs.size(), MAX_MOTIFS);
}

TEST(MotifBin, ThumbnailsShareTheLongestMotifsTimeScale) {
  Current session = testing::refreshed_demo();  // a 2-bar motif
  Phrase four_bars = session.motifs[0].phrase;
  // Four bars at the 3840 ticks per bar that the two-bar demo motif implies.
  four_bars.length = 4 * 3840;
  ASSERT_TRUE(add_motif(session, "Long", four_bars).ok());
  EXPECT_EQ(shared_thumbnail_length(session), 4u * 3840u);
  // Once the long motif is gone, the demo's two bars are again the longest.
  session.motifs.pop_back();
  EXPECT_EQ(shared_thumbnail_length(session), 2u * 3840u);
  // Only the meter changes, yet the length grows, because 7680 ticks are not a whole number of 6/8
  // bars.
  session.settings.meter = {6, 8};
  EXPECT_EQ(shared_thumbnail_length(session), 3u * bar_ticks({6, 8}));  // 7680 ticks are three bars of 6/8
}

// Pairs each lock mode's button with a pointer to the Note flag that mode is expected to toggle.
TEST(MotifRoll, AClickTogglesOnlyTheLockModesFlag) {
  struct Case {
    const char* mode;
    bool Note::*flag;
  };
  const Case cases[] = {
      {"Whole note", &Note::locked},
      {"Pitch", &Note::pitch_locked},
      {"Rhythm", &Note::rhythm_locked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    EditorDriver driver;
    Current session = testing::refreshed_demo();
    // The second note carries every flag; the mode's flag goes off and on, the others stay.
    Note& note = session.motifs[0].phrase.notes[1];
    // With all three flags on, any change to a flag other than the mode's own shows up in the
    // comparison with the expected note.
    note.locked = note.pitch_locked = note.rhythm_locked = true;
    // Editing notes directly leaves the blocks stale, so they are generated again before the
    // session is installed.
    refresh_blocks(session);
    driver.install(session);
    driver.frame();
    select_first_motif(driver);
    driver.click(c.mode);
    driver.click("motif note", 1);
    Note after = driver.committed().motifs[0].phrase.notes[1];
    EXPECT_FALSE(after.*c.flag);
    // Two flags are still set on the note, and the count stays 1, so a note with any of its flags
    // set counts as locked.
    EXPECT_EQ(locked_notes(driver.committed().motifs[0].phrase), 1u);
    Note expected = note;
    expected.*c.flag = false;
    EXPECT_EQ(after, expected);
    driver.click("motif note", 1);
    // The second click restores the note to exactly what it was before.
    EXPECT_EQ(driver.committed().motifs[0].phrase.notes[1], note);
    // Locks change the motif's phrase: the unkept blocks were generated again.
    EXPECT_EQ(driver.state().undo.size(), 2u);
  }
}

TEST(MotifRoll, LocksRegenerateAndClearLocksEmptiesThem) {
  EditorDriver driver;
  driver.install(testing::refreshed_demo());
  driver.frame();
  select_first_motif(driver);
  // With no locked notes there is nothing to clear, so the button is off.
  EXPECT_FALSE(driver.enabled("Clear locks"));
  driver.click("motif note", 0);
  driver.click("motif note", 2);
  Current after = driver.committed();
  EXPECT_EQ(locked_notes(after.motifs[0].phrase), 2u);
  Current expected = after;
  refresh_blocks(expected);
  EXPECT_EQ(after.blocks, expected.blocks);  // the options already follow the locks
  EXPECT_TRUE(driver.enabled("Clear locks"));
  driver.click("Clear locks");
  EXPECT_EQ(locked_notes(driver.committed().motifs[0].phrase), 0u);
  EXPECT_FALSE(driver.enabled("Clear locks"));
}

// Typing across several frames, with the caret at the end, makes one undo entry. Control+Z inside
// the field and a click away from it leave that count at one. A single Undo then restores the
// whole original name.
TEST(MotifInspector, TypingANameIsOneUndoStep) {
  EditorDriver driver;
  driver.install(testing::refreshed_demo());
  driver.frame();
  select_first_motif(driver);
  driver.click("motif name");
  driver.key(Key::End);
  // Space arrives as a key and as text, as a window delivers it.
  driver.editor().push(InputEvent::key_down(Key::Space));
  driver.editor().push(InputEvent::typed(" "));
  driver.frame();
  driver.editor().push(InputEvent::key_up(Key::Space));
  // Each piece is typed in its own frame, and all of them add to the same edit.
  for (const char* piece : {"\xC3\xA9", "t", "\xC3\x9F"}) {
    driver.editor().push(InputEvent::typed(piece));
    driver.frame();
  }
  EXPECT_EQ(driver.committed().motifs[0].name, "Demo motif \xC3\xA9t\xC3\x9F");
  EXPECT_FALSE(driver.link().auditions.current.has_value());  // Space typed, nothing played
  // Control+Z belongs to the field while it has the keyboard: the session's history is untouched.
  driver.key(Key::Z, true);
  EXPECT_EQ(driver.state().undo.size(), 1u);
  driver.click_at(1, 845);  // away from the field: the gesture ends
  EXPECT_EQ(driver.state().undo.size(), 1u);
  // One step undoes every piece typed, back to the name before the first one.
  driver.click("Undo");
  EXPECT_EQ(driver.committed().motifs[0].name, "Demo motif");
}

TEST(MotifInspector, NamesStopAt60Characters) {
  EditorDriver driver;
  driver.install(testing::refreshed_demo());
  driver.frame();
  select_first_motif(driver);
  driver.click("motif name");
  driver.key(Key::End);
  // Seventy pieces are typed in one frame; the name is measured in scalars rather than bytes, so
  // each multi-byte piece counts once against the limit.
  for (int i = 0; i < 70; ++i) driver.editor().push(InputEvent::typed("\xC3\xA9"));
  driver.frame();
  EXPECT_EQ(count_scalars(driver.committed().motifs[0].name), MAX_MOTIF_NAME);
}

TEST(MotifInspector, RenamingWhilePlayingChangesNothingHeard) {
  EditorDriver driver;
  driver.install(testing::refreshed_demo());
  driver.frame();
  driver.click("Play");
  // Audio is advanced so that playback is under way and has a revision to compare against.
  driver.play_audio(2);
  const auto revision = driver.link().playback.performance_revision();
  select_first_motif(driver);
  driver.click("motif name");
  driver.editor().push(InputEvent::typed("x"));
  driver.frame();
  EXPECT_NE(driver.committed().motifs[0].name, "Demo motif");
  EXPECT_FALSE(driver.link().playback.switch_pending());
  // The name is not part of what is heard, so the performance keeps its revision.
  EXPECT_EQ(driver.link().playback.performance_revision(), revision);
}

TEST(MotifInspector, AddToStoryboardAndItsBarLimit) {
  EditorDriver driver;
  Current session = testing::refreshed_demo();  // 8 bars of a 2-bar motif
  driver.install(session);
  driver.frame();
  select_first_motif(driver);
  driver.click("Add to storyboard");
  Current after = driver.committed();
  // The demo's four blocks plus the new one, which is a statement of the selected motif and
  // becomes the selection.
  ASSERT_EQ(after.blocks.size(), 5u);
  EXPECT_EQ(after.blocks.back().role, Role::Statement);
  EXPECT_EQ(driver.state().selection, Selection{BlockSelection{after.blocks.back().id}});

  // 31 bars: a 2-bar motif no longer fits.
  Current full = session;
  // One 7-bar block duplicated three times makes 28 bars, and the 3-bar rest makes 31. Adding the
  // 2-bar motif would reach 33, which is over 32.
  full.blocks.resize(1);
  full.blocks[0].bars = 7;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(duplicate_block(full, 0).ok());
  ASSERT_TRUE(add_block(full, 4, full.motifs[0].id, Role::Rest, 3).ok());
  refresh_blocks(full);
  ASSERT_EQ(total_bars(full), 31u);
  driver.install(full);
  driver.frame();
  select_first_motif(driver);
  driver.click("Add to storyboard");
  EXPECT_TRUE(driver.state().status_is_error);
  EXPECT_EQ(driver.state().status, "The storyboard is limited to 32 bars.");
  // The refused add leaves the five blocks as they were.
  EXPECT_EQ(driver.committed().blocks.size(), 5u);
}

TEST(MotifInspector, RemoveMotifKeepsRestBlocks) {
  EditorDriver driver;
  Current session = testing::refreshed_demo();
  // A rest block that still names the motif, appended after the demo's four blocks.
  ASSERT_TRUE(add_block(session, 4, session.motifs[0].id, Role::Rest, 1).ok());
  refresh_blocks(session);
  driver.install(session);
  driver.frame();
  select_first_motif(driver);
  driver.click("Remove motif");
  const Current after = driver.committed();
  // With its motif gone, the four demo blocks go; only the rest block is kept.
  EXPECT_TRUE(after.motifs.empty());
  ASSERT_EQ(after.blocks.size(), 1u);
  EXPECT_EQ(after.blocks[0].role, Role::Rest);
}

TEST(MotifInspector, BuildFromThisMotifUsesTheChosenTemplate) {
  EditorDriver driver;
  driver.install(testing::refreshed_demo());
  driver.frame();
  select_first_motif(driver);
  driver.click("template");
  // Items inside the template menu are found by the menu's label, a slash and the item's label.
  driver.click("template/Question and answer, twice");
  driver.click("Build from this motif");
  const Current after = driver.committed();
  const std::vector<Role> roles = template_roles(Template::QuestionAndAnswer);
  ASSERT_EQ(after.blocks.size(), roles.size());
  // The rebuilt storyboard has one block per template role, in the template's order, and the first
  // block becomes the selection.
  for (std::size_t i = 0; i < roles.size(); ++i) EXPECT_EQ(after.blocks[i].role, roles[i]);
  EXPECT_EQ(driver.state().status, "Storyboard rebuilt. Undo brings the previous one back.");
  EXPECT_EQ(driver.state().selection, Selection{BlockSelection{after.blocks[0].id}});
}

}  // namespace
}  // namespace sorto::editor
