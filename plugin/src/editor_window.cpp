#include "sorto/plugin/editor_window.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sorto/editor/editor.hpp"
#include "sorto/window/window_shell.hpp"

namespace sorto {
namespace {

constexpr double RESIZE_SETTLE_SECONDS = EDITOR_RESIZE_SETTLE_MS / 1000.0;
constexpr double MIN_SCALE = 0.5;
constexpr double MAX_SCALE = 4;

using window::seconds_now;

}  // namespace

// The host's timer pumps the window's events at about 60 Hz; frames run only when due. A shell
// that paces itself needs the timer only to see resizes settle.
const bool EditorWindow::NEEDS_HOST_TIMER = window::SHELL_NEEDS_HOST_TIMER;
const std::uint32_t EditorWindow::PUMP_PERIOD_MS = window::FRAME_TIMER_MS;

// The editor's view of the host: the window host's requests, and the runner.
class EditorWindow::Bridge final : public editor::EditorHost {
 public:
  explicit Bridge(EditorWindowHost& host) : host_(host) {}
  void announce_session_change() override { host_.announce_session_change(); }
  OperationRunner* operations() override { return host_.operations(); }

 private:
  EditorWindowHost& host_;
};

EditorWindow::EditorWindow(EditorWindowHost& host) : host_(host), bridge_(std::make_unique<Bridge>(host)) {}

// Gone with the plug-in: the host is not told of a change any more.
EditorWindow::~EditorWindow() { close_window(); }

bool EditorWindow::create() {
  if (is_created()) return false;
  std::unique_ptr<window::WindowShell> shell = window::create_window_shell();
  if (shell == nullptr) return false;
  // A size from a damaged project is brought into range and kept that way.
  const std::shared_ptr<PluginParameters>& parameters = host_.parameters();
  parameters->set_editor_window(clamp_editor_window(parameters->editor_window()));
  project_size_ = parameters->editor_window();  // a repair, not the user's change
  shell_ = std::move(shell);
  if (host_scale_) shell_->set_scale(static_cast<float>(*host_scale_));  // the host's, not the screen's
  shell_->on_own_scale_change([this] { resize_for_scale(); });
  editor_ = std::make_unique<editor::Editor>(host_.link(), *bridge_, scale());
  return true;
}

void EditorWindow::destroy() {
  settle_resize(seconds_now(), true);
  close_window();
}

void EditorWindow::close_window() {
  shell_.reset();  // the window and its GL context go before the editor they paint
  editor_.reset();
  window_pixels_.reset();
  resized_at_.reset();
}

bool EditorWindow::set_scale(double scale) {
  if (!std::isfinite(scale)) return false;
  double factor = scale;
  // Hosts have been seen passing 100 for 100 %; the two ranges do not overlap.
  if (scale >= MIN_SCALE * 100 && scale <= MAX_SCALE * 100) {
    factor = scale / 100;
    char note[96];
    std::snprintf(note, sizeof note, "gui set_scale(%g) read as a percentage: scale %g", scale, factor);
    host_.debug_log(note);
  }
  if (factor < MIN_SCALE || factor > MAX_SCALE) return false;
  host_scale_ = factor;
  window_pixels_.reset();  // the persisted size in points decides the new size in pixels
  if (!is_created()) return true;
  // Both only take note: the fonts are baked anew and the window repainted at the next frame.
  editor_->set_scale(static_cast<float>(factor));
  shell_->set_scale(static_cast<float>(factor));
  if (shell_->is_open()) resize_for_scale();
  return true;
}

// The same size in points is a new size in pixels: the window takes it and the host is asked to.
void EditorWindow::resize_for_scale() {
  window_pixels_.reset();
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  get_size(width, height);
  shell_->resize(width, height);
  host_.request_resize(width, height);
}

float EditorWindow::scale() const {
  if (host_scale_) return static_cast<float>(*host_scale_);
  if (shell_ != nullptr) {
    if (const auto system = shell_->system_scale()) {
      return static_cast<float>(std::clamp(static_cast<double>(*system), MIN_SCALE, MAX_SCALE));
    }
  }
  return 1;
}

std::uint32_t EditorWindow::to_pixels(std::uint32_t points) const {
  return static_cast<std::uint32_t>(std::lround(static_cast<double>(points) * scale()));
}

EditorWindowState EditorWindow::to_points(std::uint32_t width, std::uint32_t height) const {
  const double factor = scale();
  const auto points = [factor](std::uint32_t pixels) {
    const double value = std::round(static_cast<double>(pixels) / factor);
    return static_cast<std::uint32_t>(std::min(value, static_cast<double>(UINT32_MAX)));
  };
  return clamp_editor_window(EditorWindowState{points(width), points(height)});
}

bool EditorWindow::get_size(std::uint32_t& width, std::uint32_t& height) const {
  if (!is_created()) return false;
  const EditorWindowState size = clamp_editor_window(host_.parameters()->editor_window());
  // The host's own pixels while they still stand for the persisted size (no state load since).
  if (window_pixels_ && to_points(window_pixels_->width, window_pixels_->height) == size) {
    width = window_pixels_->width;
    height = window_pixels_->height;
    return true;
  }
  width = to_pixels(size.width);
  height = to_pixels(size.height);
  return true;
}

// Width and height on their own, each brought into the editor's range and otherwise kept to the
// pixel, so a host dragging its frame gets the size it drags to.
bool EditorWindow::adjust_size(std::uint32_t& width, std::uint32_t& height) const {
  if (!is_created()) return false;
  width = std::clamp(width, to_pixels(MIN_EDITOR_WIDTH), to_pixels(MAX_EDITOR_WIDTH));
  height = std::clamp(height, to_pixels(MIN_EDITOR_HEIGHT), to_pixels(MAX_EDITOR_HEIGHT));
  return true;
}

bool EditorWindow::set_size(std::uint32_t width, std::uint32_t height) {
  if (!is_created()) return false;
  std::uint32_t applied_width = width;
  std::uint32_t applied_height = height;
  adjust_size(applied_width, applied_height);
  // Without the host's timer, a resize that settled ends when the next one begins.
  const double now = seconds_now();
  settle_resize(now, false);
  const std::shared_ptr<PluginParameters>& parameters = host_.parameters();
  const EditorWindowState size = to_points(applied_width, applied_height);
  if (size != parameters->editor_window()) resized_at_ = now;
  parameters->set_editor_window(size);
  window_pixels_ = PixelSize{applied_width, applied_height};
  // The shell only takes note; the next frame lays the panels out at the new size.
  shell_->resize(applied_width, applied_height);
  // A size outside the range is not taken as asked; the host learns the real one from get_size.
  return applied_width == width && applied_height == height;
}

bool EditorWindow::set_parent(window::NativeParent parent) {
  if (!is_created() || shell_->is_open() || parent == 0) return false;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  get_size(width, height);
  return shell_->open(parent, *editor_, width, height);
}

bool EditorWindow::show() {
  if (!is_created() || !shell_->is_open()) return false;
  shell_->show();
  return true;
}

bool EditorWindow::hide() {
  if (!is_created() || !shell_->is_open()) return false;
  shell_->hide();
  return true;
}

int EditorWindow::event_fd() const { return is_created() ? shell_->event_fd() : -1; }

void EditorWindow::on_timer() {
  if (NEEDS_HOST_TIMER) pump();
  settle_resize(seconds_now(), false);
}

void EditorWindow::on_event_fd() { pump(); }

void EditorWindow::pump() {
  if (is_created()) shell_->pump(seconds_now());
}

// Hosts resize per pixel while the user drags, so the project is marked once the size stayed put:
// once per resize, and not at all for one that ends where the project has it.
void EditorWindow::settle_resize(double now_seconds, bool gesture_over) {
  if (!resized_at_ || (!gesture_over && now_seconds - *resized_at_ < RESIZE_SETTLE_SECONDS)) return;
  resized_at_.reset();
  const EditorWindowState size = host_.parameters()->editor_window();
  if (size == project_size_) return;
  project_size_ = size;
  host_.mark_project_dirty();
}

void EditorWindow::project_holds_size(EditorWindowState size) {
  project_size_ = size;
  resized_at_.reset();
}

}  // namespace sorto
