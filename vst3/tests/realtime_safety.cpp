// Proves that the VST3 binding's process and setProcessing calls never allocate, free or lock,
// counted by the interposed allocation and lock functions of app/tests/support/realtime_counters.cpp.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "editor_driver.hpp"
#include "realtime_counters.hpp"
#include "sorto/render.hpp"
#include "sorto/vst3/entry.hpp"
#include "vst3_plugin.hpp"
#include "vst3_test_host.hpp"

namespace sorto {
namespace {

// The editor publishes, switches, stops, commits and announces while the host's audio thread
// calls process with changing block sizes, sample sizes and transports, and now and then stops
// and restarts processing.
TEST(Vst3RealtimeSafety, ProcessAndSetProcessingNeverAllocateFreeOrLock) {
  constexpr int BLOCKS = 3000;
  constexpr long PLAYING_BLOCKS = 300;
  constexpr std::chrono::seconds LONGEST_RUN{60};
  testing::HostContext host;
  testing::Vst3Instance instance(GetPluginFactory(), host);
  ASSERT_NE(instance.component, nullptr);
  PluginInstance& sorto = Vst3Plugin::from(instance.component)->instance();
  SessionLink& link = *sorto.link();
  ASSERT_TRUE(instance.activate(48000.0, V3_SAMPLE_64));

  const std::optional<Phrase> story = realtime::commit_quick_demo(link, Audition::Midi);
  ASSERT_TRUE(story);

  testing::Vst3Blocks blocks(1024);
  // Notes arriving on the event input all the while, which the plug-in records while the editor
  // has a recording armed and otherwise drops.
  v3_event incoming{};
  incoming.type = V3_EVENT_NOTE_ON;
  incoming.note_on.pitch = 64;
  incoming.note_on.velocity = 0.5f;
  blocks.inputs.events.push_back(incoming);
  v3_event released{};
  released.type = V3_EVENT_NOTE_OFF;
  released.sample_offset = 100;
  released.note_off.pitch = 64;
  blocks.inputs.events.push_back(released);
  // The host's timeline moves on by this much each block, so recordings wait for its bar lines.
  constexpr double BEATS_PER_BLOCK = 0.3;
  long playing_blocks = 0;
  long recording_blocks = 0;
  std::size_t events_sent = 0;
  std::size_t parameter_changes = 0;

  const auto deadline = std::chrono::steady_clock::now() + LONGEST_RUN;
  const auto run_block = [&](int block) {
    const std::uint32_t frames = block % 7 == 0 ? 0 : (block % 3 == 0 ? 333 : 512);
    const bool playing = block % 500 < 450;
    const std::optional<double> tempo = block % 2 == 0 ? std::optional<double>(250.0) : std::nullopt;
    (void)blocks.run(instance.processor, frames,
                     block % 50 == 49
                         ? std::nullopt
                         : std::optional(testing::Vst3Transport{playing, tempo, block * BEATS_PER_BLOCK}),
                     block % 4 != 0);
    events_sent += blocks.events.events.size();
    parameter_changes += blocks.parameters.points.size();
    if (block % 900 == 899) {
      instance.processor_calls()->set_processing(instance.processor, 0);
      instance.processor_calls()->set_processing(instance.processor, 1);
    }
    if (link.playback.playing()) ++playing_blocks;
    if (link.capture.state() == CaptureState::Recording) ++recording_blocks;
    // An optimised run can get through its blocks before the editor's first announcement: it goes
    // on, giving the main thread time, until it has seen both playback and an announcement.
    const bool seen_enough = playing_blocks >= PLAYING_BLOCKS && parameter_changes > 0;
    if (block >= BLOCKS && !seen_enough) std::this_thread::sleep_for(std::chrono::microseconds(200));
    return (block + 1 < BLOCKS || !seen_enough) && std::chrono::steady_clock::now() < deadline;
  };
  const realtime::Counts counts =
      realtime::run_with_editor(link, *story, run_block, [&] { sorto.announce_session_change(); });
  EXPECT_EQ(counts.allocations, 0);
  EXPECT_EQ(counts.frees, 0);
  EXPECT_EQ(counts.locks, 0);
  EXPECT_GE(playing_blocks, PLAYING_BLOCKS);
  EXPECT_GT(recording_blocks, 0);
  EXPECT_GT(events_sent, 0u);
  EXPECT_GT(parameter_changes, 0u);
}

}  // namespace
}  // namespace sorto
