// Proves that the audio thread's side of playback never allocates, frees or locks, counted by
// the interposed allocation and lock functions of realtime_counters.cpp.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>

#include "editor_driver.hpp"
#include "realtime_counters.hpp"
#include "sorto/app/audio_side.hpp"
#include "sorto/app/session_link.hpp"
#include "sorto/render.hpp"

namespace sorto {
namespace {

// The editor publishes, switches at bar lines, stops and commits while the audio thread plays
// block after block; the audio thread must not allocate, free or lock once.
TEST(RealtimeSafety, AudioThreadNeverAllocatesFreesOrLocks) {
  constexpr int BLOCKS = 4000;
  constexpr int MAX_BLOCKS = 100 * BLOCKS;
  constexpr std::uint32_t BLOCK_SAMPLES = 512;

  SessionLink link;
  const auto engine = std::make_unique<PlaybackEngine>();
  ASSERT_TRUE(engine->prepare_player(48000.0).ok());
  const std::optional<Phrase> story = realtime::commit_quick_demo(link, Audition::Internal);
  ASSERT_TRUE(story);

  long playing_blocks = 0;
  long pending_blocks = 0;
  long installs_at_bar_line = 0;
  int blocks_run = 0;
  double total = 0;

  EventBatch batch;
  std::array<float, BLOCK_SAMPLES> samples{};
  bool was_pending = false;
  const realtime::Counts counts = realtime::run_with_editor(link, *story, [&](int block) {
    begin_block(link.playback, *engine);
    const std::optional<double> host_tempo = block % 2 == 0 ? std::optional<double>(250.0) : std::nullopt;
    const BlockSettings settings = block_settings(link.playback, host_tempo);
    render_frames(*engine, settings, batch, samples.data(), BLOCK_SAMPLES,
                  [](std::uint32_t, const EventBatch&) {});
    for (const float sample : samples) total += sample;
    end_block(link.playback, *engine);
    if (block % 700 == 699) host_stop(link.playback, *engine);
    if (engine->playing()) ++playing_blocks;
    if (engine->switch_pending()) ++pending_blocks;
    if (was_pending && !engine->switch_pending() && engine->playing()) ++installs_at_bar_line;
    was_pending = engine->switch_pending();
    // On past BLOCKS until a bar-line switch was heard: the audio thread can get through its
    // blocks before the editor's first publication. The cap ends a run that never switches.
    blocks_run = block + 1;
    return block + 1 < BLOCKS || (installs_at_bar_line == 0 && block + 1 < MAX_BLOCKS);
  });
  EXPECT_EQ(counts.allocations, 0);
  EXPECT_EQ(counts.frees, 0);
  EXPECT_EQ(counts.locks, 0);
  // The run went through the paths it is meant to cover.
  EXPECT_GT(playing_blocks, 0);
  EXPECT_GT(pending_blocks, 0);
  EXPECT_GT(installs_at_bar_line, 0);
  EXPECT_TRUE(std::isfinite(total));
  std::printf(
      "audio thread: %ld allocations, %ld frees, %ld lock calls; %ld of %d blocks playing, %ld with a "
      "switch pending, %ld bar-line switches\n",
      counts.allocations, counts.frees, counts.locks, playing_blocks, blocks_run, pending_blocks,
      installs_at_bar_line);
}

}  // namespace
}  // namespace sorto
