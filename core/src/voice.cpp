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
}

namespace {

// The floating-point remainder by 2π. Below 4π it is one exact subtraction (Sterbenz: y <= x <= 2y
// makes x - y exact), which is what fmod returns there too, at a fraction of the cost.
double wrap_phase(double phase) {
  constexpr double two_pi = 2.0 * std::numbers::pi;
  if (phase < two_pi) return phase;
  if (phase < 2.0 * two_pi) return phase - two_pi;
  return std::fmod(phase, two_pi);
}

}  // namespace

float PreviewVoice::render(double sample_rate, int role) {
  // Linear ramps accumulated step by step: the exact sample at which an edge ends follows
  // from the floating-point sums, and other implementations must hear the same samples.
  const double target = active ? 1.0 : 0.0;
  if (envelope < target) {
    envelope = std::min(envelope + 1.0 / (VOICE_ATTACK_SECONDS * sample_rate), target);
  } else {
    envelope = std::max(envelope - 1.0 / (VOICE_RELEASE_SECONDS * sample_rate), target);
  }

  constexpr double two_pi = 2.0 * std::numbers::pi;
  const double sine = std::sin(phase);
  const double triangle = std::asin(sine) * 2.0 / std::numbers::pi;
  const double blend =
      role == 0 ? triangle * 0.2 + sine * 0.8 : std::sin(2.0 * phase) * 0.35 + triangle * 0.65;
  const double wave = blend * envelope * VOICE_LEVEL;

  phase = wrap_phase(phase + frequency * two_pi / sample_rate);
  return static_cast<float>(wave * gain);
}

}  // namespace sorto
