#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "editor_state.hpp"
#include "fixtures.hpp"
#include "frame_pacer.hpp"
#include "sorto/app/audio_side.hpp"
#include "sorto/editor/editor.hpp"

namespace sorto::bench {
namespace {

constexpr float WIDTH = 1100;
constexpr float HEIGHT = 850;
constexpr double FRAME_SECONDS = 0.033;
constexpr int BLOCK_SAMPLES = 512;

class QuietHost : public editor::EditorHost {
 public:
  void announce_session_change() override {}
};

// Everything the window can be asked to draw at once: a full bin of 256-note motifs, 32 one-bar
// blocks (of the demo motif, so that the storyboard renders and plays), a 16-point curve on both
// roles and a harmony of 32 one-bar chords.
Current crowded_session() {
  Current session = large_session();
  const Current demo = demo_session();
  session.motifs.back() = demo.motifs.front();
  session.motifs.back().id = session.next_id++;
  for (std::size_t i = 0; i < session.blocks.size(); ++i) {
    Block& block = session.blocks[i];
    block.motif = session.motifs.back().id;
    block.role = static_cast<Role>(i % 4);
    block.kept = false;
  }
  session.performance.mode = RoleMode::Alternating;
  for (VoiceProfile& voice : session.performance.voices) {
    voice.controller.enabled = true;
    voice.controller.points.clear();
    for (std::uint16_t p = 0; p < MAX_CURVE_POINTS; ++p) {
      const auto position = static_cast<std::uint16_t>(p * CURVE_END / (MAX_CURVE_POINTS - 1));
      voice.controller.points.push_back({position, static_cast<std::uint8_t>(p % 2 == 0 ? 20 : 110)});
    }
  }
  session.performance.voices[1].channel = 1;
  const Tick bar = bar_ticks(session.settings.meter);
  session.harmony.length = MAX_STORY_BARS * bar;
  session.harmony.spans.clear();
  for (Tick b = 0; b < MAX_STORY_BARS; ++b) {
    session.harmony.spans.push_back({b * bar, bar, static_cast<std::uint16_t>(0x091u << (b % 5)), 48});
  }
  refresh_blocks(session);
  return session;
}

Current refreshed_demo() {
  Current session = demo_session();
  refresh_blocks(session);
  return session;
}

// One audio block of 512 samples at 48 kHz.
void play_block(SessionLink& link, PlaybackEngine& engine, EventBatch& batch) {
  begin_block(link.playback, engine);
  const BlockSettings settings = block_settings(link.playback, std::nullopt);
  for (int i = 0; i < BLOCK_SAMPLES; ++i) engine.audio_step(settings.tempo, settings.midi_output, batch);
  end_block(link.playback, engine);
}

// An editor on `session` whose storyboard plays (Space), with the time of its last frame.
struct PlayingEditor {
  explicit PlayingEditor(const Current& session) : link(std::make_shared<SessionLink>()) {
    if (!link->store.commit(0, session).ok()) {
      error = "the session does not validate";
      return;
    }
    editor = std::make_unique<editor::Editor>(link, host, 1.0f);
    editor->frame(WIDTH, HEIGHT, now);
    editor->push(editor::InputEvent::key_down(editor::Key::Space));
    editor->frame(WIDTH, HEIGHT, now += FRAME_SECONDS);
    editor->push(editor::InputEvent::key_up(editor::Key::Space));
    if (!engine.prepare_player(48000).ok()) error = "the player does not start";
    play_block(*link, engine, batch);
    if (!link->playback.playing()) error = "not playing: " + editor->state().status;
  }

  std::shared_ptr<SessionLink> link;
  QuietHost host;
  std::unique_ptr<editor::Editor> editor;
  PlaybackEngine engine;
  EventBatch batch;
  double now = 0;
  std::string error;
};

// A whole editor frame (frame procedure, panels and the toolkit's draw lists; no GL) on the crowded
// session while it plays, with the bottom panel on each of its tabs.
void editor_frame_playing(benchmark::State& state) {
  PlayingEditor playing(crowded_session());
  if (!playing.error.empty()) {
    state.SkipWithError(playing.error.c_str());
    return;
  }
  playing.editor->state().bottom_tab = static_cast<editor::BottomTab>(state.range(0));
  for (auto _ : state) {
    const editor::FrameOutput output = playing.editor->frame(WIDTH, HEIGHT, playing.now += FRAME_SECONDS);
    benchmark::DoNotOptimize(output.draw_hash);
  }
}
BENCHMARK(editor_frame_playing)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// One second of playback in real time as a window shell paces it: audio blocks, an editor frame
// whenever the delay the last frame asked for is over, and a paint whenever the frame's picture
// changed. On the demo (0) and on the crowded session (1); the counters are per second played.
void editor_playing_second(benchmark::State& state) {
  PlayingEditor playing(state.range(0) == 0 ? refreshed_demo() : crowded_session());
  if (!playing.error.empty()) {
    state.SkipWithError(playing.error.c_str());
    return;
  }
  constexpr int BLOCKS_PER_SECOND = 48000 / BLOCK_SAMPLES;
  constexpr double BLOCK_MS = 1000.0 * BLOCK_SAMPLES / 48000;
  window::FramePacer pacer;
  double now_ms = playing.now * 1000;
  double frames = 0;
  double paints = 0;
  for (auto _ : state) {
    for (int b = 0; b < BLOCKS_PER_SECOND; ++b) {
      play_block(*playing.link, playing.engine, playing.batch);
      now_ms += BLOCK_MS;
      if (!pacer.frame_due(now_ms)) continue;
      const editor::FrameOutput output = playing.editor->frame(WIDTH, HEIGHT, now_ms / 1000);
      pacer.frame_ran(now_ms, output.next_frame_ms);
      ++frames;
      if (!pacer.should_paint(output.draw_hash)) continue;
      pacer.painted(output.draw_hash);
      ++paints;
    }
  }
  state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
  state.counters["paints"] = benchmark::Counter(paints, benchmark::Counter::kAvgIterations);
}
BENCHMARK(editor_playing_second)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sorto::bench
