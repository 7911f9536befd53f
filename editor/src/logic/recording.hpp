#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "editor_state.hpp"
#include "sorto/app/session_link.hpp"
#include "sorto/phrase.hpp"

namespace sorto::editor {

// The lengths a recording may have, as the length box lists them; 0 bars records until Record is
// pressed again.
inline constexpr std::array<std::string_view, 5> RECORD_LENGTH_LABELS = {"Free", "1 bar", "2 bars", "4 bars",
                                                                         "8 bars"};
inline constexpr std::array<std::uint8_t, 5> RECORD_LENGTH_BARS = {0, 1, 2, 4, 8};
// The quantization grids, as the grid box lists them; 1 tick leaves the notes as played.
inline constexpr std::array<std::string_view, 5> RECORD_GRID_LABELS = {"1/16", "1/8", "1/4", "1/32", "Off"};
inline constexpr std::array<Tick, 5> RECORD_GRID_TICKS = {TICKS_PER_WHOLE_NOTE / 16, TICKS_PER_WHOLE_NOTE / 8,
                                                          TICKS_PER_WHOLE_NOTE / 4, TICKS_PER_WHOLE_NOTE / 32,
                                                          1};

// What the motif bin shows of a recording in progress.
struct RecordingView {
  CaptureState state = CaptureState::Idle;
  Phrase notes;       // as played so far, unquantized, in ticks from the recording's start
  Tick length = 0;    // of a timed recording, else as far as it got
  Tick position = 0;  // how far it got
  std::uint64_t overflow = 0;
  bool waits_for_bar_line = false;  // armed, it starts at the host's next bar line, not at once

  bool running() const { return state == CaptureState::Armed || state == CaptureState::Recording; }
};

// A recording that finished becomes a motif, as an imported track does, in one undoable step;
// also one that finished while the editor was closed.
void follow_recording(SessionLink& link, EditorState& state);

// Takes in what the note input brought since the last frame, for the bin to show.
RecordingView view_recording(NoteCapture& capture, Meter meter);

// Record: arms a recording with the chosen length and grid, or finishes the one that runs and
// makes its motif at once.
void toggle_recording(SessionLink& link, EditorState& state);

// Status texts of a recording; the running one also for an armed take that starts at once.
inline constexpr std::string_view RECORD_WAITING = "Recording starts at the host's next bar line.";
inline constexpr std::string_view RECORD_RUNNING =
    "Recording the note input. Press Record again (or R) to stop.";
inline constexpr std::string_view RECORD_NOTHING = "Nothing recorded: no notes reached the note input.";
inline constexpr std::string_view RECORD_OVERFLOW =
    "{} notes came faster than they could be recorded and were lost.";

}  // namespace sorto::editor
