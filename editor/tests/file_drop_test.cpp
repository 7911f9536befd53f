/*
 * Tests files dropped onto the editor from another program. The welcome screen, the motif bin and
 * the harmony tab each take a MIDI file their own way. A file of several tracks opens the track
 * chooser, and a file the reader refuses changes nothing. A drop beside every zone is ignored, and
 * the zone under a dragged file is tinted. Each test writes its file into the TempDirTest
 * directory and drives a fresh EditorDriver with background file operations. It waits with
 * finish_operation before checking the status line and the committed session.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "editor_driver.hpp"
#include "sorto/midi/reader.hpp"
#include "sorto/testing/support.hpp"

namespace sorto::editor {
namespace {

using testing::EditorDriver;
using DroppedFiles = sorto::testing::TempDirTest;

constexpr std::string_view WELCOME_TITLE = "Start with a motif";

// The pixels that differ between two pictures of the same size.
int changed_pixels(const testing::Picture& a, const testing::Picture& b) {
  int count = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) count += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
  return count;
}

TEST_F(DroppedFiles, ADroppedFileImportsWhatItsZoneTakes) {
  const std::string file = make_file("one.mid", sorto::testing::midi_with_tracks(1));
  struct Case {
    const char* name;
    bool demo;
    std::string_view target;
    std::function<void(const Current& before, const Current& after)> check;
  };
  // Each case gets its own driver. The welcome-screen case installs nothing, so its drop lands on
  // the empty session.
  const Case cases[] = {
      {"welcome screen", false, WELCOME_TITLE,
       [](const Current&, const Current& after) {
         ASSERT_EQ(after.motifs.size(), 1u);
         EXPECT_EQ(after.motifs[0].name, "Part 1");
       }},
      {"motif bin", true, "motif card",
       [](const Current& before, const Current& after) {
         ASSERT_EQ(after.motifs.size(), before.motifs.size() + 1);
         EXPECT_EQ(after.motifs.back().name, "Part 1");
       }},
      {"harmony tab", true, "HARMONY",
       [](const Current& before, const Current& after) {
         // A harmony drop leaves the motifs exactly as before and fills only the harmony spans.
         EXPECT_EQ(after.motifs, before.motifs);
         EXPECT_FALSE(after.harmony.spans.empty());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorDriver driver;
    driver.use_file_operations();
    if (c.demo) driver.install(testing::refreshed_demo());
    driver.frame();
    const Current before = driver.committed();
    driver.drop_file_on(c.target, file);
    // The drop starts a background operation at once; finish_operation then waits for it and draws
    // its outcome.
    EXPECT_TRUE(driver.link().jobs.operation_busy());
    driver.finish_operation();
    EXPECT_FALSE(driver.state().status_is_error) << driver.state().status;
    c.check(before, driver.committed());
  }
}

TEST_F(DroppedFiles, AFileOfSeveralTracksOpensTheChooserAndAHarmonyDropShowsItsTab) {
  // The file carries an uppercase .MIDI extension and is still taken as MIDI.
  const std::string file = make_file("three.MIDI", sorto::testing::midi_with_tracks(3));
  EditorDriver driver;
  driver.use_file_operations();
  driver.install(testing::refreshed_demo());
  driver.frame();
  driver.drop_file_on("HARMONY", file);
  driver.finish_operation();
  ASSERT_TRUE(driver.state().pending_import.has_value());
  EXPECT_TRUE(driver.state().harmony_import);
  EXPECT_TRUE(driver.has("Use track"));
  // midi_with_tracks(3) gives track k k notes, so the third entry reads "Part 3 (3 notes)".
  EXPECT_TRUE(driver.has("Part 3 (3 notes)"));
  EXPECT_EQ(driver.state().bottom_tab, BottomTab::Harmony);
}

TEST_F(DroppedFiles, ARefusedFileShowsTheImportersMessageAndChangesNothing) {
  const std::string text = "not music";
  const std::string file = make_file("letter.mid", text);  // named as MIDI, the shells let it through
  EditorDriver driver;
  driver.use_file_operations();
  const Current demo = testing::refreshed_demo();
  driver.install(demo);
  driver.frame();
  driver.drop_file_on("motif card", file);
  driver.finish_operation();
  EXPECT_TRUE(driver.state().status_is_error);
  // The status equals exactly what parse_midi_file reports for the same bytes, so the editor
  // passes the reader's message on unchanged.
  EXPECT_EQ(driver.state().status, parse_midi_file(text).error());
  EXPECT_EQ(driver.committed(), demo);
}

TEST_F(DroppedFiles, ADropBesideEveryZoneDoesNothing) {
  const std::string file = make_file("one.mid", sorto::testing::midi_with_tracks(1));
  EditorDriver driver;
  driver.use_file_operations();
  const Current demo = testing::refreshed_demo();
  driver.install(demo);
  driver.frame();
  const std::string status = driver.state().status;
  const auto [x, y] = driver.centre_of("GENERATION");
  // GENERATION is a label outside every drop zone.
  EXPECT_FALSE(driver.editor().accepts_drop_at(x, y));
  driver.drop_file_on("GENERATION", file);
  // The extra frame gives any operation the drop might have started a chance to show before the
  // checks.
  driver.frame();
  EXPECT_FALSE(driver.link().jobs.operation_busy());
  EXPECT_EQ(driver.state().status, status);
  EXPECT_EQ(driver.committed(), demo);
}

TEST_F(DroppedFiles, TheZoneUnderTheDraggedFileIsOutlinedUntilTheDragLeaves) {
  EditorDriver driver;
  driver.install(testing::refreshed_demo());
  driver.frame();
  const testing::Picture idle = driver.picture();
  // The tint covers the zone: the bin's list, or the tab's label.
  for (const std::string_view target : {"motif card", "HARMONY"}) {
    SCOPED_TRACE(target);
    const auto [x, y] = driver.centre_of(target);
    EXPECT_TRUE(driver.editor().accepts_drop_at(x, y));
    driver.drag_file_over(target);
    // More than 500 changed pixels counts as the zone being tinted. After DragLeave the picture
    // must match idle pixel for pixel.
    EXPECT_GT(changed_pixels(driver.picture(), idle), 500);
    driver.editor().push(InputEvent::of(InputKind::DragLeave));
    EXPECT_EQ(changed_pixels(driver.picture(), idle), 0);
  }
  // A file dragged over a spot no zone accepts leaves the picture untouched.
  driver.drag_file_over("GENERATION");
  EXPECT_EQ(changed_pixels(driver.picture(), idle), 0);
}

}  // namespace
}  // namespace sorto::editor
