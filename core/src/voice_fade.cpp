// Runs on the audio thread: no allocation, lock or wait.
#include "sorto/voice_fade.hpp"

#include <algorithm>
#include <cmath>

namespace sorto {

// Rounds to the nearest sample but never below one sample.
std::uint32_t stop_fade_samples(double sample_rate) {
  return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(STOP_FADE_SECONDS * sample_rate)));
}

void VoiceFade::start(const std::array<PreviewVoice, 2>& sounding, std::uint32_t samples) {
  voices = sounding;
  length = std::max<std::uint32_t>(samples, 1);
  remaining = length;
}

float VoiceFade::render(double sample_rate) {
  if (remaining == 0) return 0.0f;
  --remaining;
  // The count drops first, so a 4-sample fade plays at gains 3/4, 2/4, 1/4, then 0.
  const double gain = static_cast<double>(remaining) / static_cast<double>(length);
  const float value = render_pair(voices, sample_rate);
  return static_cast<float>(value * gain);
}

// Voices move only by the samples the fade had left; once remaining is 0 they stay put.
void VoiceFade::skip(double sample_rate, std::uint32_t count) {
  const std::uint32_t skipped = std::min(count, remaining);
  remaining -= skipped;
  for (PreviewVoice& voice : voices) voice.skip(sample_rate, skipped);
}

}  // namespace sorto
