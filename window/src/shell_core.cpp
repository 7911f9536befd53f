/*
 * Carries input and frames between a window shell and the editor. Positions are divided by the
 * scale, from window pixels to editor points, and each event pushed to the editor also tells the
 * pacer input arrived. run_due_frame asks the pacer whether a frame is due, builds the editor's
 * frame, and paints it with the renderer in the window's GL context. start must run first, since
 * push and run_due_frame use the editor and renderer it sets.
 */
#include "shell_core.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "sorto/editor/editor.hpp"
#include "sorto/window/window_shell.hpp"

namespace sorto::window {

// Seconds on the steady clock, whose epoch is arbitrary: only differences between two calls mean
// anything.
double seconds_now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool ShellCore::start(editor::Editor& editor) {
  editor_ = &editor;
  scale_ = editor.scale();
  renderer_ = std::make_unique<GlRenderer>(editor);
  // The scope puts the thread's previous context back when start returns, on failure too.
  const ContextScope current(surface_);
  if (!current.made_current() || !surface_.load_gl_functions()) return false;
  // Frames are paced by the timer, never by the display's refresh.
  surface_.set_swap_interval(0);
  return renderer_->start();
}

void ShellCore::stop_renderer() {
  if (renderer_ != nullptr) with_context([this] { renderer_->stop(); });
  renderer_.reset();
}

void ShellCore::push(const editor::InputEvent& event) {
  editor_->push(event);
  pacer_.input_arrived();
}

void ShellCore::push_pointer(float x, float y) { push(editor::InputEvent::pointer(x / scale_, y / scale_)); }

bool ShellCore::drag_over(float x, float y) {
  push(editor::InputEvent::drag_over(x / scale_, y / scale_));
  return editor_->accepts_drop_at(x / scale_, y / scale_);
}

void ShellCore::drop(float x, float y, std::string path) {
  push(editor::InputEvent::drop(x / scale_, y / scale_, std::move(path)));
}

void ShellCore::set_size(std::uint32_t width, std::uint32_t height) {
  // A zero size from the window system becomes 1, so neither the viewport nor the editor's frame
  // is ever empty.
  width_ = std::max<std::uint32_t>(width, 1);
  height_ = std::max<std::uint32_t>(height, 1);
}

bool ShellCore::run_due_frame(double now_seconds, bool can_paint) {
  // The pacer counts in milliseconds and the editor in seconds: 1.5 s becomes 1500 ms.
  const double now_ms = now_seconds * 1000.0;
  if (!pacer_.frame_due(now_ms)) return false;
  const auto pixel_width = static_cast<float>(width_);
  const auto pixel_height = static_cast<float>(height_);
  editor::FrameOutput output = editor_->frame(pixel_width, pixel_height, now_seconds);
  if (editor_->take_fonts_changed()) {
    // The frame was laid out with the old font texture: upload the new atlas and lay out again.
    with_context([this] { renderer_->reload_fonts(); });
    output = editor_->frame(pixel_width, pixel_height, now_seconds);
    pacer_.force_repaint();
  }
  pacer_.frame_ran(now_ms, output.next_frame_ms);
  // Input the editor keeps for the next frame (a press and its release) runs it again soon.
  if (editor_->has_pending_input()) pacer_.input_arrived();
  // A frame that ran but is not painted still returns true, so the shell goes on to look for a
  // drag file.
  if (!can_paint || output.draw_data == nullptr || !pacer_.should_paint(output.draw_hash)) return true;
  with_context([&] {
    renderer_->paint(output, width_, height_);
    surface_.swap_buffers();
  });
  pacer_.painted(output.draw_hash);
  return true;
}

std::optional<std::string> ShellCore::take_drag_file() { return editor_->take_drag_file(); }

}  // namespace sorto::window
