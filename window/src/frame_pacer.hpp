#pragma once

#include <cstdint>

namespace sorto::window {

// When the shell runs the editor's frame procedure and when it paints the result. Frames run on
// input, on a forced repaint (expose, resize) or when the editor's requested delay is over;
// painting is skipped when the frame's draw lists equal the ones on screen, so an idle window
// costs no GL work.
class FramePacer {
 public:
  void input_arrived() { input_ = true; }
  void force_repaint() { forced_ = true; }

  bool frame_due(double now_ms) const { return input_ || forced_ || now_ms >= next_due_ms_; }
  // The frame ran at `now_ms` and asked to run again after `next_frame_ms`.
  void frame_ran(double now_ms, double next_frame_ms) {
    input_ = false;
    next_due_ms_ = now_ms + next_frame_ms;
  }

  bool should_paint(std::uint64_t draw_hash) const { return forced_ || !painted_ || draw_hash != last_hash_; }
  void painted(std::uint64_t draw_hash) {
    painted_ = true;
    forced_ = false;
    last_hash_ = draw_hash;
  }

 private:
  bool input_ = false;
  bool forced_ = true;  // the first frame always paints
  bool painted_ = false;
  double next_due_ms_ = 0;
  std::uint64_t last_hash_ = 0;
};

}  // namespace sorto::window
