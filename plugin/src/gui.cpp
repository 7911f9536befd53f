#include "gui.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "sorto/window/window_shell.hpp"
#include "sorto_plugin.hpp"

namespace sorto {
namespace {

// The host's timer pumps the window's events at about 60 Hz; frames run only when due. A shell
// that paces itself needs the timer only to see resizes settle.
constexpr std::uint32_t PUMP_PERIOD_MS = window::FRAME_TIMER_MS;
constexpr std::uint32_t RESIZE_CHECK_PERIOD_MS = 100;
constexpr double RESIZE_SETTLE_SECONDS = EDITOR_RESIZE_SETTLE_MS / 1000.0;
constexpr double MIN_SCALE = 0.5;
constexpr double MAX_SCALE = 4;

// The platform's windows as the gui extension names them, and the host's window in a clap::Window.
#ifdef _WIN32
constexpr const char* WINDOW_API = clap::WINDOW_API_WIN32;
window::NativeParent native_parent(const clap::Window& window) {
  return reinterpret_cast<window::NativeParent>(window.win32);
}
#else
constexpr const char* WINDOW_API = clap::WINDOW_API_X11;
window::NativeParent native_parent(const clap::Window& window) { return window.x11; }
#endif

using window::seconds_now;

}  // namespace

EditorGui::EditorGui(SortoPlugin& plugin) : plugin_(plugin) {}

// Gone with the plug-in: the host is not told of a change any more.
EditorGui::~EditorGui() { close_window(); }

bool EditorGui::is_api_supported(const char* api, bool is_floating) {
  return api != nullptr && !is_floating && std::string_view(api) == WINDOW_API;
}

bool EditorGui::create(const char* api, bool is_floating) {
  if (is_created() || !is_api_supported(api, is_floating)) return false;
  const HostInterfaces& host = plugin_.host();
  // Nothing would ever drive the window.
  if (window::SHELL_NEEDS_HOST_TIMER && host.timer_support == nullptr) return false;

  std::unique_ptr<window::WindowShell> shell = window::create_window_shell();
  if (shell == nullptr) return false;
  // A size from a damaged project is brought into range and kept that way.
  const std::shared_ptr<PluginParameters>& parameters = plugin_.parameters();
  parameters->set_editor_window(clamp_editor_window(parameters->editor_window()));
  project_size_ = parameters->editor_window();  // a repair, not the user's change
  shell_ = std::move(shell);
  if (host_scale_) shell_->set_scale(static_cast<float>(*host_scale_));  // the host's, not the screen's
  shell_->on_own_scale_change([this] { resize_for_scale(); });
  editor_ = std::make_unique<editor::Editor>(plugin_.link(), *this, scale());

  if (host.timer_support != nullptr) {
    const std::uint32_t period = window::SHELL_NEEDS_HOST_TIMER ? PUMP_PERIOD_MS : RESIZE_CHECK_PERIOD_MS;
    clap::Id timer = clap::INVALID_ID;
    if (host.timer_support->register_timer(host.host, period, &timer)) timer_ = timer;
  }
  if (!window::SHELL_NEEDS_HOST_TIMER) return true;
  if (!timer_) {
    close_window();
    return false;
  }
  if (host.posix_fd_support != nullptr && shell_->event_fd() >= 0 &&
      host.posix_fd_support->register_fd(host.host, shell_->event_fd(), clap::POSIX_FD_READ)) {
    watched_fd_ = shell_->event_fd();
  }
  return true;
}

// Closing ends a resize the host's timer has not seen settle.
void EditorGui::destroy() {
  settle_resize(seconds_now(), true);
  close_window();
}

void EditorGui::close_window() {
  const HostInterfaces& host = plugin_.host();
  if (timer_ && host.timer_support != nullptr) host.timer_support->unregister_timer(host.host, *timer_);
  if (watched_fd_ && host.posix_fd_support != nullptr)
    host.posix_fd_support->unregister_fd(host.host, *watched_fd_);
  timer_.reset();
  watched_fd_.reset();
  shell_.reset();  // the window and its GL context go before the editor they paint
  editor_.reset();
  window_pixels_.reset();
  resized_at_.reset();
}

bool EditorGui::set_scale(double scale) {
  if (!std::isfinite(scale)) return false;
  double factor = scale;
  // Hosts have been seen passing 100 for 100 %; the two ranges do not overlap.
  if (scale >= MIN_SCALE * 100 && scale <= MAX_SCALE * 100) {
    factor = scale / 100;
    char note[96];
    std::snprintf(note, sizeof note, "gui set_scale(%g) read as a percentage: scale %g", scale, factor);
    plugin_.debug_log(note);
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
void EditorGui::resize_for_scale() {
  window_pixels_.reset();
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  get_size(width, height);
  shell_->resize(width, height);
  const HostInterfaces& host = plugin_.host();
  if (host.gui != nullptr) host.gui->request_resize(host.host, width, height);
}

float EditorGui::scale() const {
  if (host_scale_) return static_cast<float>(*host_scale_);
  if (shell_ != nullptr) {
    if (const auto system = shell_->system_scale()) {
      return static_cast<float>(std::clamp(static_cast<double>(*system), MIN_SCALE, MAX_SCALE));
    }
  }
  return 1;
}

std::uint32_t EditorGui::to_pixels(std::uint32_t points) const {
  return static_cast<std::uint32_t>(std::lround(static_cast<double>(points) * scale()));
}

EditorWindowState EditorGui::to_points(std::uint32_t width, std::uint32_t height) const {
  const double factor = scale();
  const auto points = [factor](std::uint32_t pixels) {
    const double value = std::round(static_cast<double>(pixels) / factor);
    return static_cast<std::uint32_t>(std::min(value, static_cast<double>(UINT32_MAX)));
  };
  return clamp_editor_window(EditorWindowState{points(width), points(height)});
}

bool EditorGui::get_size(std::uint32_t& width, std::uint32_t& height) const {
  if (!is_created()) return false;
  const EditorWindowState size = clamp_editor_window(plugin_.parameters()->editor_window());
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
bool EditorGui::adjust_size(std::uint32_t& width, std::uint32_t& height) const {
  if (!is_created()) return false;
  width = std::clamp(width, to_pixels(MIN_EDITOR_WIDTH), to_pixels(MAX_EDITOR_WIDTH));
  height = std::clamp(height, to_pixels(MIN_EDITOR_HEIGHT), to_pixels(MAX_EDITOR_HEIGHT));
  return true;
}

bool EditorGui::set_size(std::uint32_t width, std::uint32_t height) {
  if (!is_created()) return false;
  std::uint32_t applied_width = width;
  std::uint32_t applied_height = height;
  adjust_size(applied_width, applied_height);
  // Without the host's timer, a resize that settled ends when the next one begins.
  const double now = seconds_now();
  settle_resize(now, false);
  const std::shared_ptr<PluginParameters>& parameters = plugin_.parameters();
  const EditorWindowState size = to_points(applied_width, applied_height);
  if (size != parameters->editor_window()) resized_at_ = now;
  parameters->set_editor_window(size);
  window_pixels_ = PixelSize{applied_width, applied_height};
  // The shell only takes note; the next frame lays the panels out at the new size.
  shell_->resize(applied_width, applied_height);
  // A size outside the range is not taken as asked; the host learns the real one from get_size.
  return applied_width == width && applied_height == height;
}

bool EditorGui::set_parent(const clap::Window& window) {
  if (!is_created() || shell_->is_open() || window.api == nullptr ||
      std::string_view(window.api) != WINDOW_API || native_parent(window) == 0) {
    return false;
  }
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  get_size(width, height);
  return shell_->open(native_parent(window), *editor_, width, height);
}

bool EditorGui::show() {
  if (!is_created() || !shell_->is_open()) return false;
  shell_->show();
  return true;
}

bool EditorGui::hide() {
  if (!is_created() || !shell_->is_open()) return false;
  shell_->hide();
  return true;
}

void EditorGui::on_timer(clap::Id timer_id) {
  if (!timer_ || *timer_ != timer_id) return;
  if (window::SHELL_NEEDS_HOST_TIMER) pump();
  settle_resize(seconds_now(), false);
}

void EditorGui::on_fd(int fd, std::uint32_t) {
  if (watched_fd_ && *watched_fd_ == fd) pump();
}

void EditorGui::pump() {
  if (is_created()) shell_->pump(seconds_now());
}

// Hosts resize per pixel while the user drags, so the project is marked once the size stayed put:
// once per resize, and not at all for one that ends where the project has it.
void EditorGui::settle_resize(double now_seconds, bool gesture_over) {
  if (!resized_at_ || (!gesture_over && now_seconds - *resized_at_ < RESIZE_SETTLE_SECONDS)) return;
  resized_at_.reset();
  const EditorWindowState size = plugin_.parameters()->editor_window();
  if (size == project_size_) return;
  project_size_ = size;
  plugin_.mark_project_dirty();
}

void EditorGui::project_holds_size(EditorWindowState size) {
  project_size_ = size;
  resized_at_.reset();
}

void EditorGui::announce_session_change() { plugin_.announce_session_change(); }
OperationRunner* EditorGui::operations() { return plugin_.operations(); }

namespace {

EditorGui& gui_of(const clap::Plugin* plugin) { return SortoPlugin::from(plugin).gui(); }

// No exception ever crosses into the host: a failing call reports false.
template <class Call>
bool guarded(Call&& call) {
  try {
    return call();
  } catch (...) {
    return false;
  }
}

bool gui_is_api_supported(const clap::Plugin*, const char* api, bool is_floating) {
  return EditorGui::is_api_supported(api, is_floating);
}

bool gui_get_preferred_api(const clap::Plugin*, const char** api, bool* is_floating) {
  if (api == nullptr || is_floating == nullptr) return false;
  *api = WINDOW_API;
  *is_floating = false;
  return true;
}

bool gui_create(const clap::Plugin* plugin, const char* api, bool is_floating) {
  EditorGui& gui = gui_of(plugin);
  const bool was_created = gui.is_created();
  const bool created = guarded([&] { return gui.create(api, is_floating); });
  if (!created && !was_created) gui.destroy();  // whatever a failed create left half made
  return created;
}

void gui_destroy(const clap::Plugin* plugin) { gui_of(plugin).destroy(); }

bool gui_set_scale(const clap::Plugin* plugin, double scale) {
  return guarded([&] { return gui_of(plugin).set_scale(scale); });
}

bool gui_get_size(const clap::Plugin* plugin, std::uint32_t* width, std::uint32_t* height) {
  if (width == nullptr || height == nullptr) return false;
  return gui_of(plugin).get_size(*width, *height);
}

bool gui_can_resize(const clap::Plugin*) { return true; }

bool gui_get_resize_hints(const clap::Plugin*, clap::GuiResizeHints* hints) {
  if (hints == nullptr) return false;
  *hints = clap::GuiResizeHints{true, true, false, 0, 0};
  return true;
}

bool gui_adjust_size(const clap::Plugin* plugin, std::uint32_t* width, std::uint32_t* height) {
  if (width == nullptr || height == nullptr) return false;
  return gui_of(plugin).adjust_size(*width, *height);
}

bool gui_set_size(const clap::Plugin* plugin, std::uint32_t width, std::uint32_t height) {
  return guarded([&] { return gui_of(plugin).set_size(width, height); });
}

bool gui_set_parent(const clap::Plugin* plugin, const clap::Window* window) {
  if (window == nullptr) return false;
  return guarded([&] { return gui_of(plugin).set_parent(*window); });
}

// Embedded windows only: there is no floating window to be transient or to carry a title.
bool gui_set_transient(const clap::Plugin*, const clap::Window*) { return false; }
void gui_suggest_title(const clap::Plugin*, const char*) {}

bool gui_show(const clap::Plugin* plugin) {
  return guarded([&] { return gui_of(plugin).show(); });
}

bool gui_hide(const clap::Plugin* plugin) {
  return guarded([&] { return gui_of(plugin).hide(); });
}

void timer_on_timer(const clap::Plugin* plugin, clap::Id timer_id) {
  guarded([&] {
    gui_of(plugin).on_timer(timer_id);
    return true;
  });
}

void fd_on_fd(const clap::Plugin* plugin, int fd, std::uint32_t flags) {
  guarded([&] {
    gui_of(plugin).on_fd(fd, flags);
    return true;
  });
}

constexpr clap::PluginGui GUI = {
    gui_is_api_supported, gui_get_preferred_api, gui_create,           gui_destroy,     gui_set_scale,
    gui_get_size,         gui_can_resize,        gui_get_resize_hints, gui_adjust_size, gui_set_size,
    gui_set_parent,       gui_set_transient,     gui_suggest_title,    gui_show,        gui_hide,
};
constexpr clap::PluginTimerSupport TIMER_SUPPORT = {timer_on_timer};
constexpr clap::PluginPosixFdSupport POSIX_FD_SUPPORT = {fd_on_fd};

}  // namespace

const clap::PluginGui* gui_extension() { return &GUI; }
const clap::PluginTimerSupport* timer_support_extension() { return &TIMER_SUPPORT; }
const clap::PluginPosixFdSupport* posix_fd_support_extension() { return &POSIX_FD_SUPPORT; }

}  // namespace sorto
