#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "sorto/result.hpp"

namespace sorto {

// Musical time: unsigned ticks, 3840 to the whole note, 960 to the quarter note.
using Tick = std::uint32_t;

// Tempo in quarter notes per minute: a session's, the compiler's and the player's.
inline constexpr double DEFAULT_TEMPO = 140.0;
inline constexpr double MIN_TEMPO = 30.0;
inline constexpr double MAX_TEMPO = 300.0;

inline constexpr Tick TICKS_PER_QUARTER_NOTE = 960;
inline constexpr Tick TICKS_PER_WHOLE_NOTE = 4 * TICKS_PER_QUARTER_NOTE;
inline constexpr Tick MAX_PHRASE_TICKS = 184320;  // 32 bars of 12/8
inline constexpr std::size_t MAX_MOTIF_NOTES = 256;
inline constexpr std::size_t MAX_BLOCK_NOTES = 2048;

struct Note {
  Tick start = 0;
  Tick duration = 1;
  std::uint8_t pitch = 60;
  std::uint8_t velocity = 90;
  bool locked = false;
  bool pitch_locked = false;
  bool rhythm_locked = false;

  bool operator==(const Note&) const = default;
};

// start + duration, saturating at the largest tick.
inline Tick note_end(const Note& note) {
  const std::uint64_t end = std::uint64_t{note.start} + note.duration;
  return end > std::numeric_limits<Tick>::max() ? std::numeric_limits<Tick>::max() : static_cast<Tick>(end);
}

// The engine's notion of equal notes: onset, length and pitch; velocity and locks aside.
inline bool same_sound(const Note& a, const Note& b) {
  return a.start == b.start && a.duration == b.duration && a.pitch == b.pitch;
}

struct Phrase {
  std::vector<Note> notes;
  Tick length = 0;

  bool operator==(const Phrase&) const = default;
};

struct Meter {
  std::uint8_t beats = 4;
  std::uint8_t unit = 4;

  bool operator==(const Meter&) const = default;
};

// The meters a session may have, in the order the editor offers them.
inline constexpr std::array<Meter, 7> SUPPORTED_METERS = {Meter{2, 4}, Meter{3, 4}, Meter{4, 4}, Meter{5, 4},
                                                          Meter{6, 8}, Meter{7, 8}, Meter{12, 8}};

enum class Scale : std::uint8_t { Minor, Major, Dorian, Pentatonic, Phrygian, HarmonicMinor, Mixolydian };
inline constexpr std::array<std::string_view, 7> SCALE_NAMES = {
    "Minor", "Major", "Dorian", "Pentatonic", "Phrygian", "HarmonicMinor", "Mixolydian"};
inline constexpr std::array<std::string_view, 7> SCALE_LABELS = {
    "Natural minor", "Major", "Dorian", "Minor pentatonic", "Phrygian", "Harmonic minor", "Mixolydian"};

enum class Ending : std::uint8_t { Resolve, Open };
inline constexpr std::array<std::string_view, 2> ENDING_NAMES = {"Resolve", "Open"};
inline constexpr std::array<std::string_view, 2> ENDING_LABELS = {"Settled", "Open"};

enum class Audition : std::uint8_t { Internal, Midi };
inline constexpr std::array<std::string_view, 2> AUDITION_NAMES = {"Internal", "Midi"};
inline constexpr std::array<std::string_view, 2> AUDITION_LABELS = {"Internal voice", "MIDI output"};

inline constexpr std::array<std::string_view, 12> KEY_NAMES = {
    "C", "C\u266F", "D", "E\u266D", "E", "F", "F\u266F", "G", "A\u266D", "A", "B\u266D", "B"};

inline constexpr std::uint8_t MAX_VARIATION = 100;

struct Settings {
  std::uint8_t root = 0;
  Scale scale = Scale::Minor;
  Meter meter{};
  std::uint8_t variation = 55;  // 0..MAX_VARIATION
  bool preserve_rhythm = false;
  bool preserve_contour = true;
  Ending ending = Ending::Resolve;
  std::uint8_t low = 48;
  std::uint8_t high = 84;
  std::uint64_t seed = 42;

  bool operator==(const Settings&) const = default;
};

Tick bar_ticks(Meter meter);
Tick beat_ticks(Meter meter);
std::uint32_t bars_for_ticks(Meter meter, Tick ticks);
std::string meter_label(Meter meter);

// Semitone intervals of a scale above its root, and a 12-bit mask of them.
std::vector<std::uint8_t> scale_intervals(Scale scale);
std::uint16_t scale_mask(Scale scale);

bool in_scale(const Settings& settings, std::uint8_t pitch);
std::vector<std::uint8_t> scale_pitches(const Settings& settings);
std::uint8_t scale_step(const Settings& settings, std::uint8_t pitch, std::int16_t steps);

// The register's scale pitches, built once and queried many times by the engine and
// by rendering; scale_step above is the same arithmetic on a table built per call.
class ScaleTable {
 public:
  explicit ScaleTable(const Settings& settings);

  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  std::uint8_t operator[](std::size_t index) const { return pitches_[index]; }
  // Index of the register scale pitch nearest to `pitch` (ties go to the lower pitch).
  std::size_t nearest_index(std::uint8_t pitch) const { return pitch < 128 ? nearest_[pitch] : count_ - 1; }
  // `steps` scale degrees from the nearest register scale pitch, clamped to the register.
  // Returns the pitch unchanged when the register holds no scale pitch.
  std::uint8_t step(std::uint8_t pitch, std::int16_t steps) const {
    if (count_ == 0) return pitch;
    const std::int64_t index = static_cast<std::int64_t>(nearest_index(pitch)) + steps;
    if (index < 0) return pitches_[0];
    if (index >= static_cast<std::int64_t>(count_)) return pitches_[count_ - 1];
    return pitches_[static_cast<std::size_t>(index)];
  }

 private:
  std::array<std::uint8_t, 128> pitches_{};
  std::array<std::uint8_t, 128> nearest_{};  // nearest index for every MIDI pitch
  std::size_t count_ = 0;
};

Status validate_phrase(const Phrase& phrase, std::size_t note_ceiling, bool allow_empty);
Status validate_meter(std::uint8_t beats, std::uint8_t unit);
Status validate_settings(const Settings& settings);

namespace messages {
inline constexpr std::string_view NOTE_COUNT =
    "Choose a phrase containing between 1 and the supported maximum number of notes.";
inline constexpr std::string_view PHRASE_LENGTH = "Phrase length must be positive and at most 32 bars.";
inline constexpr std::string_view NOTE_VALUES =
    "Notes must have positive duration and velocity, valid MIDI values, and fit inside the phrase.";
inline constexpr std::string_view OVERLAP =
    "Overlapping notes are unsupported. Select a monophonic MIDI track.";
inline constexpr std::string_view METER = "Supported meters: 2/4, 3/4, 4/4, 5/4, 6/8, 7/8, 12/8.";
inline constexpr std::string_view SETTINGS_RANGE =
    "Use a valid key, variation 0\u2013100, and an ordered MIDI register.";
inline constexpr std::string_view EMPTY_REGISTER =
    "The register must contain at least one note in the selected scale.";
}  // namespace messages

}  // namespace sorto
