// Dragging MIDI out of the editor's real X11 window onto drop targets, with real pointer and key
// events: ours in another process or in the host's own, and a GTK window. The target reads the
// file the drag names, and however the drag ends, nobody keeps the pointer and the editor still
// takes clicks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "editor_window_driver.hpp"
#include "ready_program.hpp"
#include "sorto/testing/support.hpp"
#include "xdnd_target_window.hpp"

namespace sorto {
namespace {

using testing::find_demo_button;
using testing::HostWindow;
using testing::PluginUnderTest;
using testing::run_main_loop;
using testing::XdndTargetWindow;

constexpr int SETTLE_MS = 600;
constexpr int STEP_MS = 250;  // for a frame, a file write or an answer on software GL
// Where the header's "Drag MIDI" and "Undo" sit at scale 1 in a window 1100 points wide.
constexpr int HANDLE_X = 1046;
constexpr int HANDLE_Y = 20;
constexpr int UNDO_X = 801;
constexpr int UNDO_Y = 20;
// The drop target's window, right of the host's.
constexpr int TARGET_LEFT = 1200;
constexpr int TARGET_TOP = 100;

// Whether a thread of the process is the one that answers for a drag's selection, by its name.
bool selection_thread_runs() {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name == "sorto-xdnd") return true;
  }
  return false;
}

// The drop target program, running until the drag ends for it. Its exit status: 0 the dropped
// file had the expected bytes, 3 the drag left.
class DropTarget : public testing::ReadyProgram {
 public:
  // `mode`: "" accepts, "--refuse" refuses, "--proxy" accepts through an XdndProxy window.
  // `program` is the command that starts a drop target: ours unless another is given.
  explicit DropTarget(const std::string& expected, const std::string& mode = "",
                      const std::string& program = std::string("\"") + SORTO_DROP_TARGET_PATH + "\"")
      : ReadyProgram(program + " \"" + expected + "\" " + std::to_string(TARGET_LEFT) + " " +
                     std::to_string(TARGET_TOP) + " " + mode) {}
};

class DragOutOfTheWindow : public sorto::testing::TempDirTest {
 protected:
  void SetUp() override {
    // The dragged files go to a drag folder of the test's own.
    runtime_.emplace(sorto::testing::PRIVATE_TEMP_VARIABLE,
                     std::filesystem::path(make_file("marker", "")).parent_path().string());
    ASSERT_TRUE(window_.ok());
    window_.move_pointer(10, 500);
    ASSERT_TRUE(sorto_.open_editor(window_));
    run_main_loop({&sorto_}, {&window_}, SETTLE_MS);
    const auto button = find_demo_button(window_.capture());
    ASSERT_TRUE(button);
    window_.click((button->left + button->right) / 2, (button->top + button->bottom) / 2);
    run_main_loop({&sorto_}, {&window_}, SETTLE_MS);
  }
  void TearDown() override {
    sorto_.close_editor();
    runtime_.reset();
  }

  void run(int milliseconds = STEP_MS) { run_main_loop({&sorto_}, {&window_}, milliseconds, host_work_); }

  // Presses on "Drag MIDI", moves past the start distance and then over the drop target.
  void drag_to_the_target() {
    window_.move_pointer(HANDLE_X, HANDLE_Y);
    run();
    window_.press();
    run();
    window_.move_pointer(HANDLE_X + 8, HANDLE_Y + 2);
    run(2 * STEP_MS);  // the file is written and the drag begins
    window_.move_pointer(TARGET_LEFT + 50, TARGET_TOP + 50);
    run();
    window_.move_pointer(TARGET_LEFT + 60, TARGET_TOP + 60);
    run();
  }

  // Nobody holds the pointer, a click on "Undo" reaches the editor (the demo goes) and the
  // drag's thread has ended.
  void expect_free_and_usable() {
    EXPECT_TRUE(window_.pointer_is_free());
    window_.click(UNDO_X, UNDO_Y);
    run(SETTLE_MS);
    EXPECT_TRUE(find_demo_button(window_.capture())) << "the click after the drag did not undo";
    EXPECT_FALSE(selection_thread_runs()) << "the drag ended and its thread still runs";
  }

  // What `sorto demo` exports for the story of the demo.
  std::string demo_story() {
    const std::string folder = path("demo");
    const std::string command =
        std::string("\"") + SORTO_TOOL_PATH + "\" demo --out \"" + folder + "\" > /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return folder + "/demo-story.mid";
  }

  std::optional<sorto::testing::ScopedEnvironment> runtime_;
  std::function<void()> host_work_;  // on the host's main thread, between the plug-in's turns
  HostWindow window_{1100, 850};
  PluginUnderTest sorto_{*testing::sorto_entry(SORTO_CLAP_PATH)};
};

TEST_F(DragOutOfTheWindow, TheTargetReadsTheStoryTheToolExportsAlsoThroughAProxy) {
  const std::string story = demo_story();
  for (const std::string mode : {"", "--proxy"}) {
    SCOPED_TRACE(mode);
    DropTarget target(story, mode);
    ASSERT_TRUE(target.ready());
    drag_to_the_target();
    window_.release();
    run(2 * STEP_MS);
    EXPECT_EQ(target.exit_status(), 0) << "the drop target did not get the exported story";
  }
  expect_free_and_usable();
}

// A target in the host's own process, as a host's own window is, waits on the host's main thread
// for the data, at every position and at the drop: the editor, on that same thread, cannot answer then.
TEST_F(DragOutOfTheWindow, ATargetInTheHostsProcessBlockingItsMainThreadGetsTheStory) {
  XdndTargetWindow target(demo_story(), TARGET_LEFT, TARGET_TOP, XdndTargetWindow::Mode::ReadWhileDragging);
  ASSERT_TRUE(target.ok());
  host_work_ = [&target] { target.pump(); };
  drag_to_the_target();
  EXPECT_TRUE(selection_thread_runs());
  window_.release();
  run(2 * STEP_MS);
  host_work_ = nullptr;
  EXPECT_EQ(target.outcome(), XdndTargetWindow::Outcome::Matched)
      << "the target did not get the exported story";
  expect_free_and_usable();
}

// The thread that answers for the selection ends with the editor, mid-drag.
TEST_F(DragOutOfTheWindow, ClosingTheEditorEndsTheDragsThread) {
  XdndTargetWindow target(demo_story(), TARGET_LEFT, TARGET_TOP, XdndTargetWindow::Mode::Accept);
  ASSERT_TRUE(target.ok());
  host_work_ = [&target] { target.pump(); };
  drag_to_the_target();
  ASSERT_TRUE(selection_thread_runs());
  sorto_.close_editor();
  EXPECT_FALSE(selection_thread_runs());
  EXPECT_TRUE(window_.pointer_is_free());
  window_.release();
}

// Another toolkit's drag and drop, not ours, takes the file as well: a GTK 3 window.
TEST_F(DragOutOfTheWindow, AGtkWindowTakesTheStoryToo) {
  DropTarget target(demo_story(), "", std::string("/usr/bin/python3 \"") + SORTO_GTK_DROP_TARGET_PATH + "\"");
  ASSERT_TRUE(target.ready()) << "the GTK drop target did not start (python3-gi, gir1.2-gtk-3.0)";
  drag_to_the_target();
  window_.release();
  run(2 * STEP_MS);
  EXPECT_EQ(target.exit_status(), 0) << "the GTK window did not get the exported story";
  expect_free_and_usable();
}

TEST_F(DragOutOfTheWindow, EscapeCancelsAndARefusingTargetEndsTheDragCleanly) {
  const std::string story = demo_story();
  {
    DropTarget target(story, "");
    ASSERT_TRUE(target.ready());
    drag_to_the_target();
    window_.tap_key("Escape");
    run();
    EXPECT_EQ(target.exit_status(), 3) << "the target was not left";
    EXPECT_TRUE(window_.pointer_is_free());
    window_.release();  // the button, still down, now ends nothing
    run();
  }
  {
    DropTarget target(story, "--refuse");
    ASSERT_TRUE(target.ready());
    drag_to_the_target();
    window_.release();
    run();
    EXPECT_EQ(target.exit_status(), 3) << "a refusing target got a drop";
  }
  expect_free_and_usable();
}

}  // namespace
}  // namespace sorto
