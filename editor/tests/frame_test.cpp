/*
 * Tests the editor's frame loop through EditorDriver. It covers the opening status and selection,
 * loading the demo, the bounded undo and redo stacks and their shortcuts, job results reaching the
 * status line, and playback started by Space or Audition. It also covers edits that switch
 * playback at the next bar line, reopening during playback, font rebaking after a scale change,
 * the header in narrow windows, Escape, and the redraw pace while playing. Most tests install a
 * session and draw one frame so the item log holds labels, act through the driver, then compare
 * the committed session, the EditorState and FrameOutput's next_frame_ms and draw_hash. Job
 * results are pushed straight into link().jobs with a session revision, with no worker involved.
 */
#include "frame.hpp"

#include <gtest/gtest.h>

#include "editor_driver.hpp"
#include "sorto/render.hpp"

namespace sorto::editor {
namespace {

using testing::EditorDriver;

// Each call builds and refreshes a new demo; tests compare these by value.
Current demo() { return testing::refreshed_demo(); }

TEST(EditorFrame, OpeningStatusAndSelectionFollowTheSession) {
  struct Case {
    const char* name;
    Current session;
    std::string_view status;
    bool selects_block;
    bool selects_motif;
  };
  // A session with a motif but no blocks: the editor opens on the motif instead of a block.
  Current motif_only = demo();
  motif_only.blocks.clear();
  const Case cases[] = {
      {"empty", default_session(), WELCOME_STATUS, false, false},
      {"demo", demo(), "Click a block to shape it. Press Play to hear the whole storyboard.", true, false},
      {"motif only", motif_only, "Click a block to shape it. Press Play to hear the whole storyboard.", false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorDriver driver;
    driver.install(c.session);
    driver.frame();
    EXPECT_EQ(driver.state().status, c.status);
    EXPECT_FALSE(driver.state().status_is_error);
    const Selection& selection = driver.state().selection;
    if (c.selects_block) {
      ASSERT_TRUE(std::holds_alternative<BlockSelection>(selection));
      EXPECT_EQ(std::get<BlockSelection>(selection).id, c.session.blocks.front().id);
    }
    if (c.selects_motif) {
      ASSERT_TRUE(std::holds_alternative<MotifSelection>(selection));
      EXPECT_EQ(std::get<MotifSelection>(selection).id, c.session.motifs.front().id);
    }
    if (!c.selects_block && !c.selects_motif) {
      EXPECT_TRUE(std::holds_alternative<NoSelection>(selection));
    }
    // The welcome screen shows exactly when there is no motif.
    EXPECT_EQ(driver.has("Load the demo"), c.session.motifs.empty());
    EXPECT_EQ(driver.has("timeline"), !c.session.motifs.empty());
  }
}

TEST(EditorFrame, LoadTheDemoKeepsTheSessionsSettingsAndAnnouncesTheChange) {
  EditorDriver driver;
  Current session = default_session();
  // A tempo and loop flag different from the default show that loading the demo keeps the
  // session's settings.
  session.tempo = 97;
  session.looping = false;
  driver.install(session);
  driver.frame();
  driver.click("Load the demo");
  const Current committed = driver.committed();
  EXPECT_EQ(committed.tempo, 97);
  EXPECT_FALSE(committed.looping);
  EXPECT_EQ(committed.motifs, demo().motifs);
  EXPECT_EQ(committed.blocks.size(), demo().blocks.size());
  EXPECT_FALSE(committed.blocks.front().options.empty());
  EXPECT_EQ(driver.state().status, "Demo loaded: one motif told as an arc. Press Play.");
  // Loading the demo is a single undoable step.
  EXPECT_EQ(driver.state().undo.size(), 1u);
  EXPECT_GE(driver.announcements(), 1);
  driver.frame();
  // The repaired selection lands on the first block.
  ASSERT_TRUE(std::holds_alternative<BlockSelection>(driver.state().selection));
}

TEST(EditorFrame, UndoKeepsTheLast32EditsAndAnEditEmptiesRedo) {
  EditorDriver driver;
  driver.install(demo());
  driver.frame();
  const Current original = driver.committed();
  // 33 clicks against a limit of 32: the oldest entry falls off the undo stack.
  for (int i = 0; i < 33; ++i) driver.click("Loop");
  EXPECT_EQ(driver.state().undo.size(), UNDO_LIMIT);
  EXPECT_FALSE(driver.committed().looping);  // 33 flips from on

  // 32 undos empty the stack and fill redo with 32 entries.
  for (int i = 0; i < 32; ++i) driver.click("Undo");
  EXPECT_TRUE(driver.state().undo.empty());
  EXPECT_EQ(driver.state().redo.size(), 32u);
  EXPECT_EQ(driver.state().status, "Undone.");
  // The first edit is out of reach: the session is the one after it.
  EXPECT_EQ(driver.committed().looping, !original.looping);
  EXPECT_FALSE(driver.enabled("Undo"));

  driver.click("Redo");
  EXPECT_EQ(driver.state().status, "Redone.");
  EXPECT_EQ(driver.state().redo.size(), 31u);
  // A new edit after a redo discards the remaining 31 redo entries.
  driver.click("Loop");
  EXPECT_TRUE(driver.state().redo.empty());
  EXPECT_FALSE(driver.enabled("Redo"));
}

TEST(EditorFrame, ShortcutsUndoAndRedo) {
  EditorDriver driver;
  driver.install(demo());
  driver.frame();
  driver.click("Loop");
  ASSERT_FALSE(driver.committed().looping);
  // Control+Z undoes the Loop click; Control+Shift+Z then redoes it.
  driver.key(Key::Z, true);
  EXPECT_TRUE(driver.committed().looping);
  driver.key(Key::Z, true, true);
  EXPECT_FALSE(driver.committed().looping);
  // Control+Z followed by Control+Y: Y redoes as well, so looping ends off again.
  driver.key(Key::Z, true);
  driver.key(Key::Y, true);
  EXPECT_FALSE(driver.committed().looping);
  // Without the modifier Z does nothing.
  driver.key(Key::Z);
  EXPECT_FALSE(driver.committed().looping);
}

TEST(EditorFrame, DraggingTheLengthSliderIsOneUndoStep) {
  EditorDriver driver;
  Current session = demo();
  // A single block of one bar is refreshed, so its options match the changed length before
  // install.
  session.blocks.resize(1);
  session.blocks[0].bars = 1;
  refresh_blocks(session);
  driver.install(session);
  driver.frame();
  const auto slider = driver.items().find("Length");
  ASSERT_TRUE(slider);
  const float y = (slider->box.top + slider->box.bottom) / 2;
  // Six pointer steps from the slider's centre to 4 px short of its right end make one gesture;
  // the whole drag must leave a single undo entry.
  driver.drag((slider->box.left + slider->box.right) / 2, y, slider->box.right - 4, y, 6);
  EXPECT_EQ(driver.committed().blocks[0].bars, 8);
  EXPECT_EQ(driver.state().undo.size(), 1u);
  driver.click("Undo");
  EXPECT_EQ(driver.committed().blocks[0].bars, 1);
}

TEST(EditorFrame, UndoOfALoadReturnsToThePreviousSession) {
  EditorDriver driver;
  driver.install(demo());
  driver.frame();
  const Current before = driver.committed();
  Current loaded = default_session();
  loaded.tempo = 123;
  // Pushed with the current revision, so the result is not stale and is applied.
  driver.link().jobs.push_job_result(Loaded{loaded}, driver.link().store.session_revision());
  driver.frame();
  EXPECT_EQ(driver.state().status, "Session loaded. Undo returns to the previous one.");
  EXPECT_EQ(driver.committed(), loaded);
  // One more frame draws Undo as enabled before it is clicked.
  driver.frame();
  driver.click("Undo");
  EXPECT_EQ(driver.committed(), before);
  EXPECT_EQ(driver.state().status, "Undone.");
}

TEST(EditorFrame, JobResultsReachTheStatusLine) {
  struct Case {
    const char* name;
    JobResult result;
    bool stale;
    std::string_view status;
    bool error;
  };
  const Case cases[] = {
      {"failure", Failure{"Could not read the file."}, false, "Could not read the file.", true},
      {"exported", Exported{"/tmp/story.mid"}, false, "Exported /tmp/story.mid", false},
      {"saved", Saved{"/tmp/s.json"}, false, "Saved /tmp/s.json", false},
      {"canceled", Canceled{}, false, "Canceled.", false},
      {"import outdated", Imported{}, true, "Session changed during import. Import again.", true},
      {"load outdated", Loaded{default_session()}, true,
       "Session changed while this operation was running. Try again.", true},
      {"import of several tracks", Imported{MidiFile{std::nullopt, std::nullopt, {MidiTrack{}, MidiTrack{}}}},
       false, "Choose the MIDI track to import.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorDriver driver;
    driver.install(demo());
    driver.frame();
    // Marks an operation as running, as a worker's launch would, so the result below has an
    // operation to end.
    ASSERT_TRUE(driver.link().jobs.try_begin_operation());
    const std::uint64_t launch = driver.link().store.session_revision();
    if (c.stale) {
      Current edited = driver.committed();
      edited.tempo = 99;
      // Committing against the launch revision moves the session past it, which makes the result
      // pushed with launch stale.
      ASSERT_TRUE(driver.link().store.commit(launch, edited).ok());
    }
    driver.link().jobs.push_job_result(c.result, launch);
    driver.frame();
    EXPECT_EQ(driver.state().status, c.status);
    EXPECT_EQ(driver.state().status_is_error, c.error);
    // Every kind of result, stale or not, ends the running operation.
    EXPECT_FALSE(driver.link().jobs.operation_busy());
  }
}

TEST(EditorFrame, AnImportOfOneTrackAddsItsMotifAtOnce) {
  EditorDriver driver;
  driver.frame();
  MidiTrack track;
  track.name = "Hook";
  track.notes = {Note{0, 960, 60}, Note{960, 960, 64}};
  track.length = 3840;
  // A file of one track needs no chooser: its motif is added in the same frame.
  driver.link().jobs.push_job_result(Imported{MidiFile{120.0, std::nullopt, {track}}},
                                     driver.link().store.session_revision());
  driver.frame();
  const Current committed = driver.committed();
  ASSERT_EQ(committed.motifs.size(), 1u);
  EXPECT_EQ(committed.motifs[0].name, "Hook");
  EXPECT_FALSE(committed.blocks.empty());  // built from the template
  EXPECT_FALSE(driver.state().pending_import.has_value());
  ASSERT_TRUE(std::holds_alternative<MotifSelection>(driver.state().selection));
  EXPECT_EQ(driver.state().undo.size(), 1u);
  EXPECT_FALSE(driver.state().status_is_error);
}

TEST(EditorFrame, SpacePlaysAndStops) {
  EditorDriver driver;
  driver.install(demo());
  driver.frame();
  driver.key(Key::Space);
  // Space starts an audition of the whole storyboard.
  ASSERT_TRUE(driver.link().auditions.current.has_value());
  EXPECT_TRUE(driver.link().auditions.current->is_storyboard());
  // The audio side only starts playing once blocks have run.
  driver.play_audio(2);
  EXPECT_TRUE(driver.link().playback.playing());
  const FrameOutput output = driver.frame();
  // While playing, the editor asks for frames at the active pace.
  EXPECT_EQ(output.next_frame_ms, FRAME_MS_ACTIVE);
  driver.key(Key::Space);
  EXPECT_FALSE(driver.link().auditions.current.has_value());
  // One block lets the audio side see that the audition was stopped.
  driver.play_audio(1);
  EXPECT_FALSE(driver.link().playback.playing());
  EXPECT_EQ(driver.frame().next_frame_ms, FRAME_MS_IDLE);
}

// What plays belongs to the plug-in, not to the window: closed and opened again during
// playback, the editor draws what one that stayed open draws, playhead included.
TEST(EditorFrame, AnEditorOpenedDuringPlaybackShowsWhatPlays) {
  struct Case {
    const char* name;
    void (*start)(EditorDriver&);
  };
  const Case cases[] = {
      {"storyboard", [](EditorDriver& driver) { driver.key(Key::Space); }},
      {"option", [](EditorDriver& driver) { driver.click("Audition", 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorDriver driver;
    driver.install(demo());
    driver.frame();
    c.start(driver);
    // The pointer leaves the window, so no hover effect tells the open editor's picture from the
    // reopened one's.
    driver.move_to(-1, -1);  // off the window, as for the reopened editor
    driver.play_audio(8);
    const FrameOutput open = driver.frame();
    driver.reopen();
    // The reopened editor's first frame only lays out, yet it already asks for the same pace.
    EXPECT_EQ(driver.frame().next_frame_ms, open.next_frame_ms);
    EXPECT_TRUE(driver.has("Stop"));
    // A new window lays itself out in its first frame and draws in full from the second on.
    EXPECT_EQ(driver.frame().draw_hash, open.draw_hash);
  }

  // Stopped by the host while the window was closed, it opens stopped.
  EditorDriver driver;
  driver.install(demo());
  driver.frame();
  driver.key(Key::Space);
  driver.play_audio(8);
  driver.reopen();
  driver.host_stop();
  // One block lets the host's stop reach the playback state before the window draws.
  driver.play_audio(1);
  const FrameOutput reopened = driver.frame();
  EXPECT_TRUE(driver.has("Play"));
  EXPECT_EQ(reopened.next_frame_ms, FRAME_MS_IDLE);
}

TEST(EditorFrame, PlayOnAStoryboardThatDoesNotRenderShowsWhy) {
  struct Case {
    const char* name;
    Current session;
    std::string_view message;
  };
  Current no_blocks = demo();
  no_blocks.blocks.clear();
  Current silent = demo();
  silent.blocks.resize(1);
  // The only block left is a rest, so the storyboard renders nothing that sounds.
  set_role(silent, 0, Role::Rest);
  refresh_blocks(silent);
  const Case cases[] = {
      {"no blocks", no_blocks, messages::NO_BLOCKS},
      {"only rests", silent, messages::SILENT_STORY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorDriver driver;
    driver.install(c.session);
    driver.frame();
    driver.key(Key::Space);
    EXPECT_EQ(driver.state().status, c.message);
    EXPECT_TRUE(driver.state().status_is_error);
    EXPECT_FALSE(driver.link().auditions.current.has_value());
  }
}

TEST(EditorFrame, AnEditWhilePlayingSwitchesAtTheNextBarLine) {
  EditorDriver driver;
  driver.install(demo());
  driver.frame();
  driver.click("Play");
  driver.play_audio(4);
  ASSERT_TRUE(driver.link().playback.playing());
  // A stop and restart would change this revision; a switch at the bar line must not.
  const auto revision = driver.link().playback.performance_revision();

  // Another option of the first block changes what plays.
  driver.click("preview", 1);
  EXPECT_TRUE(driver.link().playback.switch_pending());
  EXPECT_TRUE(driver.link().auditions.deferred.has_value());
  EXPECT_EQ(driver.link().playback.performance_revision(), revision);  // no stop, no restart

  // Once the audio side took the clip over, the deferred audition becomes the current one.
  for (int i = 0; i < 400 && driver.link().playback.switch_pending(); ++i) driver.play_audio(1);
  ASSERT_FALSE(driver.link().playback.switch_pending());
  driver.frame();
  EXPECT_FALSE(driver.link().auditions.deferred.has_value());
  ASSERT_TRUE(driver.link().auditions.current.has_value());
  // The clip now playing is the storyboard rendered from the edited session.
  EXPECT_EQ(driver.link().auditions.current->phrase, *render_storyboard(driver.committed()));
}

TEST(EditorFrame, AnEditThatSoundsTheSameLeavesPlaybackAlone) {
  EditorDriver driver;
  driver.install(demo());
  driver.frame();
  driver.click("Play");
  driver.play_audio(2);
  // The loop flag is no part of the rendered storyboard.
  driver.click("Loop");
  EXPECT_FALSE(driver.link().playback.switch_pending());
  EXPECT_FALSE(driver.link().auditions.deferred.has_value());
}

TEST(EditorFrame, OptionAuditionWaitsForTheBarLineWhilePlaying) {
  EditorDriver driver;
  driver.install(demo());
  driver.frame();
  driver.click("Play");
  driver.play_audio(2);
  driver.click("Audition", 1);
  EXPECT_EQ(driver.state().status, "Switches at the next bar line.");
  ASSERT_TRUE(driver.link().auditions.deferred.has_value());
  // The deferred audition is the chosen option, not the storyboard.
  EXPECT_TRUE(std::holds_alternative<OptionSource>(driver.link().auditions.deferred->what));
}

TEST(EditorFrame, BusyDisablesTheWindowAndKeepsTheActiveFrameRate) {
  EditorDriver driver;
  driver.install(demo());
  driver.frame();
  // With an operation running, the whole window is disabled.
  ASSERT_TRUE(driver.link().jobs.try_begin_operation());
  const FrameOutput output = driver.frame();
  EXPECT_EQ(output.next_frame_ms, FRAME_MS_ACTIVE);
  EXPECT_FALSE(driver.enabled("Play"));
  driver.click("Loop");
  // The click on Loop is ignored, so the demo keeps looping.
  EXPECT_TRUE(driver.committed().looping);
  driver.key(Key::Space);
  // Space is ignored while busy as well.
  EXPECT_FALSE(driver.link().auditions.current.has_value());
}

// The host may set a scale at any time, inside a frame of its own; the fonts are baked anew
// only when the next frame begins.
TEST(EditorFrame, ANewScaleBakesTheFontsAtTheNextFrame) {
  EditorDriver driver;
  driver.frame();
  (void)driver.editor().take_fonts_changed();
  driver.editor().set_scale(2);
  // Setting the scale alone bakes nothing; only the next frame does.
  EXPECT_FALSE(driver.editor().take_fonts_changed());
  EXPECT_EQ(driver.editor().scale(), 2.0f);
  driver.frame();
  EXPECT_TRUE(driver.editor().take_fonts_changed());
  driver.editor().set_scale(2);  // the same scale again: nothing to bake
  driver.frame();
  EXPECT_FALSE(driver.editor().take_fonts_changed());
}

TEST(EditorFrame, AnIdleFrameDrawsTheSamePicture) {
  EditorDriver driver;
  driver.install(demo());
  driver.frame();
  const std::uint64_t first = driver.frame().draw_hash;
  // The second and third frames of an unchanged session hash the same; the click below must change
  // the hash.
  EXPECT_EQ(driver.frame().draw_hash, first);
  driver.click("Loop");
  EXPECT_NE(driver.frame().draw_hash, first);
}

// The header keeps every control whole and labelled down to the narrowest window: the subtitle
// gives way first, then the transport moves to a second row of a taller top bar.
TEST(EditorFrame, TheHeaderKeepsEveryControlWholeInANarrowWindow) {
  struct Case {
    float width;
    bool subtitle;
    bool second_row;
  };
  // At 1100 everything fits on one row with the subtitle. At 1000 the subtitle gives way. At 900
  // the transport moves to a second row, which leaves room for the subtitle again.
  for (const Case c : {Case{1100, true, false}, Case{1000, false, false}, Case{900, true, true}}) {
    SCOPED_TRACE(c.width);
    EditorDriver driver(c.width, 640);
    driver.install(demo());
    driver.frame();
    const auto host = driver.items().find("Host");
    ASSERT_TRUE(host);
    for (const std::string_view label : {"Play", "Loop", "Undo", "Redo", "Export MIDI\u2026", "Drag MIDI"}) {
      const auto item = driver.items().find(label);
      ASSERT_TRUE(item) << label;
      EXPECT_LE(item->box.right, c.width) << label;
      // A control counts as on the second row when its top lies below the bottom of "Host".
      EXPECT_EQ(item->box.top > host->box.bottom, c.second_row) << label;
      if (!c.second_row) {
        EXPECT_GT(item->box.left, host->box.right) << label;
      }
    }
    EXPECT_GT(driver.items().find("Drag MIDI")->box.width(), 60);  // grip and label
    EXPECT_EQ(driver.has("MOTIF STORYBOARD"), c.subtitle);
    // The panels start below the header.
    EXPECT_GT(driver.items().find("MOTIFS")->box.top, driver.items().find("Drag MIDI")->box.bottom);
  }
}

TEST(EditorFrame, EscapeClosesMenusListsAndTheTrackChooser) {
  EditorDriver driver;
  driver.install(demo());
  driver.frame();
  driver.click("Add block");
  // Menu entries are logged under "menu/entry" labels.
  ASSERT_TRUE(driver.has("Add block/Statement"));
  driver.key(Key::Escape);
  EXPECT_FALSE(driver.has("Add block/Statement"));
  // Escape only closes the menu: no block is added.
  EXPECT_EQ(driver.committed().blocks.size(), demo().blocks.size());
  driver.click("Scale");
  ASSERT_TRUE(driver.has("Scale/Major"));
  driver.key(Key::Escape);
  EXPECT_FALSE(driver.has("Scale/Major"));

  MidiTrack track;
  track.notes = {Note{0, 960, 60}};
  track.length = 3840;
  track.name = "Lead";
  MidiTrack other = track;
  other.name = "Bass";
  // Two tracks open the chooser rather than importing at once.
  driver.link().jobs.push_job_result(Imported{MidiFile{120.0, std::nullopt, {track, other}}},
                                     driver.link().store.session_revision());
  driver.frame();
  ASSERT_TRUE(driver.has("Use track"));
  EXPECT_EQ(driver.state().status, "Choose the MIDI track to import.");
  driver.key(Key::Escape);
  EXPECT_FALSE(driver.state().pending_import.has_value());
  EXPECT_FALSE(driver.has("Use track"));
  EXPECT_EQ(driver.state().status, "Canceled.");
}

// "Switches at the next bar line." stands until the switch happens, or until Stop drops it.
TEST(EditorFrame, TheBarLineAnnouncementGivesWayWhenTheSwitchHappens) {
  for (const bool stop_first : {false, true}) {
    SCOPED_TRACE(stop_first);
    EditorDriver driver;
    driver.install(demo());
    driver.frame();
    driver.click("Play");
    driver.play_audio(2);
    driver.click("Audition", 1);
    ASSERT_EQ(driver.state().status, "Switches at the next bar line.");
    if (stop_first) {
      driver.click("Stop");
    } else {
      // Up to 400 blocks, each followed by a frame so the editor notices the switch once the audio
      // side has made it.
      for (int i = 0; i < 400 && driver.link().auditions.deferred; ++i) {
        driver.play_audio(1);
        driver.frame();
      }
      ASSERT_FALSE(driver.link().auditions.deferred.has_value());
    }
    // Either way the bar-line announcement is cleared.
    EXPECT_EQ(driver.state().status, "");
  }
}

// While playing, a frame whose playheads have not reached the next pixel draws the same picture,
// and the next frame is asked for when the playhead will have moved a pixel: not sooner than
// the active pace, not later than the idle one.
TEST(EditorFrame, PlayingRedrawsAsThePlayheadMovesByPixels) {
  EditorDriver driver;
  driver.install(demo());
  driver.frame();
  driver.key(Key::Space);
  driver.play_audio(1);
  std::uint64_t hash = driver.frame().draw_hash;
  int changes = 0;
  constexpr int FRAMES = 60;
  for (int i = 0; i < FRAMES; ++i) {
    driver.play_audio(1);  // about 24 ticks at 140 BPM: half a pixel of the storyboard roll
    const std::uint64_t next = driver.frame().draw_hash;
    changes += next != hash ? 1 : 0;
    hash = next;
  }
  EXPECT_GT(changes, 0);
  // 40 is 60 × 2/3. Frames where the playhead stays inside its pixel redraw the same picture, so
  // at most two thirds of the frames may change.
  EXPECT_LT(changes, FRAMES * 2 / 3);

  struct Case {
    double tempo;
    double low_ms, high_ms;
  };
  // The demo's 8 bars over the roll of a 1100-point window: about 55 ticks a pixel.
  for (const Case c : {Case{140, FRAME_MS_ACTIVE, FRAME_MS_ACTIVE}, Case{40, 80, 100}, Case{30, 105, 135}}) {
    SCOPED_TRACE(c.tempo);
    EditorDriver slow;
    Current session = demo();
    session.tempo = c.tempo;
    slow.install(session);
    slow.frame();
    slow.key(Key::Space);
    slow.play_audio(1);
    // next_frame_ms is read from the second frame after playback starts.
    slow.frame();
    const double next = slow.frame().next_frame_ms;
    EXPECT_GE(next, c.low_ms);
    EXPECT_LE(next, c.high_ms);
  }
}

}  // namespace
}  // namespace sorto::editor
