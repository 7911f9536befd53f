// Runs on the audio thread: reads atomics, pops the clip mailbox, writes into the host's buffers
// and appends to the host's event queue. Nothing here allocates, locks or waits.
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

void push_control_change(const clap::OutputEvents* out, std::uint32_t time, const OutputEvent& event) {
  clap::EventMidi midi{};
  midi.header = header(sizeof(clap::EventMidi), time, clap::EVENT_MIDI);
  midi.port_index = 0;
  midi.data[0] = static_cast<std::uint8_t>(0xB0 | (event.channel & 0x0F));
  midi.data[1] = event.data1;
  midi.data[2] = event.data2;
  push(out, midi.header);
}

void push_batch(const clap::OutputEvents* out, std::uint32_t time, const EventBatch& batch) {
  for (std::size_t slot = 0; slot < batch.count; ++slot) {
    const OutputEvent& event = batch.events[slot];
    switch (event.kind) {
      case static_cast<std::uint8_t>(EventKind::NoteOff):
        push_note(out, clap::EVENT_NOTE_OFF, time, event);
        break;
      case static_cast<std::uint8_t>(EventKind::ControlChange):
        push_control_change(out, time, event);
        break;
      case static_cast<std::uint8_t>(EventKind::NoteOn):
        push_note(out, clap::EVENT_NOTE_ON, time, event);
        break;
      default:
        break;  // an empty slot
    }
  }
}

void write_sample(clap::AudioBuffer* outputs, std::uint32_t ports, std::uint32_t index, float value) {
  for (std::uint32_t port = 0; port < ports; ++port) {
    const clap::AudioBuffer& buffer = outputs[port];
    for (std::uint32_t channel = 0; channel < buffer.channel_count; ++channel) {
      if (buffer.data32 != nullptr) {
        if (float* samples = buffer.data32[channel]) samples[index] = value;
      } else if (buffer.data64 != nullptr) {
        if (double* samples = buffer.data64[channel]) samples[index] = value;
      }
    }
  }
}

}  // namespace

std::int32_t SortoPlugin::process(const clap::Process& process) noexcept {
  SessionLink& link = *link_;
  PlaybackEngine& engine = *engine_;
  const clap::OutputEvents* out = process.out_events;

  begin_block(link, engine);

  const clap::EventTransport* transport = process.transport;
  const bool host_playing = transport != nullptr && (transport->flags & clap::TRANSPORT_IS_PLAYING) != 0;
  if (host_was_playing_ && !host_playing) host_stop(link, engine);
  host_was_playing_ = host_playing;

  std::optional<double> host_tempo;
  if (transport != nullptr && (transport->flags & clap::TRANSPORT_HAS_TEMPO) != 0)
    host_tempo = transport->tempo;
  const BlockSettings block = block_settings(link, host_tempo);

  // At offset 0, ahead of every note of the block, so the queue stays in time order.
  push_announcement(out);

  clap::AudioBuffer* outputs = process.audio_outputs;
  const std::uint32_t ports = outputs != nullptr ? process.audio_outputs_count : 0;
  for (std::uint32_t port = 0; port < ports; ++port) outputs[port].constant_mask = 0;
  for (std::uint32_t i = 0; i < process.frames_count; ++i) {
    const float sample = audio_step(engine, block, batch_);
    push_batch(out, i, batch_);
    // The internal voices are muted while the notes go out as MIDI.
    write_sample(outputs, ports, i, block.midi_output ? 0.0f : sample);
  }

  end_block(link, engine);
  return clap::PROCESS_CONTINUE;
}

// Stops like a host transport stop and forgets the transport, so the next block starts afresh.
void SortoPlugin::reset() noexcept {
  host_stop(*link_, *engine_);
  host_was_playing_ = false;
}

void SortoPlugin::push_announcement(const clap::OutputEvents* out) noexcept {
  const std::optional<std::uint32_t> value = parameters_->take_announcement();
  if (!value) return;

  clap::EventParamGesture begin{};
  begin.header = header(sizeof(clap::EventParamGesture), 0, clap::EVENT_PARAM_GESTURE_BEGIN);
  begin.param_id = SESSION_REVISION_ID;
  push(out, begin.header);

  clap::EventParamValue change{};
  change.header = header(sizeof(clap::EventParamValue), 0, clap::EVENT_PARAM_VALUE);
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

void SortoPlugin::flush_parameters(const clap::OutputEvents* out) noexcept { push_announcement(out); }

}  // namespace sorto
