// The plug-in driven through its CLAP record inside this process, with the session link at hand
// so the tests can publish auditions the way the editor does.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "clap_plugin.hpp"
#include "sorto/clap/entry.hpp"
#include "sorto/plugin/state_envelope.hpp"
#include "sorto/session_json.hpp"
#include "sorto/story.hpp"
#include "sorto/testing/support.hpp"
#include "state_load_check.hpp"
#include "test_host.hpp"

#ifndef _WIN32
#include "fake_dialog_program.hpp"
#endif

namespace sorto {
namespace {

using testing::Blocks;
using testing::RecordedEvent;
using testing::TestHost;
using testing::Transport;

constexpr double RATE = 48000.0;

Phrase one_note(std::uint8_t pitch, Tick duration = 3840) {
  Phrase phrase;
  phrase.length = 3840;
  phrase.notes.push_back(Note{0, duration, pitch, 100});
  return phrase;
}

// Sixteenth notes over one bar: a note-off and a note-on at every step.
Phrase sixteenths() {
  Phrase phrase;
  phrase.length = 3840;
  for (Tick i = 0; i < 16; ++i)
    phrase.notes.push_back(Note{i * 240, 240, static_cast<std::uint8_t>(60 + i), 90});
  return phrase;
}

// Controller 74 rising from 10 to 120 through the role's notes, resting at 64.
void sweep_controller_74(VoiceProfile& voice) {
  ControllerCurve& curve = voice.controller;
  curve.enabled = true;
  curve.cc = 74;
  curve.rest = 64;
  curve.points = {CurvePoint{0, 10}, CurvePoint{1000, 120}};
}

class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override { create(); }

  void create() {
    instance_ = std::make_unique<testing::Instance>(clap_entry, host_);
    ASSERT_NE(instance_->plugin, nullptr);
  }

  const clap::Plugin* clap_plugin() const { return instance_->plugin; }
  PluginInstance& plugin() { return ClapPlugin::from(instance_->plugin).instance(); }
  SessionLink& link() { return *plugin().link(); }

  // Commits the session with `change` applied, as an editor frame does.
  template <class Change>
  void edit(Change change) {
    SessionSnapshot snapshot = link().store.snapshot();
    change(snapshot.session);
    ASSERT_TRUE(link().store.commit(snapshot.revision, snapshot.session).ok());
  }

  void audition(Audition mode, const Phrase& timeline) {
    edit([mode](Current& session) { session.audition = mode; });
    const Status started = link().start_audition(timeline);
    ASSERT_TRUE(started.ok()) << started.error();
  }

  std::int32_t run(std::uint32_t frames, std::optional<Transport> transport = std::nullopt) {
    return blocks_.run(clap_plugin(), frames, transport);
  }

  const std::vector<RecordedEvent>& events() const { return blocks_.events.events; }

  // An edit of `before` (now committed) replaces whatever session text saving has kept.
  void expect_edit_saved(Current before) {
    edit([](Current& session) { session.tempo = 120.0; });
    const auto saved = read_state_envelope(instance_->save().value());
    ASSERT_TRUE(saved);
    before.tempo = 120.0;
    EXPECT_EQ(saved->fields.at(std::string(SESSION_FIELD)), write_session_document(before));
  }

  TestHost host_;
  std::unique_ptr<testing::Instance> instance_;
  Blocks blocks_;
};

TEST_F(PluginTest, InternalAuditionIsHeardOnBothChannelsWithoutNotes) {
  ASSERT_TRUE(instance_->activate(RATE));
  audition(Audition::Internal, one_note(69));
  float loudest = 0;
  for (int block = 0; block < 8; ++block) {
    ASSERT_EQ(run(512), clap::PROCESS_CONTINUE);
    for (std::size_t i = 0; i < 512; ++i) {
      ASSERT_EQ(blocks_.left[i], blocks_.right[i]);
      loudest = std::max(loudest, std::fabs(blocks_.left[i]));
    }
    EXPECT_TRUE(testing::of_type(events(), clap::EVENT_NOTE_ON).empty());
  }
  EXPECT_GT(loudest, 0.01f);
  EXPECT_TRUE(link().playback.playing());
}

// A host may hand over 64-bit buffers, several ports or a missing channel: every channel there is
// gets the same signal, in its own format.
TEST_F(PluginTest, EveryOutputChannelGetsTheSignalInItsFormat) {
  ASSERT_TRUE(instance_->activate(RATE));
  audition(Audition::Internal, one_note(69));
  constexpr std::uint32_t FRAMES = 512;
  std::vector<float> mono(FRAMES);
  std::vector<double> left(FRAMES);
  std::vector<double> right(FRAMES);
  float* channels32[] = {nullptr, mono.data()};
  double* channels64[] = {left.data(), right.data()};
  clap::AudioBuffer outputs[2]{};
  outputs[0].data32 = channels32;
  outputs[0].channel_count = 2;
  outputs[1].data64 = channels64;
  outputs[1].channel_count = 2;
  clap::Process process{};
  process.frames_count = FRAMES;
  process.audio_outputs = outputs;
  process.audio_outputs_count = 2;
  process.in_events = blocks_.inputs.input();
  process.out_events = blocks_.events.output();

  float loudest = 0;
  for (int block = 0; block < 8; ++block) {
    std::fill(mono.begin(), mono.end(), 9.0f);
    std::fill(left.begin(), left.end(), 9.0);
    std::fill(right.begin(), right.end(), 9.0);
    TestHost::audio_thread.store(std::this_thread::get_id());
    ASSERT_EQ(clap_plugin()->process(clap_plugin(), &process), clap::PROCESS_CONTINUE);
    TestHost::audio_thread.store(std::thread::id());
    for (std::size_t i = 0; i < FRAMES; ++i) {
      ASSERT_EQ(left[i], static_cast<double>(mono[i])) << i;
      ASSERT_EQ(right[i], left[i]) << i;
      loudest = std::max(loudest, std::fabs(mono[i]));
    }
  }
  EXPECT_GT(loudest, 0.01f);
}

TEST_F(PluginTest, MidiAuditionSendsNoteEventsAndControllerChangesInSilence) {
  ASSERT_TRUE(instance_->activate(RATE));
  edit([](Current& session) { sweep_controller_74(session.performance.voices[0]); });
  audition(Audition::Midi, sixteenths());

  std::vector<RecordedEvent> sent;
  for (int block = 0; block < 200; ++block) {  // 2.1 s: more than a bar at 140 BPM
    ASSERT_EQ(run(512), clap::PROCESS_CONTINUE);
    for (std::size_t i = 0; i < 512; ++i) ASSERT_EQ(blocks_.left[i], 0.0f);
    EXPECT_TRUE(testing::in_time_order(events()));
    sent.insert(sent.end(), events().begin(), events().end());
  }
  const auto ons = testing::of_type(sent, clap::EVENT_NOTE_ON);
  ASSERT_GE(ons.size(), 16u);
  for (std::size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(ons[i].size, sizeof(clap::EventNote));
    EXPECT_EQ(ons[i].note_id, -1);
    EXPECT_EQ(ons[i].port_index, 0);
    EXPECT_EQ(ons[i].channel, 0);
    EXPECT_EQ(ons[i].key, 60 + static_cast<int>(i));
    EXPECT_EQ(ons[i].velocity, static_cast<double>(90.0f / 127.0f));
  }
  const auto offs = testing::of_type(sent, clap::EVENT_NOTE_OFF);
  ASSERT_FALSE(offs.empty());
  EXPECT_EQ(offs[0].key, 60);
  EXPECT_EQ(offs[0].velocity, 0.0);
  const auto controls = testing::of_type(sent, clap::EVENT_MIDI);
  ASSERT_FALSE(controls.empty());
  for (const RecordedEvent& control : controls) {
    EXPECT_EQ(control.port_index, 0);
    EXPECT_EQ(control.midi[0], 0xB0);
    EXPECT_EQ(control.midi[1], 74);
    EXPECT_LE(control.midi[2], 127);
  }
}

// Hosts slice blocks at automation points: any slicing must send the same events at the same
// absolute sample positions.
TEST_F(PluginTest, BlockSlicingDoesNotMoveEvents) {
  const auto absolute_events = [this](const std::vector<std::uint32_t>& sizes) {
    std::vector<std::pair<std::uint64_t, std::int16_t>> out;
    std::uint64_t start = 0;
    for (const std::uint32_t frames : sizes) {
      EXPECT_EQ(run(frames), clap::PROCESS_CONTINUE);
      EXPECT_TRUE(testing::in_time_order(events()));
      for (const RecordedEvent& event : events()) {
        EXPECT_LT(event.time, frames);
        if (event.type == clap::EVENT_NOTE_ON) out.emplace_back(start + event.time, event.key);
      }
      start += frames;
    }
    return out;
  };
  std::vector<std::uint32_t> even(200, 512);
  std::vector<std::uint32_t> odd;
  for (std::uint32_t total = 0; total < 200 * 512;) {
    for (const std::uint32_t frames : {1u, 0u, 7u, 333u, 4095u, 64u}) {
      const std::uint32_t take = std::min(frames, 200 * 512 - total);
      odd.push_back(take);
      total += take;
    }
  }

  ASSERT_TRUE(instance_->activate(RATE));
  audition(Audition::Midi, sixteenths());
  const auto reference = absolute_events(even);
  ASSERT_GE(reference.size(), 16u);

  create();
  ASSERT_TRUE(instance_->activate(RATE));
  audition(Audition::Midi, sixteenths());
  EXPECT_EQ(absolute_events(odd), reference);
}

// The voices' samples do not depend on how the host slices the blocks or on the output format:
// 512-frame blocks of 32-bit output against odd slices of 64-bit output, the longest past the
// stretch the plug-in renders 64-bit output in.
TEST_F(PluginTest, BlockSlicingAndFormatDoNotChangeTheSamples) {
  const auto prepare = [this] {
    ASSERT_TRUE(instance_->activate(RATE));
    edit([](Current& session) { sweep_controller_74(session.performance.voices[0]); });
    audition(Audition::Internal, sixteenths());
  };
  constexpr std::uint32_t TOTAL = 120 * 512;
  prepare();
  std::vector<float> reference;
  while (reference.size() < TOTAL) {
    ASSERT_EQ(run(512), clap::PROCESS_CONTINUE);
    reference.insert(reference.end(), blocks_.left.begin(), blocks_.left.begin() + 512);
  }

  create();
  prepare();
  std::vector<double> wide(TOTAL);
  double* channel = nullptr;
  clap::AudioBuffer output{};
  output.data64 = &channel;
  output.channel_count = 1;
  clap::Process process{};
  process.audio_outputs = &output;
  process.audio_outputs_count = 1;
  process.in_events = blocks_.inputs.input();
  process.out_events = blocks_.events.output();
  for (std::uint32_t done = 0; done < TOTAL;) {
    for (const std::uint32_t frames : {1u, 7u, 333u, 4095u, 64u, 1u}) {
      process.frames_count = std::min(frames, TOTAL - done);
      channel = wide.data() + done;
      TestHost::audio_thread.store(std::this_thread::get_id());
      ASSERT_EQ(clap_plugin()->process(clap_plugin(), &process), clap::PROCESS_CONTINUE);
      TestHost::audio_thread.store(std::thread::id());
      done += process.frames_count;
    }
  }
  float loudest = 0;
  for (std::uint32_t i = 0; i < TOTAL; ++i) {
    ASSERT_EQ(std::bit_cast<std::uint64_t>(wide[i]),
              std::bit_cast<std::uint64_t>(static_cast<double>(reference[i])))
        << i;
    loudest = std::max(loudest, std::fabs(reference[i]));
  }
  EXPECT_GT(loudest, 0.01f);
}

struct StopCase {
  const char* name;
  bool by_reset;
};

class StopMidNote : public PluginTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopMidNote, SendsExactlyOneNoteOff) {
  ASSERT_TRUE(instance_->activate(RATE));
  audition(Audition::Midi, one_note(64));
  ASSERT_EQ(run(256, Transport{true, 120.0}), clap::PROCESS_CONTINUE);
  ASSERT_EQ(testing::of_type(events(), clap::EVENT_NOTE_ON).size(), 1u);
  ASSERT_EQ(run(256, Transport{true, 120.0}), clap::PROCESS_CONTINUE);
  EXPECT_TRUE(link().playback.playing());

  if (GetParam().by_reset) Blocks::reset(clap_plugin());
  std::vector<RecordedEvent> after;
  for (int block = 0; block < 4; ++block) {
    run(256, Transport{false, 120.0});
    after.insert(after.end(), events().begin(), events().end());
    if (block == 0) {
      EXPECT_FALSE(link().playback.playing());
    }
  }
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].type, clap::EVENT_NOTE_OFF);
  EXPECT_EQ(after[0].key, 64);
  EXPECT_EQ(after[0].time, 0u);
  EXPECT_FALSE(link().playback.switch_pending());
}

// The internal voice heard at the stop fades out through the process calls instead of dropping to
// zero in one sample.
TEST_P(StopMidNote, FadesTheInternalVoiceOut) {
  constexpr std::uint32_t BEFORE = 704;  // about a quarter period of the lowest C: near its loudest
  ASSERT_TRUE(instance_->activate(RATE));
  audition(Audition::Internal, one_note(12));
  ASSERT_EQ(run(BEFORE, Transport{true, 120.0}), clap::PROCESS_CONTINUE);
  std::vector<float> heard(blocks_.left.begin(), blocks_.left.begin() + BEFORE);

  // Short blocks: the fade outlasts the block that stops, into blocks with nothing else to do.
  if (GetParam().by_reset) Blocks::reset(clap_plugin());
  for (int block = 0; block < 16; ++block) {
    run(64, Transport{false, 120.0});
    heard.insert(heard.end(), blocks_.left.begin(), blocks_.left.begin() + 64);
  }
  testing::expect_faded_cut(heard, BEFORE, RATE, 16.35, 500);
}

INSTANTIATE_TEST_SUITE_P(HostTransportAndReset, StopMidNote,
                         ::testing::Values(StopCase{"HostTransportStops", false}, StopCase{"Reset", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// One event as text, every field a host reads for its type, so streams compare readably.
std::string describe(const RecordedEvent& event) {
  std::string text = "type " + std::to_string(event.type) + " at " + std::to_string(event.time) + " size " +
                     std::to_string(event.size) + " port " + std::to_string(event.port_index);
  if (event.type == clap::EVENT_MIDI) {
    for (const std::uint8_t byte : event.midi) text += " " + std::to_string(byte);
  } else {
    text += " id " + std::to_string(event.note_id) + " channel " + std::to_string(event.channel) + " key " +
            std::to_string(event.key) + " velocity " + std::to_string(event.velocity);
  }
  return text;
}

std::vector<std::string> describe(const std::vector<RecordedEvent>& events) {
  std::vector<std::string> texts;
  for (const RecordedEvent& event : events) texts.push_back(describe(event));
  return texts;
}

// The stream a MIDI-only host must get: every note event as its MIDI 1.0 message, written out
// here from the note event's own fields, everything else as it was.
std::vector<RecordedEvent> as_midi_notes(std::vector<RecordedEvent> events) {
  for (RecordedEvent& event : events) {
    if (event.type != clap::EVENT_NOTE_ON && event.type != clap::EVENT_NOTE_OFF) continue;
    RecordedEvent midi;
    midi.type = clap::EVENT_MIDI;
    midi.time = event.time;
    midi.size = sizeof(clap::EventMidi);
    midi.port_index = event.port_index;
    midi.midi[0] =
        static_cast<std::uint8_t>((event.type == clap::EVENT_NOTE_ON ? 0x90 : 0x80) | event.channel);
    midi.midi[1] = static_cast<std::uint8_t>(event.key);
    midi.midi[2] = static_cast<std::uint8_t>(std::lround(event.velocity * 127.0));
    event = midi;
  }
  return events;
}

class NoteDialects : public PluginTest {
 protected:
  // The whole output of a bar of sixteenths on channel 6 with a controller curve, stopped by the
  // host transport in the middle of a note, from an instance made for a host that answers the
  // note-ports query with `dialects` (none: no extension).
  std::vector<RecordedEvent> stream(std::optional<std::uint32_t> dialects) {
    host_.note_dialects = dialects;
    create();
    EXPECT_TRUE(instance_->activate(RATE));
    edit([](Current& session) {
      session.performance.voices[0].channel = 5;
      sweep_controller_74(session.performance.voices[0]);
    });
    audition(Audition::Midi, sixteenths());
    std::vector<RecordedEvent> sent;
    // A bar at 140 BPM is 161 blocks and its last note starts in block 151: the stop cuts it.
    for (int block = 0; block < 160; ++block) {
      EXPECT_EQ(run(512, Transport{block < 157, std::nullopt}), clap::PROCESS_CONTINUE);
      sent.insert(sent.end(), events().begin(), events().end());
    }
    return sent;
  }
};

TEST_F(NoteDialects, NotesBecomeMidiMessagesOnlyForAHostThatTakesNoNoteEvents) {
  const std::vector<RecordedEvent> note_events = stream(std::nullopt);
  const auto ons = testing::of_type(note_events, clap::EVENT_NOTE_ON);
  const auto offs = testing::of_type(note_events, clap::EVENT_NOTE_OFF);
  ASSERT_EQ(ons.size(), 16u);
  ASSERT_EQ(offs.size(), 16u);  // the last one from the stop
  ASSERT_FALSE(testing::of_type(note_events, clap::EVENT_MIDI).empty());
  const std::vector<RecordedEvent> midi_notes = as_midi_notes(note_events);

  struct Case {
    const char* host;
    std::optional<std::uint32_t> dialects;
    bool midi;
  };
  const Case cases[] = {
      {"both dialects", clap::NOTE_DIALECT_CLAP | clap::NOTE_DIALECT_MIDI, false},
      {"note events only", clap::NOTE_DIALECT_CLAP, false},
      {"MIDI only", clap::NOTE_DIALECT_MIDI, true},
      {"MIDI and MIDI 2", clap::NOTE_DIALECT_MIDI | clap::NOTE_DIALECT_MIDI2, true},
      {"no dialect at all", 0u, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe(stream(c.dialects)), describe(c.midi ? midi_notes : note_events)) << c.host;
  }

  // The velocity byte is the compiled one, not a rounding of the note event's fraction.
  const std::vector<RecordedEvent> midi = stream(clap::NOTE_DIALECT_MIDI);
  int note_ons = 0;
  for (const RecordedEvent& event : midi) {
    if (event.midi[0] == 0x95) {
      ++note_ons;
      EXPECT_EQ(event.midi[2], 90);
    }
  }
  EXPECT_EQ(note_ons, 16);
}

// The host's answer is read at each activation and at no other time.
TEST_F(NoteDialects, EachActivationAsksTheHostAgain) {
  // How the note-on of a one-note audition left: as a note event or as a MIDI message.
  const auto note_on_type = [this] {
    audition(Audition::Midi, one_note(64));
    run(64);
    for (const RecordedEvent& event : events()) {
      if (event.type == clap::EVENT_NOTE_ON || (event.type == clap::EVENT_MIDI && event.midi[0] == 0x90))
        return event.type;
    }
    return std::uint16_t{0xFFFF};
  };
  host_.note_dialects = clap::NOTE_DIALECT_MIDI;
  create();
  ASSERT_TRUE(instance_->activate(RATE));
  EXPECT_EQ(note_on_type(), clap::EVENT_MIDI);
  host_.note_dialects = clap::NOTE_DIALECT_CLAP | clap::NOTE_DIALECT_MIDI;
  EXPECT_EQ(note_on_type(), clap::EVENT_MIDI);  // not before the next activation
  instance_->deactivate();
  ASSERT_TRUE(instance_->activate(RATE));
  EXPECT_EQ(note_on_type(), clap::EVENT_NOTE_ON);
  host_.note_dialects = clap::NOTE_DIALECT_MIDI;
  ASSERT_TRUE(instance_->activate(RATE));  // deactivates first
  EXPECT_EQ(note_on_type(), clap::EVENT_MIDI);
}

// Starting the host transport never starts playback; only the editor does.
TEST_F(PluginTest, HostTransportAloneNeverPlays) {
  ASSERT_TRUE(instance_->activate(RATE));
  for (const bool playing : {true, true, false, true}) {
    run(512, Transport{playing, 100.0});
    EXPECT_TRUE(events().empty());
    EXPECT_FALSE(link().playback.playing());
  }
}

TEST_F(PluginTest, EffectiveTempoFollowsTheHostOnlyWhenAskedTo) {
  struct Case {
    bool follow_host;
    std::optional<Transport> transport;
    double expected;
  };
  const Case cases[] = {
      {true, std::nullopt, 140.0},  // no transport first: a transport that vanishes is a host stop
      {true, Transport{true, 96.0}, 96.0},
      {false, Transport{true, 96.0}, 140.0},
      {true, Transport{true, std::nullopt}, 140.0},
  };
  ASSERT_TRUE(instance_->activate(RATE));
  for (const Case& c : cases) {
    edit([&c](Current& session) { session.follow_host = c.follow_host; });
    ASSERT_TRUE(link().start_audition(one_note(60)).ok());
    run(512, c.transport);
    const double before = link().playback.playhead();
    run(512, c.transport);
    EXPECT_EQ(link().playback.effective_tempo(), c.expected);
    const double ticks_per_block = c.expected * 960.0 / (RATE * 60.0) * 512;
    EXPECT_NEAR(link().playback.playhead() - before, ticks_per_block, 1e-6);
  }
}

TEST_F(PluginTest, FullHostQueueLosesEventsButNothingElse) {
  blocks_.events.capacity = 0;
  ASSERT_TRUE(instance_->activate(RATE));
  audition(Audition::Midi, sixteenths());
  for (int block = 0; block < 10; ++block) ASSERT_EQ(run(512), clap::PROCESS_CONTINUE);
  EXPECT_GT(blocks_.events.rejected, 0u);
  EXPECT_TRUE(link().playback.playing());
}

TEST_F(PluginTest, LoadingASessionStopsPlayback) {
  ASSERT_TRUE(instance_->activate(RATE));
  audition(Audition::Midi, one_note(62));
  run(512);
  ASSERT_TRUE(link().playback.playing());
  const std::string state = write_state_envelope(
      0, {{EDITOR_FIELD, write_editor_state({})}, {SESSION_FIELD, write_session_document(demo_session())}});
  ASSERT_TRUE(instance_->load(state));
  run(512);
  EXPECT_FALSE(link().playback.playing());
  const auto offs = testing::of_type(events(), clap::EVENT_NOTE_OFF);
  ASSERT_EQ(offs.size(), 1u);
  EXPECT_EQ(offs[0].key, 62);
  EXPECT_EQ(link().store.snapshot().session, demo_session());
}

// A session this version cannot accept is not destroyed by opening and saving the project.
TEST_F(PluginTest, RejectedSessionTextSurvivesUntilAnEdit) {
  std::string newer = write_session_document(demo_session());
  const std::string version = "\"version\":4";
  ASSERT_NE(newer.find(version), std::string::npos);
  newer.replace(newer.find(version), version.size(), "\"version\":5");
  ASSERT_TRUE(decode_session(newer).ok());

  const std::string state =
      write_state_envelope(3, {{EDITOR_FIELD, write_editor_state({})}, {SESSION_FIELD, newer}});
  ASSERT_TRUE(instance_->load(state, 3));
  EXPECT_EQ(link().store.snapshot().session, default_session());
  EXPECT_EQ(instance_->save(3), state);
  EXPECT_EQ(instance_->save(), state);

  expect_edit_saved(default_session());
}

// An older document plays as migrated, but the project keeps its text until the user edits.
TEST_F(PluginTest, MigratedSessionTextSurvivesUntilAnEdit) {
  ASSERT_TRUE(instance_->activate(RATE));
  audition(Audition::Midi, one_note(62));
  run(512);
  const std::string older =
      R"({"source":{"notes":[{"start":0,"duration":960,"pitch":60,"velocity":90,"locked":false}],"length":3840}})";
  const Current migrated = decode_session(older).value();
  ASSERT_EQ(migrated.blocks.size(), 4u);

  const std::string state =
      write_state_envelope(8, {{EDITOR_FIELD, write_editor_state({})}, {SESSION_FIELD, older}});
  ASSERT_TRUE(instance_->load(state));
  run(512);
  EXPECT_FALSE(link().playback.playing());
  EXPECT_EQ(link().store.snapshot().session, migrated);
  EXPECT_EQ(instance_->save(), state);

  expect_edit_saved(migrated);
}

// A session field over the session limit is not read: the session in use stays, and the project
// keeps the field until the user edits.
TEST_F(PluginTest, OversizedSessionFieldLeavesTheSessionInUse) {
  edit([](Current& session) { session = demo_session(); });
  const std::string document = write_session_document(default_session());
  const std::string oversized = document + std::string(MAX_SESSION_BYTES + 1 - document.size(), ' ');
  const std::string state =
      write_state_envelope(8, {{EDITOR_FIELD, write_editor_state({})}, {SESSION_FIELD, oversized}});
  ASSERT_TRUE(instance_->load(state));
  EXPECT_EQ(link().store.snapshot().session, demo_session());
  EXPECT_TRUE(instance_->save() == state);  // compared whole: a mismatch would print 16 MiB

  expect_edit_saved(demo_session());
}

// The state-load fuzz target's seeds load as a state must: real sessions of every kind in
// envelopes, among them the damaged and older documents that once lost their session on saving.
TEST(StateLoadInputs, SeedsLoadAsAStateMust) {
  const std::filesystem::path folder = SORTO_STATE_LOAD_CORPUS;
  ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
  std::size_t replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream file(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(testing::check_state_load(bytes), "") << entry.path();
    ++replayed;
  }
  EXPECT_GT(replayed, 10u);
}

// The gesture follows the block's notes, at its last frame: a host that reads the output as MIDI
// up to the first event that is none would lose every note behind it.
TEST_F(PluginTest, AnnouncementReachesTheHostAsOneGestureAfterTheNextBlocksNotes) {
  ASSERT_TRUE(instance_->activate(RATE));
  audition(Audition::Midi, one_note(60));
  plugin().announce_session_change();
  EXPECT_EQ(instance_->parameter(SESSION_REVISION_ID), 1.0);
  EXPECT_EQ(host_.flush_requests.load(), 1);
  EXPECT_EQ(host_.dirty_marks.load(), 1);

  const auto expect_gesture_last = [this](std::uint32_t time, double value) {
    ASSERT_GE(events().size(), 3u);
    const std::vector<RecordedEvent> gesture(events().end() - 3, events().end());
    const std::uint16_t expected_types[] = {clap::EVENT_PARAM_GESTURE_BEGIN, clap::EVENT_PARAM_VALUE,
                                            clap::EVENT_PARAM_GESTURE_END};
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(gesture[i].type, expected_types[i]);
      EXPECT_EQ(gesture[i].time, time);
      EXPECT_EQ(gesture[i].param_id, SESSION_REVISION_ID);
    }
    EXPECT_EQ(gesture[1].value, value);
    EXPECT_TRUE(testing::in_time_order(events()));
  };
  run(512);
  ASSERT_EQ(events().size(), 4u);  // the audition's note-on, then the gesture
  EXPECT_EQ(events()[0].type, clap::EVENT_NOTE_ON);
  expect_gesture_last(511, 1.0);

  run(512);
  EXPECT_TRUE(testing::of_type(events(), clap::EVENT_PARAM_VALUE).empty());

  // A block without frames still hands it over, at the only time it has.
  plugin().announce_session_change();
  run(0);
  EXPECT_EQ(events().size(), 3u);
  expect_gesture_last(0, 2.0);
}

// A host that takes only MIDI and passes the output on to the next plug-in as MIDI messages
// gets every note of a MIDI audition, while edits announce themselves in every block.
TEST_F(PluginTest, MidiChainingHostGetsEveryNoteWhileTheSessionChanges) {
  testing::MidiChainHost chain(host_);
  create();
  chain.insert(clap_plugin());
  ASSERT_TRUE(instance_->activate(RATE));
  edit([](Current& session) { sweep_controller_74(session.performance.voices[0]); });
  audition(Audition::Midi, sixteenths());

  std::vector<testing::MidiMessage> received;
  // A bar at 140 BPM is 161 blocks and its last note starts in block 151.
  for (int block = 0; block < 156; ++block) {
    plugin().announce_session_change();
    run(512);
    const std::vector<testing::MidiMessage> messages = chain.pass_on(events());
    ASSERT_FALSE(chain.crash) << *chain.crash;
    received.insert(received.end(), messages.begin(), messages.end());
  }
  std::vector<int> keys_on;
  std::size_t controller_changes = 0;
  for (const testing::MidiMessage& message : received) {
    if (message[0] == 0x90) keys_on.push_back(message[1]);
    if (message[0] == 0xB0) ++controller_changes;
  }
  std::vector<int> expected_keys(16);
  for (int i = 0; i < 16; ++i) expected_keys[static_cast<std::size_t>(i)] = 60 + i;
  EXPECT_EQ(keys_on, expected_keys);
  EXPECT_GT(controller_changes, 0u);
}

// Notes and MIDI arriving on the note input play nothing and never reach the output, whether
// the player is stopped or plays.
TEST_F(PluginTest, NoteInputTakesEverythingAndPassesNothingOn) {
  ASSERT_TRUE(instance_->activate(RATE));
  clap::EventNote note_on{};
  note_on.header = {sizeof(clap::EventNote), 0, clap::CORE_EVENT_SPACE_ID, clap::EVENT_NOTE_ON, 0};
  note_on.note_id = 7;
  note_on.key = 64;
  note_on.velocity = 1.0;
  clap::EventNote note_off = note_on;
  note_off.header.type = clap::EVENT_NOTE_OFF;
  note_off.header.time = 100;
  clap::EventMidi midi_on{};
  midi_on.header = {sizeof(clap::EventMidi), 50, clap::CORE_EVENT_SPACE_ID, clap::EVENT_MIDI, 0};
  midi_on.data[0] = 0x90;
  midi_on.data[1] = 62;
  midi_on.data[2] = 100;
  blocks_.inputs.add(&note_on.header);
  blocks_.inputs.add(&midi_on.header);
  blocks_.inputs.add(nullptr);  // a host's list handing out nothing
  blocks_.inputs.add(&note_off.header);

  for (int block = 0; block < 10; ++block) {
    run(512);
    EXPECT_TRUE(events().empty());
    for (std::size_t i = 0; i < 512; ++i) ASSERT_EQ(blocks_.left[i], 0.0f);
  }
  audition(Audition::Midi, one_note(60, 240));
  std::vector<RecordedEvent> sent;
  for (int block = 0; block < 20; ++block) {
    run(512);
    sent.insert(sent.end(), events().begin(), events().end());
  }
  ASSERT_EQ(testing::of_type(sent, clap::EVENT_NOTE_ON).size(), 1u);
  ASSERT_EQ(testing::of_type(sent, clap::EVENT_NOTE_OFF).size(), 1u);
  EXPECT_EQ(testing::of_type(sent, clap::EVENT_NOTE_ON)[0].key, 60);
  EXPECT_EQ(testing::of_type(sent, clap::EVENT_NOTE_OFF)[0].key, 60);
  EXPECT_TRUE(testing::of_type(sent, clap::EVENT_MIDI).empty());
}

TEST_F(PluginTest, AnnouncementGoesOutThroughAParameterFlushWhenNotProcessing) {
  const auto* params = instance_->extension<clap::PluginParams>(clap::EXT_PARAMS);
  testing::EventQueue queue;
  testing::InputList inputs;
  plugin().announce_session_change();
  plugin().announce_session_change();
  params->flush(clap_plugin(), inputs.input(), queue.output());
  ASSERT_EQ(queue.events.size(), 3u);
  EXPECT_EQ(queue.events[1].value, 2.0);
  queue.clear();
  params->flush(clap_plugin(), inputs.input(), queue.output());
  EXPECT_TRUE(queue.events.empty());
}

TEST_F(PluginTest, AnnouncementFromAnotherThreadMarksTheProjectOnTheMainThread) {
  std::thread editor([this] { plugin().announce_session_change(); });
  editor.join();
  EXPECT_EQ(host_.dirty_marks.load(), 0);
  EXPECT_EQ(host_.callback_requests.load(), 1);
  clap_plugin()->on_main_thread(clap_plugin());
  EXPECT_EQ(host_.dirty_marks.load(), 1);
  EXPECT_EQ(host_.dirty_marks_off_main_thread.load(), 0);
  clap_plugin()->on_main_thread(clap_plugin());
  EXPECT_EQ(host_.dirty_marks.load(), 1);
}

TEST_F(PluginTest, ParameterWrapsAfterItsLargestValue) {
  const std::string state = write_state_envelope(SESSION_REVISION_MAX, {});
  ASSERT_TRUE(instance_->load(state));
  EXPECT_EQ(instance_->parameter(SESSION_REVISION_ID), 1000000.0);
  plugin().announce_session_change();
  EXPECT_EQ(instance_->parameter(SESSION_REVISION_ID), 0.0);
}

#ifndef _WIN32
// The host may destroy the plug-in while a file dialog is open and unload the module next.
TEST_F(PluginTest, DestroyEndsAnOpenFileDialogAndItsOperation) {
  const testing::TempDir dir;
  const test_support::FakeDialogProgram programs(dir);
  programs.install("zenity", programs.waiting());
  const std::shared_ptr<SessionLink> shared = plugin().link();
  ASSERT_NE(plugin().operations(), nullptr);
  ASSERT_TRUE(plugin().operations()->run(LoadSession{}).ok());
  programs.wait_until_started();

  instance_.reset();
  // The worker handed its result over before destroy returned.
  const auto job = shared->jobs.take_job_result();
  ASSERT_TRUE(job.has_value());
  EXPECT_TRUE(std::holds_alternative<Canceled>(job->result));
}
#endif

TEST_F(PluginTest, HostWithoutParamsOrStateStillGetsTheGesture) {
  host_.offer_params = false;
  host_.offer_state = false;
  host_.offer_thread_check = false;
  create();
  ASSERT_TRUE(instance_->activate(RATE));
  plugin().announce_session_change();
  EXPECT_EQ(host_.flush_requests.load(), 0);
  EXPECT_EQ(host_.dirty_marks.load(), 0);
  run(64);
  EXPECT_EQ(testing::of_type(events(), clap::EVENT_PARAM_VALUE).size(), 1u);
}

}  // namespace
}  // namespace sorto
