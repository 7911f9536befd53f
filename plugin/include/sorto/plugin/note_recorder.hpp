// Audio thread: everything here runs there and only touches atomics and the capture's ring.
#pragma once

#include <cstdint>
#include <optional>

#include "sorto/app/note_capture.hpp"
#include "sorto/plugin/process_block.hpp"

namespace sorto {

// A note of the note input, from either dialect.
struct NoteInput {
  std::uint8_t key = 0;
  std::uint8_t velocity = 0;  // 1 to 127 for a note-on, 0 for a note-off
};

// The note-on or note-off an input event carries; none for anything else.
std::optional<NoteInput> note_input_of(const InputEvent& event);

// What a block tells the recorder about time.
struct RecorderClock {
  double tempo = 0;  // the block's effective tempo
  double sample_rate = 0;
  std::uint32_t bar_ticks = 0;  // the session's bar
  bool host_bars = false;       // the session follows the host: start at the host's bar line
  const HostTransport* transport = nullptr;
  std::uint32_t frames = 0;
};

// Armed or recording: the notes that come in are heard.
bool listening(const NoteCapture& capture);

// Follows the capture the editor armed: starts it at the block's start, or at the host's next bar
// line while the host plays and the session follows it; stamps each note with its sample since the
// start; ends a timed capture after its bars at the tempo it started with.
class NoteRecorder {
 public:
  void begin_block(NoteCapture& capture, const RecorderClock& clock);
  void note(NoteCapture& capture, std::uint32_t time, const NoteInput& input);
  void end_block(NoteCapture& capture, std::uint32_t frames);

 private:
  bool recording_ = false;
  std::uint32_t take_ = 0;
  std::int64_t block_start_ = 0;  // the block's first frame in samples since the start; negative before it
  std::uint64_t end_ = 0;         // samples after which a timed capture ends; 0 for an open one
};

}  // namespace sorto
