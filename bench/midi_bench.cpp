#include <benchmark/benchmark.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "sorto/midi/reader.hpp"
#include "sorto/performance.hpp"

namespace sorto::bench {
namespace {

void append_u32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

void append_events(std::string& out, std::initializer_list<int> values) {
  for (const int value : values) out += static_cast<char>(value);
}

// One track chunk of at most `chunk_bytes` bytes: the most notes a chunk may hold, each followed
// by channel-pressure events, the cheapest event there is (two bytes under running status),
// then more of them until the chunk is full.
std::string dense_track(int index, std::size_t chunk_bytes) {
  constexpr int FILLERS_PER_NOTE = 3;
  std::string body;
  const std::string name = "Track " + std::to_string(index);
  append_events(body, {0x00, 0xFF, 0x03, static_cast<int>(name.size())});
  body += name;
  for (std::size_t note = 0; note < MAX_MIDI_TRACK_NOTES; ++note) {
    const int key = 36 + static_cast<int>(note % 48);
    append_events(body, {0x00, 0x90, key, 100, 0x81, 0x70, key, 0});  // 240 ticks, off as velocity 0
    append_events(body, {0x00, 0xD0, 0x40});
    for (int filler = 1; filler < FILLERS_PER_NOTE; ++filler) append_events(body, {0x00, 0x40 + filler});
  }
  const std::size_t body_bytes = chunk_bytes - 8;
  while (body.size() + 2 + 4 <= body_bytes) append_events(body, {0x00, 0x41});
  append_events(body, {0x00, 0xFF, 0x2F, 0x00});

  std::string chunk = "MTrk";
  append_u32(chunk, static_cast<std::uint32_t>(body.size()));
  return chunk + body;
}

// 128 chunks filling the 4 MiB limit as closely as even chunks allow.
std::string largest_midi_file() {
  std::string file = "MThd";
  append_u32(file, 6);
  append_events(file, {0x00, 0x01, 0x00, MAX_MIDI_TRACKS, 0x03, 0xC0});  // format 1, 960 per quarter
  const std::size_t chunk_bytes = (MAX_MIDI_FILE_BYTES - file.size()) / MAX_MIDI_TRACKS;
  for (int track = 1; track <= MAX_MIDI_TRACKS; ++track) file += dense_track(track, chunk_bytes);
  return file;
}

void parse_largest_midi_file(benchmark::State& state) {
  const std::string file = largest_midi_file();
  const auto parsed = parse_midi_file(file);
  if (!parsed) {
    state.SkipWithError(parsed.error().c_str());
    return;
  }
  for (auto _ : state) {
    auto result = parse_midi_file(file);
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
  state.counters["file_bytes"] = static_cast<double>(file.size());
  std::size_t notes = 0;
  for (const MidiTrack& track : parsed->tracks) notes += track.notes.size();
  state.counters["notes"] = static_cast<double>(notes);
}

// 2048 notes over 15 bars of 4/4, both roles with an enabled curve: as many events as a clip
// holds room for (4096 note events and 481 curve samples per role).
Phrase dense_timeline() {
  Phrase timeline;
  for (Tick i = 0; i < MAX_BLOCK_NOTES; ++i) {
    timeline.notes.push_back(Note{i * 28, 28, static_cast<std::uint8_t>(48 + i % 36), 96});
  }
  timeline.length = 15 * 3840;
  return timeline;
}

PerformanceSettings two_curved_roles() {
  PerformanceSettings settings = default_performance();
  settings.mode = RoleMode::Alternating;
  for (VoiceProfile& voice : settings.voices) {
    voice.controller.enabled = true;
    voice.attack_ms = 20;
    voice.release_ms = 10;
    curve_shape(voice.controller, CurveShape::Arch);
  }
  return settings;
}

void compile_dense_timeline(benchmark::State& state, bool compensate) {
  const Phrase timeline = dense_timeline();
  const PerformanceSettings settings = two_curved_roles();
  const auto clip = std::make_unique<PerformanceClip>();
  const auto first = compile_performance(timeline, settings, DEFAULT_TEMPO, compensate, Meter{4, 4});
  if (!first) {
    state.SkipWithError(first.error().c_str());
    return;
  }
  if (const Status built = build_clip(*first, *clip); !built) {
    state.SkipWithError(built.error().c_str());
    return;
  }
  for (auto _ : state) {
    auto compiled = compile_performance(timeline, settings, DEFAULT_TEMPO, compensate, Meter{4, 4});
    const Status built = build_clip(*compiled, *clip);
    benchmark::DoNotOptimize(built);
    benchmark::DoNotOptimize(clip->count);
  }
  state.counters["events"] = static_cast<double>(first->events.size());
}

BENCHMARK(parse_largest_midi_file)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(compile_dense_timeline, plain, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(compile_dense_timeline, compensated, true)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sorto::bench
