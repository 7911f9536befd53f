#include "sorto/app/audio_side.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "sorto/app/playback_link.hpp"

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

}  // namespace
}  // namespace sorto
