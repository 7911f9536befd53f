// Dragging MIDI out of the editor, without a window: when a press becomes a drag, which file it
// writes and with which bytes, and what it leaves alone.
#include "editor/panels/drag_out.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "editor_driver.hpp"
#include "sorto/midi/writer.hpp"
#include "sorto/session_json.hpp"
#include "sorto/testing/support.hpp"

namespace sorto::editor {
namespace {

namespace fs = std::filesystem;
using testing::EditorDriver;

// Every test writes into a drag folder of its own: the private temporary folder is a fresh one.
class DragOut : public sorto::testing::TempDirTest {
 protected:
  void SetUp() override {
    runtime_ = fs::path(make_file("marker", "")).parent_path().string();
    environment_.emplace(sorto::testing::PRIVATE_TEMP_VARIABLE, runtime_);
  }
  void TearDown() override { environment_.reset(); }
  std::string drag_folder_path() const { return (fs::path(runtime_) / "sorto-drag").string(); }

  std::string runtime_;
  std::optional<sorto::testing::ScopedEnvironment> environment_;
};

// Presses on the item and moves right by `distance` points, one point a frame, keeping the button.
void press_and_move(EditorDriver& driver, std::string_view label, std::size_t n, float distance) {
  const auto [x, y] = driver.centre_of(label, n);
  driver.move_to(x, y);
  driver.editor().push(InputEvent::button_down(0));
  driver.frame();
  for (float moved = 1; moved <= distance; ++moved) driver.move_to(x + moved, y);
}

// Frames, with the button still held, until the editor hands out the written file.
std::optional<std::string> wait_for_file(EditorDriver& driver) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < give_up) {
    driver.frame();
    if (std::optional<std::string> file = driver.editor().take_drag_file()) return file;
    if (driver.state().status_is_error) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return std::nullopt;
}

void release(EditorDriver& driver) {
  driver.editor().push(InputEvent::button_up(0));
  driver.frame();
  driver.frame();
}

// What `sorto export` writes for the session, from the tool itself.
std::string tool_export(const Current& session, const std::string& folder) {
  const std::string session_path = folder + "/session.json";
  const std::string midi_path = folder + "/exported.mid";
  std::ofstream(session_path, std::ios::binary) << *encode_session(session);
#ifdef _WIN32
  // cmd takes off the outer quotes; the tool's path is rooted on the current drive.
  std::string tool = SORTO_TOOL_PATH;
  std::replace(tool.begin(), tool.end(), '/', '\\');
  const std::string command =
      "\"\"" + tool + "\" export \"" + session_path + "\" --out \"" + midi_path + "\" > NUL\"";
#else
  const std::string command = std::string("\"") + SORTO_TOOL_PATH + "\" export \"" + session_path +
                              "\" --out \"" + midi_path + "\" > /dev/null";
#endif
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return sorto::testing::read_file(midi_path);
}

TEST(DragStems, NameTheClipAsTheProducerKnowsIt) {
  EXPECT_EQ(story_drag_stem(140), "Sorto story 140 BPM");
  EXPECT_EQ(story_drag_stem(92.5), "Sorto story 92.5 BPM");
  EXPECT_EQ(story_drag_stem(120.04), "Sorto story 120 BPM");  // as the tempo field rounds it
  EXPECT_EQ(option_drag_stem(Role::Answer, 2), "Sorto Answer option 2");
  EXPECT_EQ(motif_drag_stem("Hook"), "Sorto motif Hook");
}

TEST_F(DragOut, TheStoryboardDragsAsTheToolExportsItAndNothingElseChanges) {
  EditorDriver driver;
  const Current demo = testing::refreshed_demo();
  driver.install(demo);
  driver.frame();
  ASSERT_TRUE(driver.enabled(DRAG_LABEL));
  press_and_move(driver, DRAG_LABEL, 0, DRAG_START_DISTANCE);
  const std::optional<std::string> file = wait_for_file(driver);
  ASSERT_TRUE(file.has_value()) << driver.state().status;
  EXPECT_EQ(fs::path(*file).filename().string(), story_drag_stem(demo.tempo) + ".mid");
  EXPECT_EQ(fs::path(*file).parent_path(), fs::path(drag_folder_path()));
  EXPECT_EQ(sorto::testing::read_file(*file), tool_export(demo, runtime_));
  EXPECT_FALSE(driver.editor().take_drag_file().has_value());  // handed out once
  release(driver);
  EXPECT_EQ(driver.committed(), demo);
  EXPECT_TRUE(driver.state().undo.empty());
  EXPECT_FALSE(driver.state().status_is_error);

  // A second drag of the same story keeps the first file.
  press_and_move(driver, DRAG_LABEL, 0, DRAG_START_DISTANCE);
  const std::optional<std::string> second = wait_for_file(driver);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(fs::path(*second).filename().string(), story_drag_stem(demo.tempo) + " 2.mid");
  EXPECT_TRUE(fs::exists(*file));
  release(driver);
}

TEST_F(DragOut, AShortMoveIsAClickChoosingTheOptionAndALongerOneDragsItAlone) {
  EditorDriver driver;
  const Current demo = testing::refreshed_demo();
  driver.install(demo);
  driver.frame();
  const Block& block = demo.blocks.front();
  ASSERT_EQ(driver.state().selection, Selection{BlockSelection{block.id}});
  ASSERT_GE(block.options.size(), 3u);
  ASSERT_NE(block.choice, 1u);

  press_and_move(driver, "preview", 1, DRAG_START_DISTANCE - 1);
  release(driver);
  EXPECT_EQ(driver.committed().blocks.front().choice, 1u);
  EXPECT_FALSE(driver.editor().take_drag_file().has_value());
  EXPECT_FALSE(fs::exists(drag_folder_path()));
  const std::size_t undo_after_click = driver.state().undo.size();

  press_and_move(driver, "preview", 2, DRAG_START_DISTANCE);
  const std::optional<std::string> file = wait_for_file(driver);
  ASSERT_TRUE(file.has_value()) << driver.state().status;
  release(driver);
  EXPECT_EQ(driver.committed().blocks.front().choice, 1u) << "the drag chose its option";
  EXPECT_EQ(driver.state().undo.size(), undo_after_click);
  EXPECT_EQ(fs::path(*file).filename().string(), option_drag_stem(block.role, 3) + ".mid");
  // The option's phrase alone, as a timeline of one phrase from bar 0.
  const Result<std::string> alone = write_midi_file(block.options[2].phrase, demo.performance, demo.tempo,
                                                    demo.settings.meter.beats, demo.settings.meter.unit);
  EXPECT_EQ(sorto::testing::read_file(*file), *alone);
}

TEST_F(DragOut, TheMotifRollsHeadingDragsTheMotif) {
  EditorDriver driver;
  const Current demo = testing::refreshed_demo();
  driver.install(demo);
  driver.frame();
  const Motif& motif = demo.motifs.front();
  driver.state().selection = MotifSelection{motif.id};
  driver.frame();
  press_and_move(driver, DRAG_LABEL, 1, DRAG_START_DISTANCE);  // the header's handle is the first
  const std::optional<std::string> file = wait_for_file(driver);
  ASSERT_TRUE(file.has_value()) << driver.state().status;
  release(driver);
  EXPECT_EQ(fs::path(*file).filename().string(), motif_drag_stem(motif.name) + ".mid");
  const Result<std::string> alone = write_midi_file(motif.phrase, demo.performance, demo.tempo,
                                                    demo.settings.meter.beats, demo.settings.meter.unit);
  EXPECT_EQ(sorto::testing::read_file(*file), *alone);
  EXPECT_TRUE(driver.state().undo.empty());
}

TEST_F(DragOut, AFileThatCannotBeWrittenShowsWhyAndStartsNoDrag) {
  // Where the drag folder should be, a file of that name.
  const std::string in_the_way = make_file("sorto-drag", "in the way");
  EditorDriver driver;
  const Current demo = testing::refreshed_demo();
  driver.install(demo);
  driver.frame();
  press_and_move(driver, DRAG_LABEL, 0, DRAG_START_DISTANCE);
  EXPECT_FALSE(wait_for_file(driver).has_value());
  EXPECT_TRUE(driver.state().status_is_error);
  EXPECT_EQ(driver.state().status.rfind("Cannot create " + in_the_way, 0), 0u) << driver.state().status;
  release(driver);
  EXPECT_FALSE(driver.editor().take_drag_file().has_value());
  EXPECT_EQ(driver.committed(), demo);
  EXPECT_TRUE(driver.state().undo.empty());
}

}  // namespace
}  // namespace sorto::editor
