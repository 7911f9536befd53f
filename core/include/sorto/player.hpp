// Audio thread: the player, the MIDI tracker and PlaybackEngine run there; only prepare_player does not.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "sorto/performance.hpp"
#include "sorto/result.hpp"
#include "sorto/voice.hpp"
#include "sorto/voice_fade.hpp"
#include "sorto/waveform_memo.hpp"

namespace sorto {

inline constexpr std::uint8_t EMPTY_EVENT_KIND = 255;

// One MIDI message produced for a sample; `kind` holds an EventKind value or EMPTY_EVENT_KIND.
struct OutputEvent {
  std::uint8_t kind = EMPTY_EVENT_KIND;
  std::uint8_t channel = 0;
  std::uint8_t data1 = 0;  // pitch, or controller number
  std::uint8_t data2 = 0;  // velocity, 0 for a note-off, or controller value
  std::uint8_t rest = 0;   // the controller's rest value for a controller change, otherwise 0

  bool operator==(const OutputEvent&) const = default;
};

OutputEvent to_output(const ScheduledEvent& event);

inline constexpr std::size_t MAX_BATCH_EVENTS = 64;

// The MIDI messages of one sample, in the order they were produced.
struct EventBatch {
  std::array<OutputEvent, MAX_BATCH_EVENTS> events{};
  std::size_t count = 0;

  void clear();
  // Beyond the last slot the event is dropped; the stated limits never get there.
  void push(const OutputEvent& event);
};

enum class SwitchMode : std::uint8_t { Immediate, AtBarLine };

inline constexpr std::size_t MIDI_CHANNELS = 16;

// What has actually been sent as MIDI, so that a stop, a clip switch or turning MIDI output off
// never leaves a note hanging or a controller away from its rest value.
struct MidiOutputTracker {
  struct Channel {
    bool sounding = false;
    std::uint8_t pitch = 0;
    bool held = false;
    std::uint8_t cc = 0;
    std::uint8_t rest = 0;

    bool operator==(const Channel&) const = default;
  };
  std::array<Channel, MIDI_CHANNELS> channels{};

  // Records the event and appends it to the batch.
  void route(const OutputEvent& event, EventBatch& batch);
  // Appends a note-off for every sounding note and a rest value for every held controller.
  void flush(EventBatch& batch);
  // True when no note sounds and no controller is held.
  bool quiet() const;
};

// The rate the player runs at until the host activates the plug-in with its own.
inline constexpr double DEFAULT_SAMPLE_RATE = 44100.0;

// The clock, the clip being played and the two internal voices.
struct PerformancePlayer {
  double position = 0;  // ticks from the clip's tick 0; negative during the lead-in
  std::size_t next_event = 0;
  std::uint64_t loops = 0;  // completed passes since the clip was installed
  double sample_rate = DEFAULT_SAMPLE_RATE;
  PerformanceClip clip{};
  std::array<PreviewVoice, 2> voices{};
  WaveformMemo memo;  // prepared with the sample rate; until then the voices compute every sample
  std::array<std::optional<OutputEvent>, 2> last_controller{};
  bool playing = false;
  bool looping = true;

  // Advances one sample: dispatches the due events into `dispatched` (cleared first) and
  // returns the sum of the two voices, or 0 with the waveforms skipped when nobody hears it.
  float render_sample(double tempo, EventBatch& dispatched, bool heard = true);
  // The clock position from which render_sample dispatches an event or ends the pass; the
  // samples before it only render the voices and advance the clock.
  double next_change() const;
  // Restates the controllers and sounding notes of both roles, for MIDI output switched on mid-phrase.
  EventBatch resume_batch() const;
  // Back to the stopped state with the clip kept.
  void reset();
  // Starts `installed` at the beginning of its lead-in.
  void install(const PerformanceClip& installed);

 private:
  void dispatch_through(double limit, EventBatch& dispatched);
  std::uint8_t first_note_channel(std::uint8_t role, std::uint8_t fallback) const;
};

// Clock speed in ticks per sample; the tempo is clamped to the tempo range and a non-finite one plays
// at the default tempo.
double ticks_per_sample(double tempo, double sample_rate);

inline constexpr double MIN_SAMPLE_RATE = 8000.0;
inline constexpr double MAX_SAMPLE_RATE = 384000.0;

namespace messages {
inline constexpr std::string_view SAMPLE_RATE = "Unsupported sample rate.";
}  // namespace messages

// The audio side of playback: the player, a clip waiting for its bar line and the MIDI tracker.
// Runs on the audio thread and never allocates after construction; it holds two clips, so it
// belongs on the heap.
class PlaybackEngine {
 public:
  Status prepare_player(double sample_rate);
  void stop_player();

  // Start of a block: `generation` is the playback generation read at the start of the block.
  void begin_block(std::uint64_t generation, bool looping, std::uint32_t bar_length);
  // One package popped in this block. Returns true when the clip was installed at once.
  bool accept(std::uint64_t package_generation, SwitchMode mode, const PerformanceClip& clip);
  // One sample: fills `batch` (cleared first) and returns the sample value; one nobody hears
  // skips the waveforms and returns 0, the voices moving on as they would have.
  float audio_step(double tempo, bool midi_output, EventBatch& batch, bool heard = true);
  // Runs audio_step's samples up to the next one that would send, install, flush or dispatch
  // anything, at most `limit`, and returns how many it ran. Their values go to `heard`; when it
  // is null nobody hears them and the waveforms are skipped, the voices still moving on as
  // they would have.
  std::uint32_t render_quiet(double tempo, bool midi_output, float* heard, std::uint32_t limit);
  // True when audio_step would return silence, send nothing and change nothing: nothing plays,
  // waits or fades, nothing is held and `midi_output` is what the last step had.
  bool idle(bool midi_output) const;

  bool switch_pending() const { return pending_.has_value(); }
  bool playing() const { return player_.playing; }
  double playhead() const { return player_.position; }
  const PerformancePlayer& player() const { return player_; }
  const MidiOutputTracker& tracker() const { return tracker_; }
  double switch_point() const { return switch_point_; }
  bool fading() const;

 private:
  void install(const PerformanceClip& clip);
  // Hands voices that are heard to a fade before a stop or a new clip silences them.
  void fade_out_voices();
  // Ticks from the first pass's tick 0 to `position` in the current pass.
  double absolute_position(double position) const;

  PerformancePlayer player_;
  std::optional<PerformanceClip> pending_;
  double switch_point_ = 0;
  std::uint64_t seen_generation_ = 0;
  std::uint64_t block_generation_ = 0;
  std::uint32_t bar_length_ = TICKS_PER_WHOLE_NOTE;
  MidiOutputTracker tracker_;
  bool flush_needed_ = false;
  bool midi_was_on_ = false;
  EventBatch dispatched_;  // this sample's events, kept here so no sample builds a batch
  // Two, so a clip cut off while the previous one still fades does not cut that fade short.
  std::array<VoiceFade, 2> fades_{};
  std::uint32_t fade_samples_ = stop_fade_samples(DEFAULT_SAMPLE_RATE);
};

}  // namespace sorto
