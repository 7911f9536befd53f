#include <benchmark/benchmark.h>

#include <memory>

#include "editor/editor.hpp"
#include "editor/editor_state.hpp"
#include "fixtures.hpp"
#include "sorto/app/audio_side.hpp"

namespace sorto::bench {
namespace {

constexpr float WIDTH = 1100;
constexpr float HEIGHT = 850;
constexpr double FRAME_SECONDS = 0.033;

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

// A whole editor frame (frame procedure, panels and the toolkit's draw lists; no GL) on the crowded
// session while it plays, with the bottom panel on each of its tabs.
void editor_frame_playing(benchmark::State& state) {
  auto link = std::make_shared<SessionLink>();
  if (!link->commit(0, crowded_session()).ok()) {
    state.SkipWithError("the crowded session does not validate");
    return;
  }
  QuietHost host;
  editor::Editor editor(link, host, 1.0f);
  editor.state().bottom_tab = static_cast<editor::BottomTab>(state.range(0));
  double now = 0;
  editor.frame(WIDTH, HEIGHT, now);
  editor.push(editor::InputEvent::key_down(editor::Key::Space));
  editor.frame(WIDTH, HEIGHT, now += FRAME_SECONDS);
  editor.push(editor::InputEvent::key_up(editor::Key::Space));
  PlaybackEngine engine;
  if (!engine.prepare_player(48000).ok()) return;
  EventBatch batch;
  begin_block(*link, engine);
  const BlockSettings settings = block_settings(*link, std::nullopt);
  for (int i = 0; i < 512; ++i) engine.audio_step(settings.tempo, settings.midi_output, batch);
  end_block(*link, engine);
  if (!link->playing()) {
    state.SkipWithError(("not playing: " + editor.state().status).c_str());
    return;
  }
  for (auto _ : state) {
    const editor::FrameOutput output = editor.frame(WIDTH, HEIGHT, now += FRAME_SECONDS);
    benchmark::DoNotOptimize(output.draw_hash);
  }
}
BENCHMARK(editor_frame_playing)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sorto::bench
