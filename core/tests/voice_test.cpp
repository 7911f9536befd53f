/*
 * Tests PreviewVoice in several ways. They check the equal-tempered tuning from A440 and the
 * velocity gain out of 127. They check the linear attack and release ramps (5 ms and 12 ms) and
 * the waveform blend of each role. They check phase wrapping, release by pitch, and the immediate
 * cut of silence. Then they check that render_pair, skip, catch_up and a WaveformMemo all
 * reproduce plain per-voice renders bit for bit.
 */
#include "sorto/voice.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>

namespace sorto {
namespace {

constexpr double RATE = 48000;

// Renders until the envelope equals level exactly and returns the number of samples taken. The
// 100000 cap ends the loop if the ramp never lands on that value.
int samples_until(PreviewVoice& voice, int role, double level) {
  int samples = 0;
  while (voice.envelope != level && samples < 100000) {
    voice.render(RATE, role);
    ++samples;
  }
  return samples;
}

TEST(VoiceNoteOn, FrequencyFollowsEqualTemperamentFromA440) {
  struct Case {
    std::uint8_t pitch;
    double hertz;
  };
  const Case cases[] = {
      {69, 440.0}, {81, 880.0}, {57, 220.0}, {60, 261.6255653005986}, {0, 8.175798915643707}};
  for (const Case& c : cases) {
    PreviewVoice voice;
    voice.note_on(c.pitch, 100);
    EXPECT_NEAR(voice.frequency, c.hertz, 1e-9) << int(c.pitch);
    EXPECT_TRUE(voice.active);
    EXPECT_EQ(voice.pitch, c.pitch);
    EXPECT_EQ(voice.velocity, 100);
    EXPECT_DOUBLE_EQ(voice.gain, 100.0 / 127.0);
  }
}

TEST(VoiceEnvelope, AttackAndReleaseRampsAccumulateTheirSteps) {
  PreviewVoice voice;
  voice.note_on(69, 127);
  // 240 steps of 1/240 sum to just under 1, so the ramp needs one more sample to get there.
  EXPECT_EQ(samples_until(voice, 0, 1.0), 241);
  voice.note_off(69);
  // The release takes 0.012 × 48000 = 576 steps. Unlike the attack, it reaches zero with no extra
  // sample.
  EXPECT_EQ(samples_until(voice, 0, 0.0), 576);
}

TEST(VoiceEnvelope, RampsAreLinearAndNeverOvershoot) {
  PreviewVoice voice;
  voice.note_on(60, 90);
  voice.render(RATE, 0);
  // One attack step at 48 kHz is 1/(0.005 × 48000) = 1/240.
  EXPECT_DOUBLE_EQ(voice.envelope, 1.0 / (0.005 * RATE));
  for (int i = 0; i < 1000; ++i) voice.render(RATE, 1);
  // After 1000 samples the attack is long finished. The exact comparison shows the level is held
  // at 1 rather than overshooting.
  EXPECT_EQ(voice.envelope, 1.0);

  voice.note_off(60);
  voice.render(RATE, 0);
  EXPECT_DOUBLE_EQ(voice.envelope, 1.0 - 1.0 / (0.012 * RATE));
  for (int i = 0; i < 1000; ++i) voice.render(RATE, 1);
  // The release is also held exactly at 0 once reached, not driven below it.
  EXPECT_EQ(voice.envelope, 0.0);
}

// Each case fixes the phase, renders one sample at full envelope and checks it against the
// expected value. It also checks that the phase advances by 2π·440/RATE, wrapped to one turn.
TEST(VoiceWaveform, BlendOfEachRoleAtKnownPhases) {
  constexpr double pi = std::numbers::pi;
  struct Case {
    int role;
    double phase;
    double expected;  // at full envelope and velocity 127
  };
  // In role 0 at π/2, both blended shapes reach their peak of 1, so the output is the full 0.1
  // scale.
  const Case cases[] = {
      {0, pi / 2, 0.1},
      {0, 3 * pi / 2, -0.1},
      {0, 0.0, 0.0},
      // sin 30° = 0.5 and the triangle there is 1/3.
      {0, pi / 6, (0.2 / 3 + 0.8 * 0.5) * 0.1},
      {1, pi / 2, 0.065},
      {1, pi / 4, (0.35 + 0.65 * 0.5) * 0.1},
  };
  for (const Case& c : cases) {
    PreviewVoice voice;
    voice.note_on(69, 127);
    voice.envelope = 1.0;
    voice.phase = c.phase;
    EXPECT_NEAR(voice.render(RATE, c.role), c.expected, 1e-7) << c.role << " " << c.phase;
    EXPECT_NEAR(voice.phase, std::fmod(c.phase + 440.0 * 2 * pi / RATE, 2 * pi), 1e-12);
  }
}

TEST(VoiceWaveform, RoleZeroAtVelocity127PeaksAtOneTenth) {
  PreviewVoice voice;
  voice.note_on(69, 127);
  float peak = 0;
  // 4800 samples is a tenth of a second, well past the 240-sample attack, so the true peak is
  // reached.
  for (int i = 0; i < 4800; ++i) peak = std::max(peak, voice.render(RATE, 0));
  EXPECT_LE(peak, 0.1f);
  EXPECT_GT(peak, 0.0999f);
}

TEST(VoiceWaveform, PhaseStaysWithinOneTurn) {
  PreviewVoice voice;
  voice.note_on(127, 64);  // about 12.5 kHz: many wraps
  for (int i = 0; i < 10000; ++i) {
    voice.render(RATE, 1);
    ASSERT_GE(voice.phase, 0.0);
    ASSERT_LT(voice.phase, 2 * std::numbers::pi);
  }
}

TEST(VoiceNoteOff, ReleasesOnlyTheHeldPitch) {
  PreviewVoice voice;
  voice.note_on(60, 90);
  voice.note_off(62);
  EXPECT_TRUE(voice.active);
  voice.note_off(60);
  EXPECT_FALSE(voice.active);
  EXPECT_EQ(voice.pitch, 60);  // the last note is remembered
}

// Legato: a second note_on retunes the voice, resets its phase and gain, and takes the new
// velocity. It leaves the envelope where it was instead of restarting the attack.
TEST(VoiceNoteOn, SecondNoteRetunesAndRestartsPhaseButKeepsTheEnvelope) {
  PreviewVoice voice;
  voice.note_on(60, 90);
  for (int i = 0; i < 100; ++i) voice.render(RATE, 0);
  const double level = voice.envelope;
  ASSERT_GT(voice.phase, 0.0);

  voice.note_on(72, 40);
  EXPECT_EQ(voice.phase, 0.0);
  EXPECT_EQ(voice.envelope, level);
  EXPECT_NEAR(voice.frequency, 523.2511306011972, 1e-9);
  EXPECT_DOUBLE_EQ(voice.gain, 40.0 / 127.0);
  EXPECT_EQ(voice.pitch, 72);
  EXPECT_EQ(voice.velocity, 40);
}

TEST(VoiceSilence, CutsAtOnceWithoutRelease) {
  PreviewVoice voice;
  voice.note_on(69, 127);
  for (int i = 0; i < 500; ++i) voice.render(RATE, 0);
  voice.silence();
  EXPECT_FALSE(voice.active);
  EXPECT_EQ(voice.envelope, 0.0);
  EXPECT_EQ(voice.frequency, 0.0);
  EXPECT_EQ(voice.phase, 0.0);
  EXPECT_EQ(voice.gain, 0.0);
  // Once silenced, the voice stays at exactly zero however long it is rendered.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(voice.render(RATE, 0), 0.0f);
}

}  // namespace
}  // namespace sorto

namespace sorto {
namespace {

// render_pair and skip must give the samples and leave the voices exactly as plain renders do,
// signs of zero included: pairs in which a voice is silent at some phase, beside a silent, a
// never-played or a sounding voice, run through note-offs into silence.
TEST(VoicePair, MatchesBothRendersBitForBit) {
  // Builds a voice caught partway into its release: played for the given number of samples, then
  // let go.
  const auto released = [](std::uint8_t pitch, int samples) {
    PreviewVoice voice;
    voice.note_on(pitch, 90);
    for (int i = 0; i < samples; ++i) voice.render(RATE, 0);
    voice.note_off(pitch);
    return voice;
  };
  const auto sounding = [](std::uint8_t pitch) {
    PreviewVoice voice;
    voice.note_on(pitch, 100);
    return voice;
  };
  // Each start pairs a releasing voice with an idle, a releasing or a sounding one, in both role
  // orders.
  const std::array<PreviewVoice, 2> starts[] = {
      {released(60, 300), PreviewVoice{}},  {PreviewVoice{}, released(67, 777)},
      {released(60, 300), released(48, 5)}, {released(72, 1234), sounding(40)},
      {sounding(64), released(50, 20)},     {sounding(64), sounding(57)},
  };
  for (const auto& start : starts) {
    std::array<PreviewVoice, 2> plain = start;
    std::array<PreviewVoice, 2> paired = start;
    std::array<PreviewVoice, 2> skipped = start;
    // The skipped copies advance 1500 samples, release role 1 at the same point the plain copies
    // do, then advance the remaining 2500. The total matches the 4000 rendered samples.
    for (PreviewVoice& voice : skipped) voice.skip(RATE, 1500);
    skipped[1].note_off(skipped[1].pitch);
    for (PreviewVoice& voice : skipped) voice.skip(RATE, 2500);
    for (int i = 0; i < 4000; ++i) {
      if (i == 1500) {
        plain[1].note_off(plain[1].pitch);
        paired[1].note_off(paired[1].pitch);
      }
      const float expected = plain[0].render(RATE, 0) + plain[1].render(RATE, 1);
      // The comparison is on raw bits, so +0.0 and −0.0 count as different results.
      ASSERT_EQ(std::bit_cast<std::uint32_t>(render_pair(paired, RATE)),
                std::bit_cast<std::uint32_t>(expected))
          << "sample " << i;
    }
    for (std::size_t role = 0; role < 2; ++role) {
      // Copies are taken by value, so catch_up here does not alter the paired or skipped arrays.
      // Their phase and envelope are compared only after catch_up.
      for (PreviewVoice voice : {paired[role], skipped[role]}) {
        voice.catch_up(RATE);
        EXPECT_EQ(voice.phase, plain[role].phase);
        EXPECT_EQ(voice.envelope, plain[role].envelope);
      }
    }
  }
}

}  // namespace
}  // namespace sorto

namespace sorto {
namespace {

// Voices that read their waveforms from a memo sound exactly like voices that compute them:
// notes of more roles and pitches than the memo has slots, longer than a slot, legato and
// released into silence, heard and skipped.
TEST(VoicePair, SoundsTheSameWithAMemo) {
  WaveformMemo memo;
  // The memo is prepared before any voice uses it.
  memo.prepare();
  std::array<PreviewVoice, 2> computed{};
  std::array<PreviewVoice, 2> remembered{};
  // A fixed seed makes the random note sequence the same on every run.
  std::mt19937 random(11);
  std::uniform_int_distribution<int> pitch(30, 75);  // 46 pitches a role
  std::uniform_int_distribution<int> length(1, 20000);
  std::uniform_int_distribution<int> chance(0, 9);
  for (int note = 0; note < 400; ++note) {
    const auto role = static_cast<std::size_t>(chance(random) % 2);
    const int action = chance(random);
    // Seven of ten actions start a note in the chosen role. The rest release whatever pitch that
    // role last held.
    if (action < 7) {
      const auto key = static_cast<std::uint8_t>(pitch(random));
      computed[role].note_on(key, 100);
      // The remembered voice also receives its role, the memo and the other role's memo_slot. The
      // computed voice gets only the pitch and velocity.
      remembered[role].note_on(key, 100, static_cast<int>(role), memo, remembered[1 - role].memo_slot);
    } else {
      computed[role].note_off(computed[role].pitch);
      remembered[role].note_off(remembered[role].pitch);
    }
    const int samples = length(random);
    // About one note in ten is skipped rather than rendered. Both arrays skip the same count, so
    // they stay in step.
    if (chance(random) == 0) {
      for (auto* voices : {&computed, &remembered}) {
        for (PreviewVoice& voice : *voices) voice.skip(RATE, static_cast<std::uint32_t>(samples));
      }
      continue;
    }
    for (int i = 0; i < samples; ++i) {
      const float expected = render_pair(computed, RATE);
      // Only the remembered pair renders through the memo. The computed pair is its bit-exact
      // reference.
      ASSERT_EQ(std::bit_cast<std::uint32_t>(render_pair(remembered, RATE, &memo)),
                std::bit_cast<std::uint32_t>(expected))
          << "note " << note << ", sample " << i;
    }
  }
}

}  // namespace
}  // namespace sorto
