/*
 * Checks that a stop fade lasts five milliseconds of samples, with at least one, and that a
 * started VoiceFade keeps rendering the two voices handed to it, each in its own role, under a
 * linearly falling gain.
 */
#include "sorto/voice_fade.hpp"

#include <gtest/gtest.h>

namespace sorto {
namespace {

TEST(StopFade, LastsFiveMillisecondsInWholeSamplesAndAtLeastOne) {
  struct Case {
    double rate;
    std::uint32_t samples;
  };
  // At 44100 Hz five milliseconds is 220.5 samples, which becomes 221. A rate of 0 still gives a
  // one-sample fade.
  const Case cases[] = {{48000, 240}, {44100, 221}, {8000, 40}, {384000, 1920}, {0, 1}};
  for (const Case& c : cases) EXPECT_EQ(stop_fade_samples(c.rate), c.samples) << c.rate;
}

// The voices go on as they were, both roles, under a gain falling linearly to zero.
TEST(StopFade, RendersTheVoicesUnderALinearRampEndingAtZero) {
  constexpr double RATE = 8000;
  std::array<PreviewVoice, 2> voices{};
  voices[0].note_on(69, 127);
  voices[1].note_on(57, 90);
  for (int i = 0; i < 100; ++i) {
    voices[0].render(RATE, 0);
    voices[1].render(RATE, 1);
  }

  VoiceFade fade;
  EXPECT_FALSE(fade.running());
  EXPECT_EQ(fade.render(RATE), 0.0f);
  fade.start(voices, 4);
  // With a length of 4, the first rendered sample is already one step down, at 0.75. The fourth
  // lands exactly on zero, and the fade then stops running.
  const double gains[] = {0.75, 0.5, 0.25, 0.0};
  for (const double gain : gains) {
    ASSERT_TRUE(fade.running());
    const float unfaded = voices[0].render(RATE, 0) + voices[1].render(RATE, 1);
    EXPECT_EQ(fade.render(RATE), static_cast<float>(unfaded * gain)) << gain;
  }
  EXPECT_FALSE(fade.running());
  EXPECT_EQ(fade.render(RATE), 0.0f);
}

}  // namespace
}  // namespace sorto
