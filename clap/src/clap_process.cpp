// The audio thread's side of the binding: the host's buffers, transport and event queues
// translated to the instance's plain ones. Nothing here allocates, locks or waits.
#include <cstdint>

#include "clap_plugin.hpp"

namespace sorto {
namespace {

clap::EventHeader header(std::uint32_t size, std::uint32_t time, std::uint16_t type) {
  // Every output event is in the core event space, with flags 0.
  return clap::EventHeader{size, time, clap::CORE_EVENT_SPACE_ID, type, 0};
}

// The instance's output events as CLAP events on the host's queue. A queue the host could not
// extend just loses the event; the tracker still knows what sounds, so a later stop or flush
// restates it.
class ClapEventSink final : public EventSink {
 public:
  // out may be null, in which case push drops every event.
  explicit ClapEventSink(const clap::OutputEvents* out) : out_(out) {}

  void note_on(std::uint32_t time, std::uint8_t channel, std::uint8_t key, std::uint8_t velocity) override {
    push_note(clap::EVENT_NOTE_ON, time, channel, key, velocity);
  }

  void note_off(std::uint32_t time, std::uint8_t channel, std::uint8_t key, std::uint8_t velocity) override {
    push_note(clap::EVENT_NOTE_OFF, time, channel, key, velocity);
  }

  void midi(std::uint32_t time, const std::array<std::uint8_t, 3>& bytes) override {
    clap::EventMidi midi{};
    // The size covers the whole struct, so the host can copy the full event through the header
    // pointer.
    midi.header = header(sizeof(clap::EventMidi), time, clap::EVENT_MIDI);
    midi.port_index = 0;
    midi.data[0] = bytes[0];
    midi.data[1] = bytes[1];
    midi.data[2] = bytes[2];
    push(midi.header);
  }

  void parameter_gesture_begin(std::uint32_t time, std::uint32_t id) override {
    push_gesture(clap::EVENT_PARAM_GESTURE_BEGIN, time, id);
  }

  void parameter_value(std::uint32_t time, std::uint32_t id, double value) override {
    clap::EventParamValue change{};
    change.header = header(sizeof(clap::EventParamValue), time, clap::EVENT_PARAM_VALUE);
    change.param_id = id;
    change.cookie = nullptr;
    // -1 in note_id, port, channel and key is CLAP's wildcard: the value applies to the parameter
    // as a whole.
    change.note_id = -1;
    change.port_index = -1;
    change.channel = -1;
    change.key = -1;
    change.value = value;
    push(change.header);
  }

  void parameter_gesture_end(std::uint32_t time, std::uint32_t id) override {
    push_gesture(clap::EVENT_PARAM_GESTURE_END, time, id);
  }

 private:
  void push(const clap::EventHeader& event) {
    // try_push's result is discarded: a full queue loses the event, as the class comment allows.
    if (out_ != nullptr && out_->try_push != nullptr) (void)out_->try_push(out_, &event);
  }

  void push_note(std::uint16_t type, std::uint32_t time, std::uint8_t channel, std::uint8_t key,
                 std::uint8_t velocity) {
    clap::EventNote note{};
    note.header = header(sizeof(clap::EventNote), time, type);
    note.note_id = -1;
    note.port_index = 0;
    note.channel = channel;
    note.key = key;
    // Velocity 0..127 becomes CLAP's 0..1. For example, 127 gives 1.0 and 64 gives about 0.504.
    note.velocity = static_cast<float>(velocity) / 127.0f;
    push(note.header);
  }

  void push_gesture(std::uint16_t type, std::uint32_t time, std::uint32_t id) {
    clap::EventParamGesture gesture{};
    gesture.header = header(sizeof(clap::EventParamGesture), time, type);
    gesture.param_id = id;
    push(gesture.header);
  }

  const clap::OutputEvents* out_;
};

constexpr double QUARTERS_PER_WHOLE = 4.0;

HostTransport transport_of(const clap::EventTransport* transport) {
  // No transport gives a default HostTransport. Otherwise each field is set only when its flag
  // says the host filled it.
  if (transport == nullptr) return {};
  HostTransport plain;
  plain.playing = (transport->flags & clap::TRANSPORT_IS_PLAYING) != 0;
  if ((transport->flags & clap::TRANSPORT_HAS_TEMPO) != 0) plain.tempo = transport->tempo;
  if ((transport->flags & clap::TRANSPORT_HAS_BEATS_TIMELINE) != 0) {
    // Beat times are fixed-point with BEATTIME_FACTOR steps per beat, so dividing gives beats as a
    // double.
    plain.position = static_cast<double>(transport->song_pos_beats) / clap::BEATTIME_FACTOR;
    plain.bar_start = static_cast<double>(transport->bar_start) / clap::BEATTIME_FACTOR;
  }
  if ((transport->flags & clap::TRANSPORT_HAS_TIME_SIGNATURE) != 0 && transport->tsig_denom > 0)
    plain.bar_length = transport->tsig_num * QUARTERS_PER_WHOLE / transport->tsig_denom;
  return plain;
}

std::optional<InputEvent> input_event_of(const clap::EventHeader& header) {
  // Events outside the core space are skipped whatever their type.
  if (header.space_id != clap::CORE_EVENT_SPACE_ID) return std::nullopt;
  InputEvent event;
  event.time = header.time;
  // The size check keeps the cast below from reading past a shorter event.
  if ((header.type == clap::EVENT_NOTE_ON || header.type == clap::EVENT_NOTE_OFF) &&
      header.size >= sizeof(clap::EventNote)) {
    const auto& note = reinterpret_cast<const clap::EventNote&>(header);
    event.kind = header.type == clap::EVENT_NOTE_ON ? InputEvent::Kind::NoteOn : InputEvent::Kind::NoteOff;
    // Narrowed to bytes: CLAP's -1 wildcard channel or key becomes 255.
    event.channel = static_cast<std::uint8_t>(note.channel);
    event.key = static_cast<std::uint8_t>(note.key);
    event.velocity = note.velocity;
    return event;
  }
  if (header.type == clap::EVENT_MIDI && header.size >= sizeof(clap::EventMidi)) {
    const auto& midi = reinterpret_cast<const clap::EventMidi&>(header);
    event.kind = InputEvent::Kind::Midi;
    event.midi = {midi.data[0], midi.data[1], midi.data[2]};
    return event;
  }
  return std::nullopt;
}

}  // namespace

// A host's list may be missing or hand out null entries; kinds the instance has no word for are
// left out.
std::span<const InputEvent> ClapPlugin::read_input_events(const clap::InputEvents* in) noexcept {
  // A list missing either function reads as empty.
  if (in == nullptr || in->size == nullptr || in->get == nullptr) return {};
  const std::uint32_t count = in->size(in);
  std::size_t used = 0;
  // Stops at events_'s capacity of MAX_INPUT_EVENTS; the block's later events are dropped, as are
  // null entries and kinds input_event_of rejects.
  for (std::uint32_t index = 0; index < count && used < events_.size(); ++index) {
    const clap::EventHeader* header = in->get(in, index);
    if (header == nullptr) continue;
    if (const std::optional<InputEvent> event = input_event_of(*header)) events_[used++] = *event;
  }
  // The span points into events_, so it is valid only until the next call.
  return {events_.data(), used};
}

std::int32_t ClapPlugin::process(const clap::Process& process) noexcept {
  std::size_t ports = 0;
  if (process.audio_outputs != nullptr) {
    // At most MAX_OUTPUT_PORTS ports go to the instance; later ports are left as the host gave
    // them.
    for (std::uint32_t port = 0; port < process.audio_outputs_count && ports < outputs_.size(); ++port) {
      clap::AudioBuffer& buffer = process.audio_outputs[port];
      // Cleared so the host treats no channel of this port as constant.
      buffer.constant_mask = 0;
      outputs_[ports++] = AudioOutput{buffer.data32, buffer.data64, buffer.channel_count};
    }
  }
  ClapEventSink out(process.out_events);
  instance_.process(ProcessBlock{process.frames_count,
                                 read_input_events(process.in_events),
                                 transport_of(process.transport),
                                 {outputs_.data(), ports}},
                    out);
  // Always reports continue, whatever the instance did with the block.
  return clap::PROCESS_CONTINUE;
}

void ClapPlugin::flush_parameters(const clap::OutputEvents* out) noexcept {
  // Uses the same sink as process, so flushed parameter events reach the host's queue the same
  // way.
  ClapEventSink sink(out);
  instance_.flush_parameters(sink);
}

}  // namespace sorto
