#include "sorto/plugin/note_recorder.hpp"

#include <algorithm>
#include <cmath>

#include "sorto/player.hpp"

namespace sorto {
namespace {

constexpr std::uint8_t MIDI_DATA_MASK = 0x7F;
constexpr double MIDI_VELOCITY_MAX = 127.0;
// A host's bar start less than this before the block's start counts as on the bar line.
constexpr double BAR_LINE_TOLERANCE = 1e-6;
constexpr double SECONDS_PER_MINUTE = 60.0;
// Rounding in the host's beat positions must not push a bar line a frame later.
constexpr double FRAME_TOLERANCE = 1e-6;

// The host's bar in quarter notes when an armed capture starts at the host's next bar line: the
// session follows the host, and the host plays and tells where its bars lie. None when the capture
// starts with the block.
std::optional<double> host_bar(const RecorderClock& clock) {
  const HostTransport* transport = clock.transport;
  const bool on_host_bars = clock.host_bars && transport != nullptr && transport->playing &&
                            transport->tempo && *transport->tempo > 0 && transport->position &&
                            transport->bar_start;
  if (!on_host_bars) return std::nullopt;
  const double bar =
      transport->bar_length.value_or(static_cast<double>(clock.bar_ticks) / TICKS_PER_QUARTER_NOTE);
  if (bar <= 0) return std::nullopt;
  return bar;
}

// The frame of this block where an armed capture starts; none while it waits for a later block.
std::optional<std::uint32_t> start_frame(const RecorderClock& clock) {
  const std::optional<double> bar = host_bar(clock);
  if (!bar) return 0;
  const HostTransport* transport = clock.transport;
  const double into_bar = std::fmod(std::max(*transport->position - *transport->bar_start, 0.0), *bar);
  if (into_bar < BAR_LINE_TOLERANCE) return 0;
  const double frames = (*bar - into_bar) * SECONDS_PER_MINUTE / *transport->tempo * clock.sample_rate;
  if (frames >= clock.frames) return std::nullopt;
  return static_cast<std::uint32_t>(std::ceil(frames - FRAME_TOLERANCE));
}

}  // namespace

std::optional<NoteInput> note_input_of(const InputEvent& event) {
  switch (event.kind) {
    case InputEvent::Kind::NoteOn: {
      const double scaled = std::round(std::clamp(event.velocity, 0.0, 1.0) * MIDI_VELOCITY_MAX);
      return NoteInput{static_cast<std::uint8_t>(event.key & MIDI_DATA_MASK),
                       static_cast<std::uint8_t>(std::max(scaled, 1.0))};
    }
    case InputEvent::Kind::NoteOff:
      return NoteInput{static_cast<std::uint8_t>(event.key & MIDI_DATA_MASK), 0};
    case InputEvent::Kind::Midi: {
      const std::uint8_t status = event.midi[0] & MIDI_STATUS_MASK;
      const auto key = static_cast<std::uint8_t>(event.midi[1] & MIDI_DATA_MASK);
      const auto velocity = static_cast<std::uint8_t>(event.midi[2] & MIDI_DATA_MASK);
      if (status == MIDI_NOTE_ON) return NoteInput{key, velocity};  // velocity 0 is a note-off
      if (status == MIDI_NOTE_OFF) return NoteInput{key, 0};
      return std::nullopt;
    }
  }
  return std::nullopt;
}

void NoteRecorder::begin_block(NoteCapture& capture, const RecorderClock& clock) {
  capture.publish_waits_for_bar_line(host_bar(clock).has_value());
  const CaptureState state = capture.state();
  if (recording_ && (state != CaptureState::Recording || capture.take() != take_)) recording_ = false;
  if (recording_ || state != CaptureState::Armed) return;
  const std::optional<std::uint32_t> start = start_frame(clock);
  if (!start || *start >= std::max<std::uint32_t>(clock.frames, 1)) return;
  const std::uint32_t take = capture.take();
  const double ticks = ticks_per_sample(clock.tempo, clock.sample_rate);
  if (!capture.start(take, ticks)) return;
  recording_ = true;
  take_ = take;
  block_start_ = -static_cast<std::int64_t>(*start);
  const double length = static_cast<double>(capture.bars()) * clock.bar_ticks;
  end_ = capture.bars() > 0 ? static_cast<std::uint64_t>(std::llround(length / ticks)) : 0;
}

void NoteRecorder::note(NoteCapture& capture, std::uint32_t time, const NoteInput& input) {
  if (!recording_) return;
  const std::int64_t sample = block_start_ + time;
  if (sample < 0) return;  // before the bar line the capture waits for
  const auto at = static_cast<std::uint64_t>(sample);
  if (end_ > 0 && at >= end_) return;
  capture.push(CapturedNote{at, take_, input.key, input.velocity});
}

void NoteRecorder::end_block(NoteCapture& capture, std::uint32_t frames) {
  if (!recording_) return;
  block_start_ += frames;
  const auto reached = static_cast<std::uint64_t>(std::max<std::int64_t>(block_start_, 0));
  if (end_ > 0 && reached >= end_) {
    capture.publish_position(end_);
    capture.end();
    recording_ = false;
    return;
  }
  capture.publish_position(reached);
}

bool listening(const NoteCapture& capture) {
  const CaptureState state = capture.state();
  return state == CaptureState::Armed || state == CaptureState::Recording;
}

}  // namespace sorto
