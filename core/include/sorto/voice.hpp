// Audio thread: the internal audition voices render there.
#pragma once

#include <array>
#include <cstdint>

#include "sorto/waveform_memo.hpp"

namespace sorto {

// A tiny monophonic reference tone for one sound role, so a storyboard can be heard without an
// external synthesizer. Role 0 blends sine and triangle; role 1 adds an octave partial.
struct PreviewVoice {
  double frequency = 0;                            // hertz
  double phase = 0;                                // radians, within 0..2π
  double envelope = 0;                             // 0..1
  double gain = 0;                                 // velocity / 127
  bool active = false;                             // a note is held
  std::uint8_t pitch = 0;                          // held (or last) note
  std::uint8_t velocity = 0;                       // held (or last) note
  std::uint64_t age = 0;                           // samples rendered or skipped since the note began
  std::int16_t memo_slot = WaveformMemo::NO_SLOT;  // where a memo keeps this note's waveform
  std::uint32_t steps_behind = 0;  // phase steps skipped but not taken yet: `phase` lags by them

  // Restarts the phase but keeps the envelope, so a legato note starts from the current level.
  void note_on(std::uint8_t note_pitch, std::uint8_t note_velocity);
  // note_on, with the waveform read from and kept in `memo`; `busy` is the other voice's slot.
  void note_on(std::uint8_t note_pitch, std::uint8_t note_velocity, int role, WaveformMemo& memo,
               std::int16_t busy);
  // Releases only when the pitch is the held one.
  void note_off(std::uint8_t note_pitch);
  // Cuts the sound at once, without a release.
  void silence();
  // One sample of the voice; `role` 0 or 1 picks the waveform.
  float render(double sample_rate, int role);
  // What render does to the voice, without the waveform: for a sample nobody hears.
  void skip(double sample_rate);
  // `count` such samples at once. The phase steps wait until the phase is needed (a note-on
  // discards them), up to a bound that keeps catching up short.
  void skip(double sample_rate, std::uint32_t count);
  // Takes the phase steps skip put off; render does it first.
  void catch_up(double sample_rate);
  // No note held and no level left: render returns a zero, signed like the waveform.
  bool silent() const { return !active && envelope == 0.0; }
};

// One sample of both voices of a pair, exactly voices[0].render(…, 0) + voices[1].render(…, 1),
// without the waveform of a silent voice wherever its zero cannot change the sum. With a memo,
// the voices that began their notes with it read their waveforms from it where it has them.
float render_pair(std::array<PreviewVoice, 2>& voices, double sample_rate, WaveformMemo* memo = nullptr);

inline constexpr double VOICE_ATTACK_SECONDS = 0.005;
inline constexpr double VOICE_RELEASE_SECONDS = 0.012;
inline constexpr double VOICE_LEVEL = 0.1;
// The most phase steps a voice puts off, a third of a second at 48 kHz.
inline constexpr std::uint32_t MAX_STEPS_BEHIND = 65536;

}  // namespace sorto
