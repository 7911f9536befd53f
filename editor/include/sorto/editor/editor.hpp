#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sorto/app/drag_file_writer.hpp"
#include "sorto/app/operations.hpp"
#include "sorto/app/session_link.hpp"
#include "sorto/editor/frame_pace.hpp"
#include "sorto/editor/input.hpp"

struct ImGuiContext;
struct ImDrawData;

namespace sorto::editor {

// What the editor asks of the plug-in around it.
class EditorHost {
 public:
  virtual ~EditorHost() = default;
  // The committed session changed during a frame: advance and announce the host parameter.
  virtual void announce_session_change() = 0;
  // The plug-in's runner of background file operations; none where files are out of reach.
  virtual OperationRunner* operations() { return nullptr; }
};

struct FrameOutput {
  const ImDrawData* draw_data = nullptr;  // owned by the editor, valid until the next frame
  std::uint64_t draw_hash = 0;            // equal hashes draw equal pictures
  double next_frame_ms = FRAME_MS_IDLE;   // when the frame procedure wants to run again
  std::uint32_t clear_color = 0;          // under the panels, packed as the toolkit packs colours
};

struct EditorState;
struct Fonts;
class ItemLog;
struct WidgetContext;

// One open editor window's worth of state: its own ImGui context with the fonts baked for its
// scale, the EditorState of the frame procedure and the input queued since the last frame.
// Lives on the host's main thread only. Knows nothing about windows or GL: the shell feeds it
// input, asks for frames and paints the draw data.
class Editor {
 public:
  Editor(std::shared_ptr<SessionLink> link, EditorHost& host, float scale);
  ~Editor();
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  // Fonts and sizes follow the scale (1 = one point per pixel); takes effect at the next frame.
  // The font atlas changes, so a renderer must upload its texture again (fonts_changed).
  void set_scale(float scale);
  float scale() const { return scale_; }

  void push(const InputEvent& event);
  // Whether a file dropped at this point (in points) would be taken, by the last frame's layout.
  bool accepts_drop_at(float x, float y) const;
  bool has_pending_input() const { return !pending_.empty(); }

  // Runs the frame procedure once for a window of width × height pixels at time `now` (seconds,
  // any monotonic origin) and returns what to paint.
  FrameOutput frame(float width_pixels, float height_pixels, double now_seconds);

  // The toolkit context of this editor: make it current before calling renderer functions.
  ImGuiContext* context() const { return context_; }
  // True once after the font atlas was rebuilt (scale change); the renderer re-creates its
  // font texture then.
  bool take_fonts_changed();

  // The written file of a drag out of the window, once, while its button is still held: the
  // shell then runs the window system's drag with it. The frames keep going meanwhile.
  std::optional<std::string> take_drag_file() { return std::exchange(drag_file_, std::nullopt); }

  EditorState& state() { return *state_; }
  // The labelled items of the last frame, for scripted input.
  const ItemLog& items() const;

 private:
  void apply_input();
  void build_fonts();
  void collect_drag_file();

  std::shared_ptr<SessionLink> link_;
  EditorHost& host_;
  float scale_ = 1;
  std::unique_ptr<Fonts> fonts_;
  bool fonts_dirty_ = true;
  bool fonts_changed_ = false;
  ImGuiContext* context_ = nullptr;
  std::unique_ptr<EditorState> state_;
  std::vector<InputEvent> pending_;
  std::string clipboard_;
  std::unique_ptr<WidgetContext> widgets_;
  double last_time_ = -1;
  DragFileWriter drag_writer_;
  bool drag_writing_ = false;
  std::optional<std::string> drag_file_;
};

}  // namespace sorto::editor
