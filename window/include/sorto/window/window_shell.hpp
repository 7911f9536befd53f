#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace sorto::editor {
class Editor;
}

namespace sorto::window {

// The host's window our window lives in: an X window id, or a window handle on Windows.
using NativeParent = std::uintptr_t;

// The period of the timer that pumps the window, the host's or (on Windows) the shell's own:
// about 60 Hz. Frames run only when input arrived or the editor's next frame is due.
inline constexpr std::uint32_t FRAME_TIMER_MS = 16;

// Seconds on the monotonic clock that pump() and the editor's frames count in.
double seconds_now();

// Whether the host's timer must call pump(). A Win32 window gets timer messages of its own, so
// that shell paces itself.
#ifdef _WIN32
inline constexpr bool SHELL_NEEDS_HOST_TIMER = false;
#else
inline constexpr bool SHELL_NEEDS_HOST_TIMER = true;
#endif

// The editor's native window: a child of the host's window with a GL context, turning window
// system events into editor input and painting the editor's frames. One per open editor, driven
// only on the host's main thread: by the host's timer and fd watch on X11, by the window's own
// messages from the host's message loop on Windows.
class WindowShell {
 public:
  virtual ~WindowShell() = default;

  // The screen's scale as the window system's settings give it, for hosts that give none.
  virtual std::optional<float> system_scale() const = 0;
  // A descriptor that becomes readable when events arrive, for the host to watch; -1 when none.
  virtual int event_fd() const = 0;

  // Creates the child window and its GL context inside `parent`, sized in pixels, and starts
  // feeding `editor`; false, with nothing created, when the window system or GL refuses.
  virtual bool open(NativeParent parent, editor::Editor& editor, std::uint32_t width,
                    std::uint32_t height) = 0;
  virtual bool is_open() const = 0;
  virtual void resize(std::uint32_t width, std::uint32_t height) = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  // The editor's scale changed (the editor rebuilds its fonts): pointer positions are divided by
  // it and the window is repainted.
  virtual void set_scale(float scale) = 0;

  // Reads the events pending on the shell's own connection (X11; a Win32 window gets its
  // messages from the host's loop) and paints a frame when input arrived, the window needs it or
  // the editor's next frame is due. `now` in seconds, any monotonic origin.
  virtual void pump(double now_seconds) = 0;

  // Called when the shell took a new scale from its window by itself, without the host (a window
  // moved to a screen of another DPI): the window's size in pixels follows, and the host learns it.
  void on_own_scale_change(std::function<void()> listener) { own_scale_listener_ = std::move(listener); }

 protected:
  void own_scale_changed() const {
    if (own_scale_listener_) own_scale_listener_();
  }

 private:
  std::function<void()> own_scale_listener_;
};

// The platform's shell (on X11 with a display connection of its own); null when there is no
// display or no usable GL on it.
std::unique_ptr<WindowShell> create_window_shell();

}  // namespace sorto::window
