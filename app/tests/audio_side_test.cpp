#include "sorto/app/audio_side.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "sorto/app/playback_link.hpp"
#include "sorto/app/session_link.hpp"
#include "sorto/render.hpp"
#include "sorto/story.hpp"

namespace sorto {
namespace {

// The audio side needs nothing but the playback link and what a commit mirrors into it.
TEST(AudioSide, EffectiveTempoFollowsTheHostOnlyWhenAskedAndGiven) {
  struct Case {
    bool follow_host;
    std::optional<double> host;
    double expected;
  };
  const Case cases[] = {
      {true, 96.0, 96.0},
      {false, 96.0, 140.0},
      {true, std::nullopt, 140.0},
  };
  for (const Case& c : cases) {
    PlaybackLink playback;
    Current session = default_session();
    session.follow_host = c.follow_host;
    session.audition = Audition::Midi;
    playback.mirror_session(session);
    const BlockSettings settings = block_settings(playback, c.host);
    EXPECT_EQ(settings.tempo, c.expected);
    EXPECT_EQ(playback.effective_tempo(), c.expected);
    EXPECT_EQ(playback.host_tempo_known(), c.host.has_value());
    EXPECT_TRUE(settings.midi_output);
  }
}

// What a playback run produced: the bits of every heard sample, and every event with its frame.
struct Heard {
  std::vector<std::uint32_t> samples;
  std::vector<std::pair<std::uint64_t, OutputEvent>> events;
};

// One block of the scenario: its length, tempo and audition, and what happens before it.
struct Step {
  std::uint32_t frames;
  double tempo;
  bool midi_output;
  enum class Before { Nothing, Restart, Stop } before = Before::Nothing;
};

// Plays `steps` from a fresh engine, each block either one audio_step per sample or through
// render_frames. In MIDI blocks nobody hears the voices, so only the events count there.
Heard play(const Current& session, const std::vector<Step>& steps, bool in_frames) {
  SessionLink link;
  const auto engine = std::make_unique<PlaybackEngine>();
  const auto timeline = render_storyboard(session);
  EXPECT_TRUE(engine->prepare_player(44100.0).ok());
  EXPECT_TRUE(link.store.commit(0, session).ok());
  EXPECT_TRUE(timeline && link.start_audition(*timeline).ok());
  Heard heard;
  EventBatch batch;
  std::vector<float> block;
  std::uint64_t frame = 0;
  const auto record = [&](std::uint32_t offset, const EventBatch& events) {
    for (std::size_t i = 0; i < events.count; ++i)
      heard.events.emplace_back(frame + offset, events.events[i]);
  };
  for (const Step& step : steps) {
    if (step.before == Step::Before::Restart) {
      EXPECT_TRUE(link.start_audition(*timeline).ok());
    }
    if (step.before == Step::Before::Stop) host_stop(link.playback, *engine);
    begin_block(link.playback, *engine);
    const BlockSettings settings{step.tempo, step.midi_output};
    block.assign(step.frames, 0.0f);
    if (in_frames) {
      render_frames(*engine, settings, batch, step.midi_output ? nullptr : block.data(), step.frames, record);
    } else {
      for (std::uint32_t i = 0; i < step.frames; ++i) {
        block[i] = engine->audio_step(settings.tempo, settings.midi_output, batch);
        record(i, batch);
      }
    }
    end_block(link.playback, *engine);
    for (const float sample : block)
      heard.samples.push_back(step.midi_output ? 0 : std::bit_cast<std::uint32_t>(sample));
    frame += step.frames;
  }
  return heard;
}

// Quiet stretches rendered in one go give every sample and event audio_step gives one by one:
// blocks of one frame and odd lengths, tempo changes, loop wraps, a clip switch at a bar line,
// a stop with its fade, and MIDI output switched on and off again mid-phrase.
TEST(AudioSide, RenderFramesMatchesStepByStepBitForBit) {
  using Before = Step::Before;
  Current looping_demo = demo_session();
  looping_demo.looping = true;
  Current dense = looping_demo;
  dense.performance.mode = RoleMode::Alternating;
  for (VoiceProfile& voice : dense.performance.voices) {
    voice.gate = 200;
    voice.controller.enabled = true;
    curve_shape(voice.controller, CurveShape::Arch);
  }
  Current once = demo_session();
  once.looping = false;
  once.tempo = 300.0;

  std::vector<Step> steps;
  for (int i = 0; i < 40; ++i) steps.push_back({512, 300.0, false});
  for (int i = 0; i < 300; ++i) steps.push_back({i % 3 == 0 ? 1u : 7u, 120.0, false});
  steps.push_back({333, 211.5, false, Before::Restart});
  for (int i = 0; i < 30; ++i) steps.push_back({400, 211.5, i % 10 >= 5});
  steps.push_back({64, 150.0, false, Before::Stop});
  for (int i = 0; i < 8; ++i) steps.push_back({64, 150.0, i % 2 == 0});
  steps.push_back({256, 150.0, false, Before::Restart});
  for (int i = 0; i < 200; ++i) steps.push_back({512, 300.0, i % 50 >= 25});

  for (const Current& session : {looping_demo, dense, once}) {
    const Heard expected = play(session, steps, false);
    const Heard got = play(session, steps, true);
    ASSERT_EQ(got.samples.size(), expected.samples.size());
    for (std::size_t i = 0; i < expected.samples.size(); ++i) {
      ASSERT_EQ(got.samples[i], expected.samples[i]) << "sample " << i;
    }
    EXPECT_EQ(got.events, expected.events);
    EXPECT_FALSE(expected.events.empty());
  }
}

}  // namespace
}  // namespace sorto
