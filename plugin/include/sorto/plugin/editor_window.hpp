#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "sorto/plugin/parameters.hpp"

namespace sorto {

class OperationRunner;
struct SessionLink;

namespace editor {
class Editor;
}
namespace window {
class WindowShell;
using NativeParent = std::uintptr_t;
}  // namespace window

// What the editor window needs of the plug-in around it and of the host.
class EditorWindowHost {
 public:
  virtual const std::shared_ptr<SessionLink>& link() const = 0;
  virtual const std::shared_ptr<PluginParameters>& parameters() const = 0;
  // The runner of background file operations; none where files are out of reach.
  virtual OperationRunner* operations() const = 0;
  // The committed session changed during a frame: advance and announce the host parameter.
  virtual void announce_session_change() = 0;
  virtual void mark_project_dirty() = 0;
  virtual void request_resize(std::uint32_t width, std::uint32_t height) = 0;
  virtual void debug_log(const char* message) = 0;

 protected:
  ~EditorWindowHost() = default;
};

// The editor window embedded in the host's: sized in the window system's pixels, the persisted
// size kept in logical points. Host's main thread only; every call is safe in any order a host
// may make it. The binding keeps the host's timer and file descriptor that drive it.
class EditorWindow {
 public:
  // Whether the window's events come only through pump: then the host must call it about every
  // PUMP_PERIOD_MS (and when event_fd is readable); otherwise every RESIZE_CHECK_PERIOD_MS is
  // enough, to see resizes settle.
  static const bool NEEDS_HOST_TIMER;
  static const std::uint32_t PUMP_PERIOD_MS;  // the window module's frame timer period
  static constexpr std::uint32_t RESIZE_CHECK_PERIOD_MS = 100;
  static std::uint32_t timer_period_ms() {
    return NEEDS_HOST_TIMER ? PUMP_PERIOD_MS : RESIZE_CHECK_PERIOD_MS;
  }

  explicit EditorWindow(EditorWindowHost& host);
  ~EditorWindow();
  EditorWindow(const EditorWindow&) = delete;
  EditorWindow& operator=(const EditorWindow&) = delete;

  bool create();
  // Closes the window; ends a resize the host's timer has not seen settle.
  void destroy();
  bool is_created() const { return shell_ != nullptr; }
  bool set_scale(double scale);
  bool get_size(std::uint32_t& width, std::uint32_t& height) const;
  bool adjust_size(std::uint32_t& width, std::uint32_t& height) const;
  bool set_size(std::uint32_t width, std::uint32_t height);
  bool set_parent(window::NativeParent parent);
  bool show();
  bool hide();

  // The window's connection to its window system, to watch for events; negative when none.
  int event_fd() const;
  // The host's timer fired, or the event file descriptor became readable.
  void on_timer();
  void on_event_fd();

  // The host saved or restored the state: its project holds `size` now.
  void project_holds_size(EditorWindowState size);

 private:
  class Bridge;

  float scale() const;
  // The persisted size in points brought to the window system's pixels, and back.
  std::uint32_t to_pixels(std::uint32_t points) const;
  EditorWindowState to_points(std::uint32_t width, std::uint32_t height) const;
  void pump();
  void resize_for_scale();
  // Ends the resize once it settled by `now_seconds`, or at once when `gesture_over`, and
  // marks the host's project when the persisted size is not the one it holds.
  void settle_resize(double now_seconds, bool gesture_over);
  void close_window();

  struct PixelSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
  };

  EditorWindowHost& host_;
  std::unique_ptr<Bridge> bridge_;
  std::optional<double> host_scale_;
  // The size the host last set, which whole points at a fractional scale may not give back.
  std::optional<PixelSize> window_pixels_;
  std::unique_ptr<window::WindowShell> shell_;
  std::unique_ptr<editor::Editor> editor_;
  // The persisted size as the host's project has it (saved, restored or marked), and when the
  // size last changed in a resize not yet settled.
  EditorWindowState project_size_;
  std::optional<double> resized_at_;
};

}  // namespace sorto
