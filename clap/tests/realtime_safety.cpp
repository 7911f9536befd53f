// Proves that the plug-in's process and reset calls never allocate, free or lock, counted by the
// interposed allocation and lock functions of app/tests/support/realtime_counters.cpp.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "clap_plugin.hpp"
#include "editor_driver.hpp"
#include "realtime_counters.hpp"
#include "sorto/clap/entry.hpp"
#include "sorto/render.hpp"
#include "test_host.hpp"

namespace sorto {
namespace {

struct HostCase {
  const char* name;
  std::uint32_t note_dialects;  // the host's answer to the note-ports query
  bool midi_notes;              // whether the notes must go out as MIDI messages
};

class PluginRealtimeSafety : public ::testing::TestWithParam<HostCase> {};

struct NotesSent {
  std::size_t note_events = 0;
  std::size_t midi_note_ons = 0;
};

void count_notes(const std::vector<testing::RecordedEvent>& events, NotesSent& sent) {
  for (const testing::RecordedEvent& event : events) {
    if (event.type == clap::EVENT_NOTE_ON || event.type == clap::EVENT_NOTE_OFF) ++sent.note_events;
    if (event.type == clap::EVENT_MIDI && (event.midi[0] & 0xF0) == 0x90) ++sent.midi_note_ons;
  }
}

// The editor publishes, switches, stops, commits and announces while the host's audio thread
// calls process with changing block sizes and transports, and now and then reset; the notes go
// out as note events or, for a host that takes only MIDI, as MIDI messages.
TEST_P(PluginRealtimeSafety, ProcessAndResetNeverAllocateFreeOrLock) {
  // Blocks while stopped cost next to nothing, so the run goes on until enough of them played.
  constexpr int BLOCKS = 3000;
  constexpr long PLAYING_BLOCKS = 300;
  // The host's timeline moves on by this much each block, so recordings wait for its bar lines.
  constexpr double BEATS_PER_BLOCK = 0.3;
  // However busy the machine, the main thread, where the editor runs, gets this long to start playback.
  constexpr std::chrono::seconds LONGEST_RUN{60};
  testing::TestHost host;
  host.note_dialects = GetParam().note_dialects;
  testing::Instance instance(clap_entry, host);
  ASSERT_NE(instance.plugin, nullptr);
  const clap::Plugin* plugin = instance.plugin;
  PluginInstance& sorto = ClapPlugin::from(plugin).instance();
  SessionLink& link = *sorto.link();
  ASSERT_TRUE(instance.activate(48000.0));

  const std::optional<Phrase> story = realtime::commit_quick_demo(link, Audition::Midi);
  ASSERT_TRUE(story);

  testing::Blocks blocks(1024);
  // Notes arriving on the note input all the while, which the plug-in records while the editor
  // has a recording armed and otherwise drops.
  clap::EventNote incoming_note{};
  incoming_note.header = {sizeof(clap::EventNote), 0, clap::CORE_EVENT_SPACE_ID, clap::EVENT_NOTE_ON, 0};
  incoming_note.note_id = -1;
  incoming_note.key = 64;
  incoming_note.velocity = 0.5;
  clap::EventMidi incoming_midi{};
  incoming_midi.header = {sizeof(clap::EventMidi), 200, clap::CORE_EVENT_SPACE_ID, clap::EVENT_MIDI, 0};
  incoming_midi.data[0] = 0x80;
  incoming_midi.data[1] = 64;
  blocks.inputs.add(&incoming_note.header);
  blocks.inputs.add(&incoming_midi.header);
  const auto* params = instance.extension<clap::PluginParams>(clap::EXT_PARAMS);
  int block = 0;
  long playing_blocks = 0;
  long recording_blocks = 0;
  std::size_t events_sent = 0;
  NotesSent notes;

  const auto deadline = std::chrono::steady_clock::now() + LONGEST_RUN;
  const auto run_block = [&](int index) {
    block = index;
    // For reset, called outside of process.
    if (block == 0) testing::TestHost::audio_thread.store(std::this_thread::get_id());
    const std::uint32_t frames = block % 7 == 0 ? 0 : (block % 3 == 0 ? 333 : 512);
    const bool playing = block % 500 < 450;
    const std::optional<double> tempo = block % 2 == 0 ? std::optional<double>(250.0) : std::nullopt;
    (void)blocks.run(plugin, frames,
                     block % 50 == 49
                         ? std::nullopt
                         : std::optional(testing::Transport{playing, tempo, block * BEATS_PER_BLOCK}));
    events_sent += blocks.events.events.size();
    count_notes(blocks.events.events, notes);
    if (block % 900 == 899) plugin->reset(plugin);
    if (block % 300 == 150) params->flush(plugin, blocks.inputs.input(), blocks.events.output());
    if (link.capture.state() == CaptureState::Recording) ++recording_blocks;
    if (link.playback.playing()) {
      ++playing_blocks;
    } else if (block >= BLOCKS) {
      // Stopped blocks cost next to nothing: give a busy machine's main thread time to start
      // playback again rather than spinning through the run.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ++block;
    return (block < BLOCKS || playing_blocks < PLAYING_BLOCKS) && std::chrono::steady_clock::now() < deadline;
  };
  const realtime::Counts counts =
      realtime::run_with_editor(link, *story, run_block, [&] { sorto.announce_session_change(); });
  EXPECT_EQ(counts.allocations, 0);
  EXPECT_EQ(counts.frees, 0);
  EXPECT_EQ(counts.locks, 0);
  EXPECT_GE(playing_blocks, PLAYING_BLOCKS);
  EXPECT_GT(recording_blocks, 0);
  if (GetParam().midi_notes) {
    EXPECT_EQ(notes.note_events, 0u);
    EXPECT_GT(notes.midi_note_ons, 0u);
  } else {
    EXPECT_GT(notes.note_events, 0u);
    EXPECT_EQ(notes.midi_note_ons, 0u);
  }
  std::printf(
      "audio thread: %ld allocations, %ld frees, %ld lock calls; %ld of %d blocks playing, %zu events, %zu "
      "note events, %zu MIDI note-ons\n",
      counts.allocations, counts.frees, counts.locks, playing_blocks, block, events_sent, notes.note_events,
      notes.midi_note_ons);
}

INSTANTIATE_TEST_SUITE_P(NoteDialects, PluginRealtimeSafety,
                         ::testing::Values(HostCase{"NoteEvents",
                                                    clap::NOTE_DIALECT_CLAP | clap::NOTE_DIALECT_MIDI, false},
                                           HostCase{"MidiOnly", clap::NOTE_DIALECT_MIDI, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorto
