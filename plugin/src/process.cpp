// Runs on the audio thread: reads atomics, pops the clip mailbox, writes into the host's buffers
// and hands events to the binding's sink. Nothing here allocates, locks or waits.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "sorto/app/audio_side.hpp"
#include "sorto/plugin/instance.hpp"
#include "sorto/plugin/note_recorder.hpp"

namespace sorto {
namespace {

constexpr std::uint8_t MIDI_CONTROL_CHANGE = 0xB0;

// A MIDI 1.0 message with the event's bytes as they are: `status` is the message's upper nibble.
void push_midi(EventSink& out, std::uint8_t status, std::uint32_t time, const OutputEvent& event) {
  out.midi(time, {static_cast<std::uint8_t>(status | (event.channel & 0x0F)), event.data1, event.data2});
}

void push_batch(EventSink& out, std::uint32_t time, const EventBatch& batch, NoteDialect dialect) {
  const bool midi_notes = dialect == NoteDialect::Midi;
  for (std::size_t slot = 0; slot < batch.count; ++slot) {
    const OutputEvent& event = batch.events[slot];
    switch (event.kind) {
      case static_cast<std::uint8_t>(EventKind::NoteOff):
        if (midi_notes) {
          push_midi(out, MIDI_NOTE_OFF, time, event);
        } else {
          out.note_off(time, event.channel, event.data1, event.data2);
        }
        break;
      case static_cast<std::uint8_t>(EventKind::ControlChange):
        push_midi(out, MIDI_CONTROL_CHANGE, time, event);
        break;
      case static_cast<std::uint8_t>(EventKind::NoteOn):
        if (midi_notes) {
          push_midi(out, MIDI_NOTE_ON, time, event);
        } else {
          out.note_on(time, event.channel, event.data1, event.data2);
        }
        break;
      default:
        break;  // an empty slot
    }
  }
}

// One output channel in the format its port has, 32- or 64-bit; both null when there is none.
struct Channel {
  float* samples32 = nullptr;
  double* samples64 = nullptr;

  bool exists() const { return samples32 != nullptr || samples64 != nullptr; }
};

Channel channel_of(const AudioOutput& buffer, std::uint32_t channel) {
  if (buffer.data32 != nullptr) return {buffer.data32[channel], nullptr};
  if (buffer.data64 != nullptr) return {nullptr, buffer.data64[channel]};
  return {};
}

// The voices are mono: the block is rendered into the first channel there is and copied into
// every other channel of every port afterwards.
Channel first_channel(std::span<const AudioOutput> outputs) {
  for (const AudioOutput& port : outputs) {
    for (std::uint32_t channel = 0; channel < port.channel_count; ++channel) {
      if (const Channel found = channel_of(port, channel); found.exists()) return found;
    }
  }
  return {};
}

template <class From, class To>
void copy_samples(const From* from, To* to, std::uint32_t frames) {
  for (std::uint32_t i = 0; i < frames; ++i) to[i] = static_cast<To>(from[i]);
}

template <class Sample>
void copy_to_other_channels(const Sample* first, std::span<const AudioOutput> outputs, std::uint32_t frames) {
  for (const AudioOutput& port : outputs) {
    for (std::uint32_t channel = 0; channel < port.channel_count; ++channel) {
      const Channel to = channel_of(port, channel);
      if (to.samples32 != nullptr && static_cast<const void*>(to.samples32) != first) {
        copy_samples(first, to.samples32, frames);
      } else if (to.samples64 != nullptr && static_cast<const void*>(to.samples64) != first) {
        copy_samples(first, to.samples64, frames);
      }
    }
  }
}

// What one block's rendering reads and steps.
struct BlockRun {
  PlaybackEngine& engine;
  EventBatch& batch;
  const BlockSettings& settings;
  NoteDialect dialect;
  EventSink& out;
};

// `count` frames from frame `from` on; `heard` as render_frames takes it.
void render_stretch(float* heard, const BlockRun& run, std::uint32_t from, std::uint32_t count) {
  render_frames(run.engine, run.settings, run.batch, heard, count,
                [&](std::uint32_t offset, const EventBatch& batch) {
                  push_batch(run.out, from + offset, batch, run.dialect);
                });
}

// The voices render floats: 64-bit output goes through a chunk of them on the stack.
constexpr std::uint32_t WIDENING_CHUNK = 256;

// Frames [from, to) of the block in the sample format of its first channel, chosen once by the
// caller; `first` is null when the host gave no channel at all, and the notes still go out.
template <class Sample>
void render_frames_of_block(Sample* first, const BlockRun& run, std::uint32_t from, std::uint32_t to) {
  if (run.engine.idle(run.settings.midi_output)) {
    // Stopped: silence, without stepping the engine.
    if (first != nullptr) std::fill(first + from, first + to, Sample{0});
    return;
  }
  // The internal voices are muted while the notes go out as MIDI.
  if (first == nullptr || run.settings.midi_output) {
    render_stretch(nullptr, run, from, to - from);
    if (first != nullptr) std::fill(first + from, first + to, Sample{0});
  } else if constexpr (std::is_same_v<Sample, float>) {
    render_stretch(first + from, run, from, to - from);
  } else {
    std::array<float, WIDENING_CHUNK> chunk;
    for (std::uint32_t at = from; at < to; at += WIDENING_CHUNK) {
      const std::uint32_t count = std::min(WIDENING_CHUNK, to - at);
      render_stretch(chunk.data(), run, at, count);
      copy_samples(chunk.data(), first + at, count);
    }
  }
}

// The note input: notes go to the capture and, while one is armed or runs, to the monitor voice,
// which is heard with the internal voices. None of them reaches the note output.
struct NoteInputRun {
  NoteCapture& capture;
  NoteRecorder& recorder;
  PreviewVoice& monitor;
  double sample_rate;
  bool heard;

  void take(const InputEvent& event, std::uint32_t time) const {
    const std::optional<NoteInput> note = note_input_of(event);
    if (!note) return;
    recorder.note(capture, time, *note);
    if (note->velocity == 0) {
      monitor.note_off(note->key);
    } else if (listening(capture)) {
      monitor.note_on(note->key, note->velocity);
    }
  }

  template <class Sample>
  void mix(Sample* first, std::uint32_t from, std::uint32_t to) const {
    if (monitor.envelope <= 0.0 && !monitor.active) return;
    for (std::uint32_t i = from; i < to; ++i) {
      const float sample = monitor.render(sample_rate, 0);
      if (heard && first != nullptr) first[i] += static_cast<Sample>(sample);
    }
  }
};

// The block in pieces that start where input events fall, each event taken in at the start of
// its piece, then the first channel copied into every other.
template <class Sample>
void render_block(Sample* first, std::span<const AudioOutput> outputs, const BlockRun& run,
                  std::uint32_t frames, std::span<const InputEvent> events, const NoteInputRun& input) {
  std::size_t next = 0;
  std::uint32_t from = 0;
  while (from < frames) {
    for (; next < events.size() && events[next].time <= from; ++next) input.take(events[next], from);
    const std::uint32_t to = next < events.size() ? std::min(events[next].time, frames) : frames;
    render_frames_of_block(first, run, from, to);
    input.mix(first, from, to);
    from = to;
  }
  // Events stamped past the block's end still count, at its last frame.
  const std::uint32_t last = frames > 0 ? frames - 1 : 0;
  for (; next < events.size(); ++next) input.take(events[next], last);
  if (first != nullptr) copy_to_other_channels(first, outputs, frames);
}

}  // namespace

// Incoming notes are recorded while a capture runs and heard while one is armed; they never
// reach the note output.
void PluginInstance::process(const ProcessBlock& block, EventSink& out) noexcept {
  PlaybackLink& playback = link_->playback;
  PlaybackEngine& engine = *engine_;

  begin_block(playback, engine);

  const bool host_playing = block.transport.playing;
  if (host_was_playing_ && !host_playing) host_stop(playback, engine);
  host_was_playing_ = host_playing;

  const BlockSettings settings = block_settings(playback, block.transport.tempo);
  const BlockRun run{engine, batch_, settings, note_dialect_, out};
  const double sample_rate = engine.player().sample_rate;
  NoteCapture& capture = link_->capture;
  recorder_.begin_block(capture, {settings.tempo, sample_rate, playback.bar_length(), playback.follows_host(),
                                  &block.transport, block.frames});
  const NoteInputRun input{capture, recorder_, monitor_, sample_rate, !settings.midi_output};
  const Channel first = first_channel(block.outputs);
  if (first.samples64 != nullptr) {
    render_block(first.samples64, block.outputs, run, block.frames, block.events, input);
  } else {
    // Also when the host gave no channel at all.
    render_block(first.samples32, block.outputs, run, block.frames, block.events, input);
  }
  recorder_.end_block(capture, block.frames);

  // After the block's notes, at its last frame so the queue stays in time order: hosts that turn
  // the output into MIDI for the next plug-in may stop at the first event that is no MIDI
  // message, and would drop every note behind the parameter's gesture.
  push_announcement(out, block.frames > 0 ? block.frames - 1 : 0);

  end_block(playback, engine);
}

// Stops like a host transport stop and forgets the transport, so the next block starts afresh.
void PluginInstance::reset() noexcept {
  host_stop(link_->playback, *engine_);
  host_was_playing_ = false;
  link_->capture.publish_waits_for_bar_line(false);
  monitor_.silence();
}

void PluginInstance::push_announcement(EventSink& out, std::uint32_t time) noexcept {
  const std::optional<std::uint32_t> value = parameters_->take_announcement();
  if (!value) return;
  out.parameter_gesture_begin(time, SESSION_REVISION_ID);
  out.parameter_value(time, SESSION_REVISION_ID, static_cast<double>(*value));
  out.parameter_gesture_end(time, SESSION_REVISION_ID);
}

void PluginInstance::flush_parameters(EventSink& out) noexcept { push_announcement(out, 0); }

}  // namespace sorto
