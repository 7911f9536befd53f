#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "editor_state.hpp"
#include "logic/recording.hpp"
#include "sorto/app/operations.hpp"
#include "sorto/app/session_link.hpp"
#include "sorto/editor/frame_pace.hpp"
#include "toolkit/style.hpp"

namespace sorto::editor {

enum class HistoryRequest : std::uint8_t { None, Undo, Redo };

struct AuditionRequest {
  AuditionSource source;
  bool at_bar_line = false;
};

// What the panels ask for during a frame; served after they are drawn.
// A MIDI file to import as a motif or as the harmony; no path: ask with the file dialog.
struct ImportRequest {
  std::optional<std::string> path;
  bool harmony = false;
};

// A file to write or read: the storyboard as MIDI, or the session; no path: ask with the file dialog.
struct PathRequest {
  std::optional<std::string> path;
};
using ExportRequest = PathRequest;

// A press on a drag handle became a drag out of the window: the file to write for it.
struct DragRequest {
  std::string stem;   // the file's name without ".mid"
  std::string bytes;  // as Export writes them
};

struct FrameRequests {
  bool play_toggle = false;
  bool record_toggle = false;
  std::optional<ImportRequest> import;
  std::optional<ExportRequest> export_story;
  std::optional<PathRequest> save;
  std::optional<PathRequest> load;
  HistoryRequest history = HistoryRequest::None;  // the last one raised wins
  std::optional<AuditionRequest> audition;
  std::optional<DragRequest> drag;
};

// What one frame's panels work on: the working copy of the session and what was read at the
// start of the frame.
struct Frame {
  EditorState& state;
  const Auditions& auditions;  // what plays, as kept by the session link
  const Fonts& fonts;
  Current work;  // the working copy: panels edit it, the frame commits it
  std::uint64_t revision = 0;
  bool playing = false;
  bool busy = false;
  double playhead = 0;
  std::optional<double> host_tempo;     // the host's tempo, while the session follows it and it has one
  double playhead_ticks_per_pixel = 0;  // of the fastest playhead drawn; 0 while none is drawn
  FrameRequests requests;
  RecordingView recording;

  // A playhead was drawn that moves one pixel per `ticks` ticks.
  void drew_playhead(double ticks) {
    if (ticks > 0 && (playhead_ticks_per_pixel == 0 || ticks < playhead_ticks_per_pixel))
      playhead_ticks_per_pixel = ticks;
  }
};

struct FrameOutcome {
  double next_frame_ms = FRAME_MS_IDLE;
  bool session_changed = false;     // the committed session's revision moved during the frame
  std::optional<DragRequest> drag;  // for the editor's writer: no file work inside a frame
};

// One frame of the editor: between the toolkit's NewFrame and Render.
// `operations` serves the file requests; without it they are dropped.
FrameOutcome run_frame(SessionLink& link, EditorState& state, const Fonts& fonts,
                       OperationRunner* operations);

// The panels of the window in their layout order; they edit frame.work and raise requests.
void draw_panels(Frame& frame);

}  // namespace sorto::editor
