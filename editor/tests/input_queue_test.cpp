// The toolkit reads the buttons and keys once a frame, so the editor hands queued input over one
// change at a time, in order: a click queued within one timer tick, with the focus moving in the
// middle of it, still acts.
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "editor_driver.hpp"

namespace sorto::editor {
namespace {

using testing::EditorDriver;

const ImGuiIO& io_of(const Editor& editor) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(editor.context());
  const ImGuiIO& io = ImGui::GetIO();
  ImGui::SetCurrentContext(previous);
  return io;
}

// Frames until the queue is empty; what `seen` reads from the toolkit after each one.
template <class Seen>
auto frames_until_taken(EditorDriver& driver, Seen&& seen) {
  std::vector<decltype(seen(io_of(driver.editor())))> frames;
  for (int i = 0; i < 10 && driver.editor().has_pending_input(); ++i) {
    driver.frame();
    frames.push_back(seen(io_of(driver.editor())));
  }
  EXPECT_FALSE(driver.editor().has_pending_input());
  return frames;
}

InputEvent focus_lost() { return InputEvent::of(InputKind::FocusLost); }

TEST(InputQueue, AClickQueuedInOneTickActsWhateverTheFocusDoes) {
  struct Case {
    std::string name;
    std::vector<InputEvent> tick;
    std::vector<bool> held;  // the left button as the toolkit sees it, frame by frame
  };
  const InputEvent down = InputEvent::button_down(0);
  const InputEvent up = InputEvent::button_up(0);
  const std::vector<Case> cases = {
      {"press and release", {down, up}, {true, false}},
      {"focus lost between them", {down, focus_lost(), up}, {true, true, false}},
      {"focus lost before them", {focus_lost(), down, up}, {false, true, false}},
      {"focus lost after them", {down, up, focus_lost()}, {true, false, false}},
      {"Control held, focus lost between them",
       {InputEvent::modifiers(true, false), down, focus_lost(), up, InputEvent::modifiers(false, false)},
       {true, true, false}},
      // A window that missed a release: the toolkit sees it before the next press.
      {"a press without the earlier release", {down, down, up}, {true, false, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorDriver driver;
    driver.frame();
    const auto [x, y] = driver.centre_of("Load the demo");
    driver.move_to(x, y);
    for (const InputEvent& event : c.tick) driver.editor().push(event);
    EXPECT_EQ(frames_until_taken(driver, [](const ImGuiIO& io) { return io.MouseDown[0]; }), c.held);
    driver.frame();
    EXPECT_FALSE(driver.committed().motifs.empty()) << "the click did not load the demo";
  }
}

// A lost focus releases the keys held before it, and only those.
TEST(InputQueue, ALostFocusReleasesTheKeysHeldBeforeIt) {
  EditorDriver driver;
  driver.frame();
  driver.editor().push(InputEvent::modifiers(true, false));
  driver.editor().push(InputEvent::key_down(Key::Left));
  driver.editor().push(focus_lost());
  driver.editor().push(InputEvent::modifiers(false, true));
  driver.editor().push(InputEvent::key_down(Key::Right));
  struct Keys {
    bool control, shift, left, right;
    bool operator==(const Keys&) const = default;
  };
  const auto keys = [](const ImGuiIO& io) {
    return Keys{io.KeyCtrl, io.KeyShift, io.KeysDown[static_cast<int>(Key::Left)],
                io.KeysDown[static_cast<int>(Key::Right)]};
  };
  const std::vector<Keys> expected = {
      {true, false, true, false}, {false, false, false, false}, {false, true, false, true}};
  EXPECT_EQ(frames_until_taken(driver, keys), expected);
}

}  // namespace
}  // namespace sorto::editor
