#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>

#include "sorto/app/audio_side.hpp"
#include "sorto/app/session_link.hpp"

namespace sorto::bench {
namespace {

constexpr double SAMPLE_RATE = 48000.0;
constexpr std::uint32_t BLOCK_SAMPLES = 512;

// The longest timeline of the most notes: 2048 notes back to back over 32 bars of 12/8.
Phrase full_timeline(Tick step) {
  Phrase timeline;
  timeline.length = MAX_PHRASE_TICKS;
  for (Tick start = 0; start + step <= timeline.length && timeline.notes.size() < MAX_BLOCK_NOTES;
       start += step) {
    Note note;
    note.start = start;
    note.duration = step;
    note.pitch = static_cast<std::uint8_t>(48 + start / step % 24);
    note.velocity = 100;
    timeline.notes.push_back(note);
  }
  return timeline;
}

// Alternating roles with doubled gates keep both internal voices sounding all the time, and
// both controller curves add their events on top.
Current dense_sound_roles(Audition audition) {
  Current session = default_session();
  session.settings.meter = {12, 8};
  session.audition = audition;
  session.performance.mode = RoleMode::Alternating;
  for (VoiceProfile& voice : session.performance.voices) {
    voice.gate = 200;
    voice.controller.enabled = true;
    curve_shape(voice.controller, CurveShape::Arch);
  }
  return session;
}

// One audio block as the process step runs it: begin_block, the block's frames, end_block.
void audio_block(benchmark::State& state, Audition audition) {
  SessionLink link;
  const auto engine = std::make_unique<PlaybackEngine>();
  if (!engine->prepare_player(SAMPLE_RATE).ok() || !link.store.commit(0, dense_sound_roles(audition)).ok()) {
    state.SkipWithError("setup failed");
    return;
  }
  if (const Status started = link.start_audition(full_timeline(240)); !started) {
    state.SkipWithError(started.error().c_str());
    return;
  }
  EventBatch batch;
  std::array<float, BLOCK_SAMPLES> samples{};
  std::size_t events = 0;
  for (auto _ : state) {
    begin_block(link.playback, *engine);
    const BlockSettings settings = block_settings(link.playback, std::nullopt);
    // Nobody hears the voices while the notes go out as MIDI.
    render_frames(*engine, settings, batch, settings.midi_output ? nullptr : samples.data(), BLOCK_SAMPLES,
                  [&](std::uint32_t, const EventBatch& sent) { events += sent.count; });
    end_block(link.playback, *engine);
    benchmark::DoNotOptimize(samples.data());
  }
  if (!engine->playing()) state.SkipWithError("the clip stopped playing");
  // Seconds of audio per second of processing.
  state.counters["realtime_factor"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * BLOCK_SAMPLES / SAMPLE_RATE, benchmark::Counter::kIsRate);
  state.counters["midi_events_per_block"] =
      benchmark::Counter(static_cast<double>(events), benchmark::Counter::kAvgIterations);
}

BENCHMARK_CAPTURE(audio_block, InternalVoices, Audition::Internal)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(audio_block, MidiOutput, Audition::Midi)->Unit(benchmark::kMicrosecond);

// The editor's Play: compile, build the clip and publish it.
void start_audition_full_timeline(benchmark::State& state) {
  SessionLink link;
  const Phrase timeline = full_timeline(MAX_PHRASE_TICKS / MAX_BLOCK_NOTES);
  for (auto _ : state) {
    const Status started = link.start_audition(timeline);
    if (!started) {
      state.SkipWithError(started.error().c_str());
      break;
    }
  }
  state.counters["notes"] = static_cast<double>(timeline.notes.size());
}

BENCHMARK(start_audition_full_timeline)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sorto::bench
