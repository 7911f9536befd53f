#include <benchmark/benchmark.h>

#include <memory>

#include "editor/editor.hpp"
#include "editor/editor_state.hpp"
#include "sorto/app/audio_side.hpp"

namespace sorto::bench {
namespace {

class QuietHost : public editor::EditorHost {
 public:
  void announce_session_change() override {}
};

// The demo motif told by 32 one-bar blocks of every role: the longest storyboard the editor draws.
Current full_storyboard() {
  Current session = demo_session();
  session.blocks.clear();
  const std::uint64_t motif = session.motifs.front().id;
  for (std::size_t i = 0; i < MAX_BLOCKS; ++i) {
    (void)add_block(session, i, motif, static_cast<Role>(i % 5), 1);
  }
  refresh_blocks(session);
  return session;
}

// A whole editor frame (frame procedure, panels and the toolkit's draw lists; no GL) on a
// storyboard of 32 blocks over 32 bars while it plays.
void editor_frame_playing(benchmark::State& state) {
  auto link = std::make_shared<SessionLink>();
  if (!link->commit(0, full_storyboard()).ok()) {
    state.SkipWithError("setup failed");
    return;
  }
  QuietHost host;
  editor::Editor editor(link, host, 1.0f);
  double now = 0;
  editor.frame(1100, 850, now);
  editor.push(editor::InputEvent::key_down(editor::Key::Space));
  editor.frame(1100, 850, now += 0.033);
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
    const editor::FrameOutput output = editor.frame(1100, 850, now += 0.033);
    benchmark::DoNotOptimize(output.draw_hash);
  }
}
BENCHMARK(editor_frame_playing)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sorto::bench
