/*
 * Tests the editor's file operations end to end: exporting the storyboard as MIDI, saving and
 * loading sessions as JSON, and importing MIDI tracks or harmony. They go both through scripted
 * dialogs and through paths typed into the "File paths" section. Each test installs a session,
 * clicks buttons by label, lets the background worker finish with finish_operation, then checks
 * the status line, the files on disk and the committed session. Expected file bytes come from
 * write_midi_file and encode_session applied to the committed session, so the tests compare exact
 * contents. Relative typed paths are resolved against a home folder set with ScopedEnvironment, or
 * against the last folder used.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor_driver.hpp"
#include "sorto/app/files.hpp"
#include "sorto/midi/writer.hpp"
#include "sorto/render.hpp"
#include "sorto/session_json.hpp"
#include "sorto/testing/support.hpp"
#include "sorto/text.hpp"

namespace sorto::editor {
namespace {

using testing::EditorDriver;
using EditorFiles = sorto::testing::TempDirTest;

// The status shown while an operation runs; it ends in a single ellipsis character, U+2026.
constexpr std::string_view WORKING = "Working\u2026";

// Until a frame has taken the operation's result, the status line says it is working. A fast
// worker may already have finished and been collected within the click's frames.
void expect_working_until_collected(EditorDriver& driver) {
  if (driver.link().jobs.operation_busy()) {
    EXPECT_EQ(driver.state().status, WORKING);
  }
}

// What a host without a dialog program answers to every dialog.
std::vector<DialogOutcome> no_dialogs() {
  // Four identical failures, so any dialog a test opens fails with a message rather than
  // canceling, as an empty script would.
  return std::vector<DialogOutcome>(4, fail(fill(messages::DIALOG_FAILED, 2)));
}

// Types `text` into the path field with `hint` under the open "File paths" section, replacing
// what it held.
void type_path(EditorDriver& driver, std::string_view hint, std::string& field, const std::string& text) {
  // field refers to the EditorState string behind the input. Clearing it and drawing a frame
  // empties the field before the click, so the typed text replaces the old value rather than
  // appending to it.
  field.clear();
  driver.frame();
  driver.click(hint);
  driver.editor().push(InputEvent::typed(text));
  driver.frame();
}

// Where a relative typed path lands: inside `folder`, as the system writes paths.
std::string inside(const std::string& folder, const std::string& name) {
  // The folder's bytes are read as UTF-8 through u8string. lexically_normal writes the joined path
  // with the system's separators, as the status line shows it.
  const std::u8string joined = (std::filesystem::path(std::u8string(folder.begin(), folder.end())) / name)
                                   .lexically_normal()
                                   .u8string();
  return {joined.begin(), joined.end()};
}

TEST_F(EditorFiles, ExportToATypedPathAddsTheExtensionAndWritesWhatTheToolWrites) {
  EditorDriver driver;
  driver.use_file_operations();
  driver.install(testing::refreshed_demo());
  driver.frame();
  driver.click("File paths");
  driver.click("Export path");
  // The typed path has no extension; the status and the file below show that ".mid" was added.
  driver.editor().push(InputEvent::typed(path("story")));
  driver.frame();
  driver.click("Export storyboard");
  expect_working_until_collected(driver);
  driver.finish_operation();
  EXPECT_EQ(driver.state().status, "Exported " + path("story.mid"));
  const Current session = driver.committed();
  // The expected bytes are rendered from the committed session, so the comparison holds whatever
  // options the demo generated.
  const Result<std::string> expected =
      write_midi_file(*render_storyboard(session), session.performance, session.tempo,
                      session.settings.meter.beats, session.settings.meter.unit);
  EXPECT_EQ(sorto::testing::read_file(path("story.mid")), *expected);
}

TEST_F(EditorFiles, ExportWithoutBlocksShowsWhyAndStartsNothing) {
  EditorDriver driver;
  driver.use_file_operations();
  Current session = testing::refreshed_demo();
  session.blocks.clear();
  driver.install(session);
  driver.frame();
  // The header's export button is disabled, yet the panel's "Export storyboard" can still be
  // clicked and must explain why nothing starts.
  EXPECT_FALSE(driver.enabled("Export MIDI\u2026"));
  driver.click("File paths");
  driver.click("Export storyboard");
  EXPECT_EQ(driver.state().status, messages::NO_BLOCKS);
  EXPECT_TRUE(driver.state().status_is_error);
  EXPECT_FALSE(driver.link().jobs.operation_busy());
}

TEST_F(EditorFiles, SaveAddsJsonRefusesAnExistingFileAndLoadIsUndoable) {
  const std::string existing = make_file("taken.json", "keep me");
  EditorDriver driver;
  // The answers in order: save to "mine" (".json" gets added), save over the existing taken.json
  // (refused), cancel the first load, then load mine.json.
  driver.use_file_operations({DialogChoice{path("mine")}, DialogChoice{existing}, DialogCanceled{},
                              DialogChoice{path("mine.json")}});
  const Current demo = testing::refreshed_demo();
  driver.install(demo);
  driver.frame();
  driver.click("Save\u2026");
  driver.finish_operation();
  EXPECT_EQ(driver.state().status, "Saved " + path("mine.json"));
  EXPECT_EQ(sorto::testing::read_file(path("mine.json")), *encode_session(demo));

  driver.click("Save\u2026");
  driver.finish_operation();
  EXPECT_TRUE(driver.state().status_is_error);
  // rfind(prefix, 0) == 0 checks only the start of the status, since the system's reason after the
  // colon differs between platforms.
  EXPECT_EQ(driver.state().status.rfind("Cannot create " + existing + ": ", 0), 0u) << driver.state().status;
  EXPECT_EQ(sorto::testing::read_file(existing), "keep me");

  driver.click("Load\u2026");
  driver.finish_operation();
  EXPECT_EQ(driver.state().status, "Canceled.");

  // The default session replaces the demo, so the load below visibly brings the demo back.
  driver.install(default_session());
  driver.frame();
  driver.click("Load\u2026");
  driver.finish_operation();
  EXPECT_EQ(driver.state().status, "Session loaded. Undo returns to the previous one.");
  EXPECT_EQ(driver.committed(), demo);
  driver.click("Undo");
  EXPECT_EQ(driver.committed(), default_session());
}

TEST_F(EditorFiles, SessionsSaveAndLoadByTypedPathWithoutADialog) {
  std::filesystem::create_directories(path("home"));
  // HOME stays set for the whole test, so the relative "song" lands in the home folder.
  const sorto::testing::ScopedEnvironment home(sorto::testing::HOME_VARIABLE, path("home"));
  EditorDriver driver;
  // Every dialog fails here, so a successful save or load proves that the typed path was used
  // without any dialog.
  driver.use_file_operations(no_dialogs());
  const Current demo = testing::refreshed_demo();
  driver.install(demo);
  driver.frame();
  driver.click("File paths");
  std::string& field = driver.state().session_path;
  type_path(driver, "Session path", field, "song");
  driver.click("Save session");
  expect_working_until_collected(driver);
  driver.finish_operation();
  const std::string saved = inside(path("home"), "song.json");
  EXPECT_EQ(driver.state().status, "Saved " + saved);
  EXPECT_EQ(sorto::testing::read_file(saved), *encode_session(demo));

  // The same file again is refused and left as it was.
  Current changed = demo;
  // A different tempo means an overwrite would show up in the file's bytes.
  changed.tempo = 99;
  driver.install(changed);
  driver.frame();
  driver.click("Save session");
  driver.finish_operation();
  EXPECT_TRUE(driver.state().status_is_error);
  EXPECT_EQ(driver.state().status.rfind("Cannot create " + saved + ": ", 0), 0u) << driver.state().status;
  EXPECT_EQ(sorto::testing::read_file(saved), *encode_session(demo));

  // Reading takes the path as typed: no extension is added.
  driver.install(default_session());
  // type_path draws a frame first, so the installed default session is on screen before the field
  // is typed into.
  type_path(driver, "Session path", field, "song.json");
  driver.click("Load session");
  driver.finish_operation();
  EXPECT_EQ(driver.state().status, "Session loaded. Undo returns to the previous one.");
  EXPECT_EQ(driver.committed(), demo);
  driver.click("Undo");
  EXPECT_EQ(driver.committed(), default_session());
}

TEST_F(EditorFiles, RelativeTypedPathsGoToTheHomeFolderThenToTheLastFolderUsed) {
  std::filesystem::create_directories(path("home"));
  std::filesystem::create_directories(path("typed"));
  std::filesystem::create_directories(path("picked"));
  const sorto::testing::ScopedEnvironment home(sorto::testing::HOME_VARIABLE, path("home"));
  EditorDriver driver;
  // The single scripted answer is for "Save…"; the exports type their paths instead.
  driver.use_file_operations({DialogChoice{inside(path("picked"), "chosen")}});
  driver.install(testing::refreshed_demo());
  driver.frame();
  driver.click("File paths");
  std::string& field = driver.state().export_path;
  const auto export_to = [&](const std::string& typed) {
    type_path(driver, "Export path", field, typed);
    driver.click("Export storyboard");
    driver.finish_operation();
  };

  // With no folder used yet, a relative path goes to the home folder.
  export_to("relx");
  EXPECT_EQ(driver.state().status, "Exported " + inside(path("home"), "relx.mid"));
  EXPECT_TRUE(std::filesystem::exists(path("home/relx.mid")));

  export_to(inside(path("typed"), "abs"));  // an absolute path is taken as it is
  EXPECT_EQ(driver.state().status, "Exported " + inside(path("typed"), "abs.mid"));
  // After the absolute export, relative paths follow the folder it used rather than the home
  // folder.
  export_to("rely");
  EXPECT_EQ(driver.state().status, "Exported " + inside(path("typed"), "rely.mid"));

  driver.click("Save\u2026");  // a file chosen in the dialog counts too
  driver.finish_operation();
  EXPECT_EQ(driver.state().status, "Saved " + inside(path("picked"), "chosen.json"));
  export_to("relz");
  EXPECT_EQ(driver.state().status, "Exported " + inside(path("picked"), "relz.mid"));
}

TEST_F(EditorFiles, AnImportOfSeveralTracksOpensTheChooser) {
  const std::string file = make_file("three.mid", sorto::testing::midi_with_tracks(3));
  EditorDriver driver;
  driver.use_file_operations({DialogChoice{file}});
  driver.frame();
  // Index 1 picks the second item labelled "Import MIDI…". No session is installed, so the welcome
  // screen shows.
  driver.click("Import MIDI\u2026", 1);  // the welcome screen's
  driver.finish_operation();
  EXPECT_EQ(driver.state().status, "Choose the MIDI track to import.");
  ASSERT_TRUE(driver.state().pending_import.has_value());
  EXPECT_TRUE(driver.has("Part 1 (1 notes)"));
  EXPECT_TRUE(driver.has("Part 2 (2 notes)"));
  EXPECT_TRUE(driver.has("Part 3 (3 notes)"));
  // The chooser starts on the first track.
  EXPECT_EQ(driver.state().chosen_track, 0u);
  driver.click("Part 3 (3 notes)");
  driver.click("Use track");
  const Current after = driver.committed();
  ASSERT_EQ(after.motifs.size(), 1u);
  EXPECT_EQ(after.motifs[0].name, "Part 3");
  EXPECT_EQ(after.motifs[0].phrase.notes.size(), 3u);
  EXPECT_FALSE(after.blocks.empty());  // the first motif builds the Arc
  EXPECT_FALSE(driver.state().pending_import.has_value());
  EXPECT_FALSE(driver.has("Use track"));
  // A single Undo removes the imported motif and the blocks built with it.
  driver.click("Undo");
  EXPECT_TRUE(driver.committed().motifs.empty());
}

TEST_F(EditorFiles, AHarmonyImportTakesTheTypedPathAsItIs) {
  // The file has no extension; a harmony import reads the typed path as it is.
  const std::string file = make_file("chords", sorto::testing::midi_with_tracks(1));
  EditorDriver driver;
  driver.use_file_operations();
  driver.install(testing::refreshed_demo());
  driver.frame();
  driver.click("File paths");
  driver.click("Import path");
  driver.editor().push(InputEvent::typed(file));
  driver.frame();
  driver.click("Harmony");
  driver.finish_operation();
  EXPECT_EQ(driver.state().status, "Harmony imported from Part 1. Blocks follow it now.");
  EXPECT_FALSE(driver.committed().harmony.spans.empty());
}

TEST_F(EditorFiles, AFailedReadEndsInOneMessageAndChangesNothing) {
  // One byte over MIDI_FILE_LIMIT, so the read is refused before any parsing.
  const std::string big = make_file("big.mid", std::string(MIDI_FILE_LIMIT + 1, 'x'));
  EditorDriver driver;
  driver.use_file_operations({DialogChoice{big}});
  const Current demo = testing::refreshed_demo();
  driver.install(demo);
  driver.frame();
  driver.click("Import MIDI\u2026");
  driver.finish_operation();
  EXPECT_EQ(driver.state().status, "File exceeds the 4 MiB limit.");
  EXPECT_TRUE(driver.state().status_is_error);
  EXPECT_EQ(driver.committed(), demo);
}

}  // namespace
}  // namespace sorto::editor
