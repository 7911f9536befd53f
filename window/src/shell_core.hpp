#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "frame_pacer.hpp"
#include "gl_renderer.hpp"
#include "sorto/editor/input.hpp"

namespace sorto::editor {
class Editor;
}

namespace sorto::window {

// The screen's DPI at scale 1, as X11 (Xft.dpi) and Windows both count it.
inline constexpr double REFERENCE_DPI = 96;
inline float scale_of_dpi(double dpi) { return static_cast<float>(dpi / REFERENCE_DPI); }

// The window system's side of a shell's GL context: what the shared core cannot do itself.
class GlSurface {
 public:
  // Keeps the thread's current context and makes the window's current; false when refused.
  virtual bool make_current() = 0;
  // Makes the kept context current again, or none when the thread had none.
  virtual void restore_previous() = 0;
  // Shows the painted back buffer.
  virtual void swap_buffers() = 0;
  // How many display refreshes a swap waits for, where the driver lets us choose.
  virtual void set_swap_interval(int interval) = 0;
  // Looks up the GL functions the renderer needs, with the context current.
  virtual bool load_gl_functions() { return true; }

 protected:
  ~GlSurface() = default;
};

// The thread's GL context while the window's is current, put back afterwards: hosts paint with
// GL on the same thread and expect to find their context where they left it. Scopes do not nest.
class ContextScope {
 public:
  explicit ContextScope(GlSurface& surface) : surface_(surface), made_current_(surface.make_current()) {}
  ~ContextScope() { surface_.restore_previous(); }
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;
  bool made_current() const { return made_current_; }

 private:
  GlSurface& surface_;
  bool made_current_;
};

// What the X11 and the Win32 shells do alike: the editor they feed and its input queue, the
// window's size and scale, the renderer in the window's GL context, and the frames the pacer
// lets run. The shells keep only what is their window system's.
class ShellCore {
 public:
  explicit ShellCore(GlSurface& surface) : surface_(surface) {}

  // Starts feeding `editor`: the renderer starts in the window's context, with swaps that wait
  // for no display refresh. False when GL refuses; stop_renderer() then cleans up.
  bool start(editor::Editor& editor);
  // Stops the renderer in the window's context; a shell whose window is gone makes none current.
  void stop_renderer();
  // The editor gets no more input or frames.
  void detach_editor() { editor_ = nullptr; }
  editor::Editor* editor() const { return editor_; }

  void push(const editor::InputEvent& event);
  // A pointer position in the window's pixels; the editor gets it in points.
  void push_pointer(float x, float y);

  // A MIDI file from another program is dragged over x, y (window pixels): true when the zone of
  // the editor there would take it.
  bool drag_over(float x, float y);
  // That drag left the window or was given up.
  void drag_left() { push(editor::InputEvent::of(editor::InputKind::DragLeave)); }
  void drop(float x, float y, std::string path);

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  // The window's size in pixels, at least 1 × 1.
  void set_size(std::uint32_t width, std::uint32_t height);
  float scale() const { return scale_; }
  // The scale pointer positions are divided by.
  void set_scale(float scale) { scale_ = scale; }
  void force_repaint() { pacer_.force_repaint(); }

  // Runs the editor's frame when input arrived, a repaint was forced or the frame is due, and
  // paints it when `can_paint` and the picture changed; false when no frame was due.
  bool run_due_frame(double now_seconds, bool can_paint);
  // The written file of a drag out of the window that the last frame started, once.
  std::optional<std::string> take_drag_file();

 private:
  template <class Work>
  void with_context(Work&& work) {
    const ContextScope current(surface_);
    if (current.made_current()) work();
  }

  GlSurface& surface_;
  editor::Editor* editor_ = nullptr;
  std::unique_ptr<GlRenderer> renderer_;
  FramePacer pacer_;
  std::uint32_t width_ = 1;
  std::uint32_t height_ = 1;
  float scale_ = 1;
};

}  // namespace sorto::window
