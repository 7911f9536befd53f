#pragma once

#include <cstdint>

namespace sorto::editor {
class Editor;
struct FrameOutput;
}  // namespace sorto::editor

namespace sorto::window {

// Paints an editor's draw data with the toolkit's OpenGL 3 renderer. Every call needs the
// window's GL context current; the editor's toolkit context is made current here.
class GlRenderer {
 public:
  explicit GlRenderer(editor::Editor& editor) : editor_(editor) {}
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  // False when the context is older than OpenGL 3.0 or the renderer cannot start.
  bool start();
  void stop();
  bool started() const { return started_; }
  // Uploads the font atlas again after the editor rebuilt it.
  void reload_fonts();
  // A frame with draw data, cleared to its colour first.
  void paint(const editor::FrameOutput& frame, std::uint32_t width, std::uint32_t height);

 private:
  editor::Editor& editor_;
  bool started_ = false;
};

}  // namespace sorto::window
