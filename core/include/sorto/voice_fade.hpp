// Audio thread: the fade renders there.
#pragma once

#include <array>
#include <cstdint>

#include "sorto/voice.hpp"

namespace sorto {

// How long the internal voices take to fall silent when playback stops or switches clips under
// them: a cut from full level to zero in one sample clicks.
inline constexpr double STOP_FADE_SECONDS = 0.005;

// The stop fade in whole samples at `sample_rate`, at least one.
std::uint32_t stop_fade_samples(double sample_rate);

// The two voices of a clip that stopped while they sounded, still running on their own
// oscillators and envelopes under a linear gain that falls to zero.
struct VoiceFade {
  std::array<PreviewVoice, 2> voices{};
  std::uint32_t remaining = 0;  // samples still to render; 0 when silent
  std::uint32_t length = 1;

  bool running() const { return remaining > 0; }
  void start(const std::array<PreviewVoice, 2>& sounding, std::uint32_t samples);
  // One sample of both voices under the falling gain; the last sample of the fade is 0.
  float render(double sample_rate);
  // What `count` renders do to the fade, without the waveforms.
  void skip(double sample_rate, std::uint32_t count);
};

}  // namespace sorto
