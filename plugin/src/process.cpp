// Runs on the audio thread: reads atomics, pops the clip mailbox, writes into the host's buffers
// and appends to the host's event queue. Nothing here allocates, locks or waits.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "sorto/app/audio_side.hpp"
#include "sorto_plugin.hpp"

namespace sorto {
namespace {

clap::EventHeader header(std::uint32_t size, std::uint32_t time, std::uint16_t type) {
  return clap::EventHeader{size, time, clap::CORE_EVENT_SPACE_ID, type, 0};
}

// A queue the host could not extend just loses the event; the tracker still knows what sounds,
// so a later stop or flush restates it.
void push(const clap::OutputEvents* out, const clap::EventHeader& event) {
  if (out != nullptr && out->try_push != nullptr) (void)out->try_push(out, &event);
}

void push_note(const clap::OutputEvents* out, std::uint16_t type, std::uint32_t time,
               const OutputEvent& event) {
  clap::EventNote note{};
  note.header = header(sizeof(clap::EventNote), time, type);
  note.note_id = -1;
  note.port_index = 0;
  note.channel = event.channel;
  note.key = event.data1;
  note.velocity = static_cast<float>(event.data2) / 127.0f;
  push(out, note.header);
}

// A MIDI 1.0 message with the event's bytes as they are: `status` is the message's upper nibble.
void push_midi(const clap::OutputEvents* out, std::uint8_t status, std::uint32_t time,
               const OutputEvent& event) {
  clap::EventMidi midi{};
  midi.header = header(sizeof(clap::EventMidi), time, clap::EVENT_MIDI);
  midi.port_index = 0;
  midi.data[0] = static_cast<std::uint8_t>(status | (event.channel & 0x0F));
  midi.data[1] = event.data1;
  midi.data[2] = event.data2;
  push(out, midi.header);
}

constexpr std::uint8_t MIDI_NOTE_OFF = 0x80;
constexpr std::uint8_t MIDI_NOTE_ON = 0x90;
constexpr std::uint8_t MIDI_CONTROL_CHANGE = 0xB0;

void push_batch(const clap::OutputEvents* out, std::uint32_t time, const EventBatch& batch,
                NoteDialect dialect) {
  const bool midi_notes = dialect == NoteDialect::Midi;
  for (std::size_t slot = 0; slot < batch.count; ++slot) {
    const OutputEvent& event = batch.events[slot];
    switch (event.kind) {
      case static_cast<std::uint8_t>(EventKind::NoteOff):
        if (midi_notes) {
          push_midi(out, MIDI_NOTE_OFF, time, event);
        } else {
          push_note(out, clap::EVENT_NOTE_OFF, time, event);
        }
        break;
      case static_cast<std::uint8_t>(EventKind::ControlChange):
        push_midi(out, MIDI_CONTROL_CHANGE, time, event);
        break;
      case static_cast<std::uint8_t>(EventKind::NoteOn):
        if (midi_notes) {
          push_midi(out, MIDI_NOTE_ON, time, event);
        } else {
          push_note(out, clap::EVENT_NOTE_ON, time, event);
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

Channel channel_of(const clap::AudioBuffer& buffer, std::uint32_t channel) {
  if (buffer.data32 != nullptr) return {buffer.data32[channel], nullptr};
  if (buffer.data64 != nullptr) return {nullptr, buffer.data64[channel]};
  return {};
}

// The voices are mono: the block is rendered into the first channel there is, whose format is
// decided once per call, and copied into every other channel of every port afterwards.
Channel first_channel(const clap::AudioBuffer* outputs, std::uint32_t ports) {
  for (std::uint32_t port = 0; port < ports; ++port) {
    for (std::uint32_t channel = 0; channel < outputs[port].channel_count; ++channel) {
      if (const Channel found = channel_of(outputs[port], channel); found.exists()) return found;
    }
  }
  return {};
}

template <class From, class To>
void copy_samples(const From* from, To* to, std::uint32_t frames) {
  for (std::uint32_t i = 0; i < frames; ++i) to[i] = static_cast<To>(from[i]);
}

template <class From>
void copy_into(const From* from, const Channel& to, std::uint32_t frames) {
  if (to.samples32 != nullptr && static_cast<const void*>(to.samples32) != from) {
    copy_samples(from, to.samples32, frames);
  } else if (to.samples64 != nullptr && static_cast<const void*>(to.samples64) != from) {
    copy_samples(from, to.samples64, frames);
  }
}

void copy_to_other_channels(const clap::AudioBuffer* outputs, std::uint32_t ports, const Channel& first,
                            std::uint32_t frames) {
  for (std::uint32_t port = 0; port < ports; ++port) {
    for (std::uint32_t channel = 0; channel < outputs[port].channel_count; ++channel) {
      const Channel to = channel_of(outputs[port], channel);
      if (first.samples32 != nullptr) {
        copy_into(first.samples32, to, frames);
      } else {
        copy_into(first.samples64, to, frames);
      }
    }
  }
}

// Incoming notes are not used yet: each event is looked at and dropped, so nothing of them plays
// or reaches the output. A host's list may be missing or hand out null entries.
void skip_input_events(const clap::InputEvents* in) {
  if (in == nullptr || in->size == nullptr || in->get == nullptr) return;
  const std::uint32_t count = in->size(in);
  for (std::uint32_t index = 0; index < count; ++index) (void)in->get(in, index);
}

}  // namespace

std::int32_t SortoPlugin::process(const clap::Process& process) noexcept {
  expect_audio_thread("clap_plugin process called outside the audio thread or while inactive");
  PlaybackLink& playback = link_->playback;
  PlaybackEngine& engine = *engine_;
  const clap::OutputEvents* out = process.out_events;

  begin_block(playback, engine);

  const clap::EventTransport* transport = process.transport;
  const bool host_playing = transport != nullptr && (transport->flags & clap::TRANSPORT_IS_PLAYING) != 0;
  if (host_was_playing_ && !host_playing) host_stop(playback, engine);
  host_was_playing_ = host_playing;

  std::optional<double> host_tempo;
  if (transport != nullptr && (transport->flags & clap::TRANSPORT_HAS_TEMPO) != 0)
    host_tempo = transport->tempo;
  const BlockSettings block = block_settings(playback, host_tempo);
  skip_input_events(process.in_events);

  clap::AudioBuffer* outputs = process.audio_outputs;
  const std::uint32_t ports = outputs != nullptr ? process.audio_outputs_count : 0;
  for (std::uint32_t port = 0; port < ports; ++port) outputs[port].constant_mask = 0;
  const Channel first = first_channel(outputs, ports);
  if (engine.idle(block.midi_output)) {
    // Stopped: silence, without stepping the engine sample by sample.
    if (first.samples32 != nullptr) std::fill_n(first.samples32, process.frames_count, 0.0f);
    if (first.samples64 != nullptr) std::fill_n(first.samples64, process.frames_count, 0.0);
  } else {
    for (std::uint32_t i = 0; i < process.frames_count; ++i) {
      const float sample = engine.audio_step(block.tempo, block.midi_output, batch_);
      push_batch(out, i, batch_, note_dialect_);
      // The internal voices are muted while the notes go out as MIDI.
      const float heard = block.midi_output ? 0.0f : sample;
      if (first.samples32 != nullptr) {
        first.samples32[i] = heard;
      } else if (first.samples64 != nullptr) {
        first.samples64[i] = heard;
      }
    }
  }
  copy_to_other_channels(outputs, ports, first, process.frames_count);

  // After the block's notes, at its last frame so the queue stays in time order: hosts that turn
  // the output into MIDI for the next plug-in may stop at the first event that is no MIDI
  // message, and would drop every note behind the parameter's gesture.
  push_announcement(out, process.frames_count > 0 ? process.frames_count - 1 : 0);

  end_block(playback, engine);
  return clap::PROCESS_CONTINUE;
}

// Stops like a host transport stop and forgets the transport, so the next block starts afresh.
void SortoPlugin::reset() noexcept {
  expect_audio_thread("clap_plugin reset called outside the audio thread or while inactive");
  host_stop(link_->playback, *engine_);
  host_was_playing_ = false;
}

void SortoPlugin::push_announcement(const clap::OutputEvents* out, std::uint32_t time) noexcept {
  const std::optional<std::uint32_t> value = parameters_->take_announcement();
  if (!value) return;

  clap::EventParamGesture begin{};
  begin.header = header(sizeof(clap::EventParamGesture), time, clap::EVENT_PARAM_GESTURE_BEGIN);
  begin.param_id = SESSION_REVISION_ID;
  push(out, begin.header);

  clap::EventParamValue change{};
  change.header = header(sizeof(clap::EventParamValue), time, clap::EVENT_PARAM_VALUE);
  change.param_id = SESSION_REVISION_ID;
  change.cookie = nullptr;
  change.note_id = -1;
  change.port_index = -1;
  change.channel = -1;
  change.key = -1;
  change.value = static_cast<double>(*value);
  push(out, change.header);

  clap::EventParamGesture end = begin;
  end.header.type = clap::EVENT_PARAM_GESTURE_END;
  push(out, end.header);
}

void SortoPlugin::flush_parameters(const clap::OutputEvents* out) noexcept { push_announcement(out, 0); }

}  // namespace sorto
