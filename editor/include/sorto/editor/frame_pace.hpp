#pragma once

namespace sorto::editor {

// How soon the frame procedure wants to run again, in milliseconds.
inline constexpr double FRAME_MS_ACTIVE = 33;  // while playing or busy: the playhead moves
inline constexpr double FRAME_MS_IDLE = 150;   // job results and status still arrive

}  // namespace sorto::editor
