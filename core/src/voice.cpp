// Runs on the audio thread: no allocation, lock or wait.
#include "sorto/voice.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sorto {

void PreviewVoice::note_on(std::uint8_t note_pitch, std::uint8_t note_velocity) {
  active = true;
  pitch = note_pitch;
  velocity = note_velocity;
  gain = note_velocity / 127.0;
  frequency = 440.0 * std::pow(2.0, (static_cast<double>(note_pitch) - 69.0) / 12.0);
  phase = 0;
  age = 0;
  memo_slot = WaveformMemo::NO_SLOT;
  steps_behind = 0;
}

void PreviewVoice::note_on(std::uint8_t note_pitch, std::uint8_t note_velocity, int role, WaveformMemo& memo,
                           std::int16_t busy) {
  note_on(note_pitch, note_velocity);
  memo_slot = memo.claim(role, note_pitch, busy);
}

void PreviewVoice::note_off(std::uint8_t note_pitch) {
  if (active && pitch == note_pitch) active = false;
}

void PreviewVoice::silence() {
  active = false;
  frequency = 0;
  phase = 0;
  envelope = 0;
  gain = 0;
  age = 0;
  memo_slot = WaveformMemo::NO_SLOT;
  steps_behind = 0;
}

// The helpers below have internal linkage so that a shared library's build, where the member
// functions could be interposed, still inlines them into the per-sample loops.
namespace {

// The floating-point remainder by 2π. Below 4π it is one exact subtraction (Sterbenz: y <= x <= 2y
// makes x - y exact), which is what fmod returns there too, at a fraction of the cost.
double wrap_phase(double phase) {
  constexpr double two_pi = 2.0 * std::numbers::pi;
  if (phase < two_pi) return phase;
  if (phase < 2.0 * two_pi) return phase - two_pi;
  return std::fmod(phase, two_pi);
}

double envelope_target(const PreviewVoice& voice) { return voice.active ? 1.0 : 0.0; }

void step_envelope(PreviewVoice& voice, double sample_rate) {
  // Linear ramps accumulated step by step: the exact sample at which an edge ends follows
  // from the floating-point sums, and other implementations must hear the same samples.
  const double target = envelope_target(voice);
  // At its target the envelope stays there: min(1 + step, 1) is 1 and max(0 - step, 0) is 0.
  if (voice.envelope == target) return;
  if (voice.envelope < target) {
    voice.envelope = std::min(voice.envelope + 1.0 / (VOICE_ATTACK_SECONDS * sample_rate), target);
  } else {
    voice.envelope = std::max(voice.envelope - 1.0 / (VOICE_RELEASE_SECONDS * sample_rate), target);
  }
}

double phase_increment(const PreviewVoice& voice, double sample_rate) {
  constexpr double two_pi = 2.0 * std::numbers::pi;
  return voice.frequency * two_pi / sample_rate;
}

double waveform(double phase, int role) {
  const double sine = std::sin(phase);
  const double triangle = std::asin(sine) * 2.0 / std::numbers::pi;
  return role == 0 ? triangle * 0.2 + sine * 0.8 : std::sin(2.0 * phase) * 0.35 + triangle * 0.65;
}

double remembered_waveform(const PreviewVoice& voice, int role, WaveformMemo* memo) {
  if (memo == nullptr) return waveform(voice.phase, role);
  if (const double* kept = memo->find(voice.memo_slot, voice.age)) return *kept;
  const double value = waveform(voice.phase, role);
  memo->remember(voice.memo_slot, voice.age, value);
  return value;
}

void take_phase_steps(PreviewVoice& voice, double sample_rate, std::uint64_t count) {
  const double increment = phase_increment(voice, sample_rate);
  for (std::uint64_t i = 0; i < count; ++i) voice.phase = wrap_phase(voice.phase + increment);
}

void advance_phase(PreviewVoice& voice, double sample_rate) {
  voice.phase = wrap_phase(voice.phase + phase_increment(voice, sample_rate));
  ++voice.age;
}

float render_voice(PreviewVoice& voice, double sample_rate, int role, WaveformMemo* memo) {
  if (voice.steps_behind != 0) voice.catch_up(sample_rate);
  step_envelope(voice, sample_rate);
  const double wave = remembered_waveform(voice, role, memo) * voice.envelope * VOICE_LEVEL;
  advance_phase(voice, sample_rate);
  return static_cast<float>(wave * voice.gain);
}

void skip_voice(PreviewVoice& voice, double sample_rate) {
  if (voice.steps_behind != 0) voice.catch_up(sample_rate);
  step_envelope(voice, sample_rate);
  // Without a frequency the phase, always within one turn, stays where it is.
  if (voice.frequency != 0.0) advance_phase(voice, sample_rate);
}

// A silent voice's sample, to be added to `other`. It is a zero whose sign only the waveform
// knows, and that sign shows in the sum only when `other` is -0 too: x + ±0 is x for any x
// but -0, and -0 + ±0 is that zero. Otherwise +0 stands in and the waveform is skipped.
float beside_silent(PreviewVoice& silent, int silent_role, float other, double sample_rate,
                    WaveformMemo* memo) {
  if (other != 0.0f || !std::signbit(other)) {
    skip_voice(silent, sample_rate);
    return 0.0f;
  }
  return render_voice(silent, sample_rate, silent_role, memo);
}

}  // namespace

float PreviewVoice::render(double sample_rate, int role) {
  return render_voice(*this, sample_rate, role, nullptr);
}

void PreviewVoice::skip(double sample_rate) { skip_voice(*this, sample_rate); }

void PreviewVoice::skip(double sample_rate, std::uint32_t count) {
  // The sums of `count` single skips, the phase's step worked out once.
  for (std::uint32_t i = 0; i < count && envelope != envelope_target(*this); ++i)
    step_envelope(*this, sample_rate);
  if (frequency == 0.0) return;
  age += count;
  // Muted voices are skipped block after block and their notes are short: most of the phase
  // steps are never needed, since a note-on starts the phase afresh.
  if (count <= MAX_STEPS_BEHIND - steps_behind) {
    steps_behind += count;
    return;
  }
  take_phase_steps(*this, sample_rate, std::uint64_t{steps_behind} + count);
  steps_behind = 0;
}

void PreviewVoice::catch_up(double sample_rate) {
  take_phase_steps(*this, sample_rate, steps_behind);
  steps_behind = 0;
}

float render_pair(std::array<PreviewVoice, 2>& voices, double sample_rate, WaveformMemo* memo) {
  PreviewVoice& first = voices[0];
  PreviewVoice& second = voices[1];
  for (PreviewVoice& voice : voices) {
    if (voice.steps_behind != 0) voice.catch_up(sample_rate);
  }
  const bool first_silent = first.silent();
  const bool second_silent = second.silent();
  if (!first_silent && !second_silent) {
    return render_voice(first, sample_rate, 0, memo) + render_voice(second, sample_rate, 1, memo);
  }
  if (first_silent && second_silent) {
    // At phase 0 every waveform starts at +0, which settles the sum at +0.
    if (first.phase == 0.0 || second.phase == 0.0) {
      skip_voice(first, sample_rate);
      skip_voice(second, sample_rate);
      return 0.0f;
    }
    const float value = render_voice(first, sample_rate, 0, memo);
    return value + beside_silent(second, 1, value, sample_rate, memo);
  }
  if (first_silent) {
    const float value = render_voice(second, sample_rate, 1, memo);
    return beside_silent(first, 0, value, sample_rate, memo) + value;
  }
  const float value = render_voice(first, sample_rate, 0, memo);
  return value + beside_silent(second, 1, value, sample_rate, memo);
}

}  // namespace sorto
