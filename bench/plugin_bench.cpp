/*
 * Benchmarks the CLAP plug-in through its C entry points as a minimal host would call them.
 * PluginFixture creates and initialises the first plug-in the factory describes and destroys it at
 * the end. The process benchmarks activate it, commit a session through the instance's SessionLink
 * and repeat a ProcessCall; the state benchmark round-trips the state extension through
 * MemoryStreams. A failed setup skips the benchmark rather than timing a broken plug-in.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "clap_plugin.hpp"
#include "sorto/clap/entry.hpp"
#include "sorto/render.hpp"
#include "sorto/session_json.hpp"

namespace sorto::bench {
namespace {

constexpr double SAMPLE_RATE = 48000.0;
constexpr std::uint32_t BLOCK_SAMPLES = 512;

// The least a host offers: no extensions, and an event queue that only counts.
const void* no_extension(const clap::Host*, const char*) { return nullptr; }
void no_request(const clap::Host*) {}

// Accepts every event and only counts it in the size_t that the list's ctx points at.
bool count_event(const clap::OutputEvents* list, const clap::EventHeader*) {
  ++*static_cast<std::size_t*>(list->ctx);
  return true;
}

struct PluginFixture {
  PluginFixture() {
    const auto* factory =
        static_cast<const clap::PluginFactory*>(clap_entry.get_factory(clap::PLUGIN_FACTORY_ID));
    // Only descriptor 0 is used; the plug-in gets this fixture's host, which stays in place until
    // destroy runs.
    plugin = factory->create_plugin(factory, &host, factory->get_plugin_descriptor(factory, 0)->id);
    plugin->init(plugin);
  }
  ~PluginFixture() { plugin->destroy(plugin); }

  // Reaches the C++ instance behind the C plug-in pointer, for direct access to its SessionLink.
  PluginInstance& sorto() const { return ClapPlugin::from(plugin).instance(); }

  clap::Host host{clap::VERSION, nullptr,    "bench",    "",        "", "",
                  no_extension,  no_request, no_request, no_request};
  const clap::Plugin* plugin = nullptr;
};

// One stereo block of 32-bit output with a playing host transport, repeated.
struct ProcessCall {
  ProcessCall() {
    // The header size is the event's own size; the flags say the transport plays and carries a
    // tempo, DEFAULT_TEMPO.
    transport.header = {sizeof transport, 0, clap::CORE_EVENT_SPACE_ID, clap::EVENT_TRANSPORT, 0};
    transport.flags = clap::TRANSPORT_IS_PLAYING | clap::TRANSPORT_HAS_TEMPO;
    transport.tempo = DEFAULT_TEMPO;
    process.frames_count = BLOCK_SAMPLES;
    process.transport = &transport;
    process.audio_outputs = &output;
    process.audio_outputs_count = 1;
    process.out_events = &out;
  }
  // Copies are forbidden because channels, output, out and process point into this object's own
  // members; a copy would still point into the original.
  ProcessCall(const ProcessCall&) = delete;
  ProcessCall& operator=(const ProcessCall&) = delete;

  void run(benchmark::State& state, const clap::Plugin* plugin) {
    for (auto _ : state) {
      plugin->process(plugin, &process);
      // steady_time advances one block per call, as a host's running sample counter would.
      process.steady_time += BLOCK_SAMPLES;
      benchmark::DoNotOptimize(left.data());
    }
    // Seconds of audio per second of processing.
    state.counters["realtime_factor"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * BLOCK_SAMPLES / SAMPLE_RATE, benchmark::Counter::kIsRate);
    // events accumulates over all iterations, so averaging per iteration gives events per block.
    state.counters["events_per_block"] =
        benchmark::Counter(static_cast<double>(events), benchmark::Counter::kAvgIterations);
  }

  std::vector<float> left = std::vector<float>(BLOCK_SAMPLES);
  std::vector<float> right = std::vector<float>(BLOCK_SAMPLES);
  float* channels[2] = {left.data(), right.data()};
  clap::AudioBuffer output{channels, nullptr, 2, 0, 0};
  std::size_t events = 0;
  const clap::OutputEvents out{&events, count_event};
  clap::EventTransport transport{};
  clap::Process process{};
};

// The process call while the demo storyboard plays, looping, in one audition mode.
void process_demo(benchmark::State& state, Audition audition) {
  PluginFixture fixture;
  const clap::Plugin* plugin = fixture.plugin;
  SessionLink& link = *fixture.sorto().link();
  Current session = demo_session();
  session.audition = audition;
  session.looping = true;
  const auto story = render_storyboard(session);
  // Activation allows blocks of 1 to 512 frames; the storyboard must render, the session commit
  // and the audition start before any timing.
  if (!plugin->activate(plugin, SAMPLE_RATE, 1, BLOCK_SAMPLES) || !story ||
      !link.store.commit(0, session).ok() || !link.start_audition(*story).ok()) {
    state.SkipWithError("setup failed");
    return;
  }
  ProcessCall call;
  call.run(state, plugin);
  // Checked after timing: looping must keep the storyboard playing through every iteration.
  if (!link.playback.playing()) state.SkipWithError("the storyboard stopped playing");
  plugin->deactivate(plugin);
}

// The process call with nothing auditioned: what the plug-in costs a host that plays other tracks.
void process_stopped(benchmark::State& state) {
  PluginFixture fixture;
  const clap::Plugin* plugin = fixture.plugin;
  if (!plugin->activate(plugin, SAMPLE_RATE, 1, BLOCK_SAMPLES) ||
      !fixture.sorto().link()->store.commit(0, demo_session()).ok()) {
    state.SkipWithError("setup failed");
    return;
  }
  ProcessCall call;
  call.run(state, plugin);
  // Nothing was auditioned, so playback running here means the process calls with a playing
  // transport started it.
  if (fixture.sorto().link()->playback.playing()) state.SkipWithError("the plug-in started playing");
  plugin->deactivate(plugin);
}

struct MemoryStreams {
  static std::int64_t write(const clap::OStream* stream, const void* buffer, std::uint64_t size) {
    static_cast<std::string*>(stream->ctx)->append(static_cast<const char*>(buffer), size);
    return static_cast<std::int64_t>(size);
  }
  static std::int64_t read(const clap::IStream* stream, void* buffer, std::uint64_t size) {
    auto& self = *static_cast<MemoryStreams*>(stream->ctx);
    // Clamps to the bytes left, so a read at the end returns 0.
    const std::size_t count = std::min<std::size_t>(size, self.bytes.size() - self.position);
    std::memcpy(buffer, self.bytes.data() + self.position, count);
    self.position += count;
    return static_cast<std::int64_t>(count);
  }
  std::string bytes;
  std::size_t position = 0;
};

// What a host does when it saves a project and opens it again: the whole state through the
// state extension, holding the demo session.
void state_save_load_demo(benchmark::State& state) {
  PluginFixture fixture;
  if (!fixture.sorto().link()->store.commit(0, demo_session()).ok()) {
    state.SkipWithError("setup failed");
    return;
  }
  const auto* extension =
      static_cast<const clap::PluginState*>(fixture.plugin->get_extension(fixture.plugin, clap::EXT_STATE));
  std::size_t bytes = 0;
  for (auto _ : state) {
    // A fresh buffer each iteration, so load reads exactly the bytes this iteration's save wrote.
    MemoryStreams memory;
    // The output's ctx is only the string, the input's the whole struct so that read can move
    // position.
    const clap::OStream out{&memory.bytes, MemoryStreams::write};
    const clap::IStream in{&memory, MemoryStreams::read};
    const bool saved = extension->save(fixture.plugin, &out);
    const bool loaded = extension->load(fixture.plugin, &in);
    if (!saved || !loaded) {
      state.SkipWithError("state did not round-trip");
      break;
    }
    // The size of the last saved state, reported once after the loop.
    bytes = memory.bytes.size();
  }
  state.counters["state_bytes"] = static_cast<double>(bytes);
}

BENCHMARK_CAPTURE(process_demo, InternalVoices, Audition::Internal)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(process_demo, MidiOutput, Audition::Midi)->Unit(benchmark::kMicrosecond);
BENCHMARK(process_stopped)->Unit(benchmark::kMicrosecond);
BENCHMARK(state_save_load_demo)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sorto::bench
