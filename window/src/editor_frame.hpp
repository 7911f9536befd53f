#pragma once

#include <cstdint>

#include "frame_pacer.hpp"
#include "gl_renderer.hpp"
#include "sorto/editor/editor.hpp"

namespace sorto::window {

// One editor frame at the window's size in pixels, the same for every shell. It is painted only
// when the window can show it and the picture changed. `with_context(work)` runs GL work with the
// shell's context current; `present()` shows the painted back buffer.
template <class WithContext, class Present>
void run_editor_frame(editor::Editor& editor, GlRenderer& renderer, FramePacer& pacer, std::uint32_t width,
                      std::uint32_t height, double now_seconds, double now_ms, bool can_paint,
                      WithContext&& with_context, Present&& present) {
  const auto pixel_width = static_cast<float>(width);
  const auto pixel_height = static_cast<float>(height);
  editor::FrameOutput output = editor.frame(pixel_width, pixel_height, now_seconds);
  if (editor.take_fonts_changed()) {
    // The frame was laid out with the old font texture: upload the new atlas and lay out again.
    with_context([&renderer] { renderer.reload_fonts(); });
    output = editor.frame(pixel_width, pixel_height, now_seconds);
    pacer.force_repaint();
  }
  pacer.frame_ran(now_ms, output.next_frame_ms);
  // Input the editor keeps for the next frame (a press and its release) runs it again soon.
  if (editor.has_pending_input()) pacer.input_arrived();
  if (!can_paint || output.draw_data == nullptr || !pacer.should_paint(output.draw_hash)) return;
  with_context([&] {
    renderer.paint(output, width, height);
    present();
  });
  pacer.painted(output.draw_hash);
}

}  // namespace sorto::window
