#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace sorto {

// MIDI 1.0 status bytes of the note ports, without their channel.
inline constexpr std::uint8_t MIDI_STATUS_MASK = 0xF0;
inline constexpr std::uint8_t MIDI_NOTE_OFF = 0x80;
inline constexpr std::uint8_t MIDI_NOTE_ON = 0x90;

// How note-ons and note-offs leave the note port: as the format's own note events, or as MIDI 1.0
// messages for a host that takes only those. Controller changes are MIDI messages either way.
enum class NoteDialect : std::uint8_t { NoteEvents, Midi };

// One event the host hands in, at frame `time` of the block.
struct InputEvent {
  enum class Kind : std::uint8_t { NoteOn, NoteOff, Midi };
  Kind kind = Kind::Midi;
  std::uint32_t time = 0;
  std::uint8_t channel = 0;
  std::uint8_t key = 0;
  double velocity = 0;                    // notes: 0 to 1
  std::array<std::uint8_t, 3> midi = {};  // MIDI: the message's bytes
};

// The host's transport as a block sees it; a block without one is stopped with no tempo.
struct HostTransport {
  bool playing = false;
  std::optional<double> tempo;  // beats per minute, when the host says
  // In quarter notes, when the host says: where the block starts on the host's timeline, where
  // the bar it falls in began, and how long the host's bar is (its time signature).
  std::optional<double> position;
  std::optional<double> bar_start;
  std::optional<double> bar_length;
};

// One output port: its channels are 32-bit (data32) or 64-bit (data64) sample pointers.
struct AudioOutput {
  float* const* data32 = nullptr;
  double* const* data64 = nullptr;
  std::uint32_t channel_count = 0;
};

struct ProcessBlock {
  std::uint32_t frames = 0;
  std::span<const InputEvent> events;
  HostTransport transport;
  std::span<const AudioOutput> outputs;
};

// Where a block's output events go; the binding writes them in its format, in the order given.
// Called on the audio thread: implementations neither allocate nor wait.
class EventSink {
 public:
  virtual void note_on(std::uint32_t time, std::uint8_t channel, std::uint8_t key, std::uint8_t velocity) = 0;
  virtual void note_off(std::uint32_t time, std::uint8_t channel, std::uint8_t key,
                        std::uint8_t velocity) = 0;
  virtual void midi(std::uint32_t time, const std::array<std::uint8_t, 3>& bytes) = 0;
  virtual void parameter_gesture_begin(std::uint32_t time, std::uint32_t id) = 0;
  virtual void parameter_value(std::uint32_t time, std::uint32_t id, double value) = 0;
  virtual void parameter_gesture_end(std::uint32_t time, std::uint32_t id) = 0;

 protected:
  ~EventSink() = default;
};

}  // namespace sorto
