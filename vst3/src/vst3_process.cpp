// The audio thread's side of the binding: the host's buffers, transport and event lists
// translated to the instance's plain ones. Nothing here allocates, locks or waits.
#include <cstdint>
#include <optional>

#include "vst3_parameter.hpp"
#include "vst3_plugin.hpp"

namespace sorto {
namespace {

constexpr std::int32_t EVENT_BUS = 0;
constexpr std::uint8_t MIDI_CHANNEL_MASK = 0x0F;
constexpr std::uint8_t MIDI_CONTROL_CHANGE = 0xB0;
constexpr float MIDI_VELOCITY_MAX = 127.0f;

// The instance's output events as VST3 events on the host's list, and its parameter
// announcements as output parameter changes. A list the host could not extend just loses the
// event; the tracker still knows what sounds, so a later stop restates it.
class Vst3EventSink final : public EventSink {
 public:
  Vst3EventSink(v3_event_list** events, v3_param_changes** changes) : events_(events), changes_(changes) {}

  void note_on(std::uint32_t time, std::uint8_t channel, std::uint8_t key, std::uint8_t velocity) override {
    v3_event event = header(time, V3_EVENT_NOTE_ON);
    event.note_on.channel = channel;
    event.note_on.pitch = key;
    event.note_on.tuning = 0;
    event.note_on.velocity = static_cast<float>(velocity) / MIDI_VELOCITY_MAX;
    event.note_on.length = 0;
    event.note_on.note_id = -1;
    push(event);
  }

  void note_off(std::uint32_t time, std::uint8_t channel, std::uint8_t key, std::uint8_t velocity) override {
    v3_event event = header(time, V3_EVENT_NOTE_OFF);
    event.note_off.channel = channel;
    event.note_off.pitch = key;
    event.note_off.velocity = static_cast<float>(velocity) / MIDI_VELOCITY_MAX;
    event.note_off.note_id = -1;
    event.note_off.tuning = 0;
    push(event);
  }

  // VST3 has no MIDI messages: notes become its note events, controller changes its legacy
  // MIDI CC output events; nothing else is ever sent.
  void midi(std::uint32_t time, const std::array<std::uint8_t, 3>& bytes) override {
    const auto status = static_cast<std::uint8_t>(bytes[0] & MIDI_STATUS_MASK);
    const auto channel = static_cast<std::uint8_t>(bytes[0] & MIDI_CHANNEL_MASK);
    if (status == MIDI_NOTE_ON) {
      note_on(time, channel, bytes[1], bytes[2]);
    } else if (status == MIDI_NOTE_OFF) {
      note_off(time, channel, bytes[1], bytes[2]);
    } else if (status == MIDI_CONTROL_CHANGE) {
      v3_event event = header(time, V3_EVENT_LEGACY_MIDI_CC_OUT);
      event.midi_cc_out.cc_number = bytes[1];
      event.midi_cc_out.channel = static_cast<std::int8_t>(channel);
      event.midi_cc_out.value = static_cast<std::int8_t>(bytes[2]);
      event.midi_cc_out.value2 = 0;
      push(event);
    }
  }

  // VST3's output changes carry values only; the gesture is the block's.
  void parameter_gesture_begin(std::uint32_t, std::uint32_t) override {}
  void parameter_gesture_end(std::uint32_t, std::uint32_t) override {}

  void parameter_value(std::uint32_t time, std::uint32_t id, double value) override {
    if (changes_ == nullptr || *changes_ == nullptr) return;
    v3_param_id param_id = id;
    std::int32_t index = 0;
    v3_param_value_queue** queue = v3_cpp_obj(changes_)->add_param_data(changes_, &param_id, &index);
    if (queue == nullptr || *queue == nullptr) return;
    std::int32_t point = 0;
    (void)v3_cpp_obj(queue)->add_point(queue, static_cast<std::int32_t>(time),
                                       vst3::normalized_revision(value), &point);
  }

 private:
  static v3_event header(std::uint32_t time, std::uint16_t type) {
    v3_event event{};
    event.bus_index = EVENT_BUS;
    event.sample_offset = static_cast<std::int32_t>(time);
    event.ppq_position = 0;
    event.flags = 0;
    event.type = type;
    return event;
  }

  void push(v3_event& event) {
    if (events_ != nullptr && *events_ != nullptr) (void)v3_cpp_obj(events_)->add_event(events_, &event);
  }

  v3_event_list** events_;
  v3_param_changes** changes_;
};

constexpr double QUARTERS_PER_WHOLE = 4.0;

HostTransport transport_of(const v3_process_context* context) {
  if (context == nullptr) return {};
  HostTransport plain;
  plain.playing = (context->state & V3_PROCESS_CTX_PLAYING) != 0;
  if ((context->state & V3_PROCESS_CTX_TEMPO_VALID) != 0) plain.tempo = context->bpm;
  if ((context->state & V3_PROCESS_CTX_PROJECT_TIME_VALID) != 0)
    plain.position = context->project_time_quarters;
  if ((context->state & V3_PROCESS_CTX_BAR_POSITION_VALID) != 0)
    plain.bar_start = context->bar_position_quarters;
  if ((context->state & V3_PROCESS_CTX_TIME_SIG_VALID) != 0 && context->time_sig_denom > 0)
    plain.bar_length = context->time_sig_numerator * QUARTERS_PER_WHOLE / context->time_sig_denom;
  return plain;
}

std::optional<InputEvent> input_event_of(const v3_event& event) {
  InputEvent plain;
  plain.time = event.sample_offset > 0 ? static_cast<std::uint32_t>(event.sample_offset) : 0;
  if (event.type == V3_EVENT_NOTE_ON) {
    plain.kind = InputEvent::Kind::NoteOn;
    plain.channel = static_cast<std::uint8_t>(event.note_on.channel);
    plain.key = static_cast<std::uint8_t>(event.note_on.pitch);
    plain.velocity = event.note_on.velocity;
    return plain;
  }
  if (event.type == V3_EVENT_NOTE_OFF) {
    plain.kind = InputEvent::Kind::NoteOff;
    plain.channel = static_cast<std::uint8_t>(event.note_off.channel);
    plain.key = static_cast<std::uint8_t>(event.note_off.pitch);
    plain.velocity = event.note_off.velocity;
    return plain;
  }
  return std::nullopt;
}

}  // namespace

// A host's list may be missing; kinds the instance has no word for are left out.
std::span<const InputEvent> Vst3Plugin::read_input_events(v3_event_list** in) noexcept {
  if (in == nullptr || *in == nullptr) return {};
  v3_event_list* list = v3_cpp_obj(in);
  const std::uint32_t count = list->get_event_count(in);
  std::size_t used = 0;
  for (std::uint32_t index = 0; index < count && used < events_.size(); ++index) {
    v3_event event{};
    if (list->get_event(in, static_cast<std::int32_t>(index), &event) != vst3::RESULT_OK) continue;
    if (const std::optional<InputEvent> plain = input_event_of(event)) events_[used++] = *plain;
  }
  return {events_.data(), used};
}

// The main output bus only; a call with no frames, as hosts make to flush parameters, renders
// nothing and still hands the announcement out.
v3_result Vst3Plugin::process(v3_process_data& data) noexcept {
  const std::uint32_t frames = data.nframes > 0 ? static_cast<std::uint32_t>(data.nframes) : 0;
  AudioOutput output;
  std::size_t ports = 0;
  if (data.outputs != nullptr && data.num_output_buses > 0 && frames > 0) {
    v3_audio_bus_buffers& bus = data.outputs[0];
    bus.channel_silence_bitset = 0;
    output.channel_count = bus.num_channels > 0 ? static_cast<std::uint32_t>(bus.num_channels) : 0;
    if (data.symbolic_sample_size == V3_SAMPLE_64) {
      output.data64 = bus.channel_buffers_64;
    } else {
      output.data32 = bus.channel_buffers_32;
    }
    ports = output.data32 != nullptr || output.data64 != nullptr ? 1 : 0;
  }
  Vst3EventSink out(data.output_events, data.output_params);
  instance_.process(
      ProcessBlock{frames, read_input_events(data.input_events), transport_of(data.ctx), {&output, ports}},
      out);
  return vst3::RESULT_OK;
}

}  // namespace sorto
