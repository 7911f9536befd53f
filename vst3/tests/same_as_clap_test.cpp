// Both bindings in this process, each with its instance at hand so the tests can start the demo
// the way the editor does: the VST3 build must sound and send exactly what the CLAP build does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "clap_plugin.hpp"
#include "sorto/clap/entry.hpp"
#include "sorto/render.hpp"
#include "sorto/story.hpp"
#include "sorto/vst3/entry.hpp"
#include "test_host.hpp"
#include "vst3_plugin.hpp"
#include "vst3_test_host.hpp"

namespace sorto {
namespace {

constexpr double RATE = 48000.0;
constexpr double HOST_TEMPO = 132.0;
constexpr std::uint32_t MAX_BLOCK = 4096;

// One note event or controller change, whichever format carried it, at its frame from the start.
struct Sent {
  std::uint64_t time;
  char kind;  // '+' note-on, '-' note-off, 'c' controller change
  int channel;
  int number;   // key or controller
  float value;  // velocity 0 to 1, or the controller's value 0 to 127

  bool operator==(const Sent&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Sent& sent) {
  return out << sent.time << ' ' << sent.kind << " ch " << sent.channel << " #" << sent.number << " = "
             << sent.value;
}

struct Heard {
  std::vector<float> audio;
  std::vector<Sent> sent;
};

// The block sizes a host might use, ragged on purpose; the host's transport stops for the last
// blocks, cutting whatever sounds.
std::vector<std::uint32_t> block_sizes() {
  const std::uint32_t pattern[] = {512, 480, 1, 4096, 127, 2048, 64, 1000};
  std::vector<std::uint32_t> sizes;
  std::uint64_t total = 0;
  while (total < static_cast<std::uint64_t>(RATE * 14)) {
    const std::uint32_t size = pattern[sizes.size() % std::size(pattern)];
    sizes.push_back(size);
    total += size;
  }
  return sizes;
}

// Runs the blocks through `run(frames, host_playing, start)`, `start` being the block's first
// frame from the beginning.
template <class RunBlock>
void play_blocks(RunBlock run) {
  const std::vector<std::uint32_t> sizes = block_sizes();
  std::uint64_t start = 0;
  for (std::size_t block = 0; block < sizes.size(); ++block) {
    run(sizes[block], block + 3 < sizes.size(), start);
    start += sizes[block];
  }
}

// The demo session committed and played in `mode`, as the editor starts it, with the host's
// tempo followed and the first sound role on channel 6 sweeping controller 74.
void start_demo(PluginInstance& plugin, Audition mode) {
  SessionLink& link = *plugin.link();
  Current session = demo_session();
  session.audition = mode;
  session.follow_host = true;
  VoiceProfile& voice = session.performance.voices[0];
  voice.channel = 5;
  voice.controller.enabled = true;
  voice.controller.cc = 74;
  voice.controller.rest = 64;
  voice.controller.points = {CurvePoint{0, 10}, CurvePoint{1000, 120}};
  ASSERT_TRUE(link.store.commit(link.store.snapshot().revision, session).ok());
  const Result<Phrase> timeline = render_storyboard(session);
  ASSERT_TRUE(timeline.ok()) << timeline.error();
  ASSERT_TRUE(link.start_audition(*timeline).ok());
}

Heard play_clap(Audition mode) {
  Heard heard;
  testing::TestHost host;
  testing::Instance instance(clap_entry, host);
  EXPECT_TRUE(instance.activate(RATE));
  EXPECT_TRUE(testing::Blocks::start_processing(instance.plugin));
  start_demo(ClapPlugin::from(instance.plugin).instance(), mode);
  testing::Blocks blocks(MAX_BLOCK);
  play_blocks([&](std::uint32_t frames, bool playing, std::uint64_t start) {
    EXPECT_EQ(blocks.run(instance.plugin, frames, testing::Transport{playing, HOST_TEMPO}),
              clap::PROCESS_CONTINUE);
    heard.audio.insert(heard.audio.end(), blocks.left.begin(), blocks.left.begin() + frames);
    for (const testing::RecordedEvent& event : blocks.events.events) {
      const std::uint64_t time = start + event.time;
      if (event.type == clap::EVENT_NOTE_ON || event.type == clap::EVENT_NOTE_OFF) {
        heard.sent.push_back({time, event.type == clap::EVENT_NOTE_ON ? '+' : '-', event.channel, event.key,
                              static_cast<float>(event.velocity)});
      } else if (event.type == clap::EVENT_MIDI) {
        EXPECT_EQ(event.midi[0] & 0xF0, 0xB0);
        heard.sent.push_back(
            {time, 'c', event.midi[0] & 0x0F, event.midi[1], static_cast<float>(event.midi[2])});
      }
    }
  });
  testing::Blocks::stop_processing(instance.plugin);
  return heard;
}

Heard play_vst3(Audition mode, bool sixty_four) {
  Heard heard;
  testing::HostContext host;
  testing::Vst3Instance instance(GetPluginFactory(), host);
  EXPECT_TRUE(instance.activate(RATE, sixty_four ? V3_SAMPLE_64 : V3_SAMPLE_32));
  start_demo(Vst3Plugin::from(instance.component)->instance(), mode);
  testing::Vst3Blocks blocks(MAX_BLOCK);
  play_blocks([&](std::uint32_t frames, bool playing, std::uint64_t start) {
    EXPECT_EQ(blocks.run(instance.processor, frames, testing::Vst3Transport{playing, HOST_TEMPO}, sixty_four),
              vst3::RESULT_OK);
    for (std::uint32_t i = 0; i < frames; ++i)
      heard.audio.push_back(sixty_four ? static_cast<float>(blocks.left64[i]) : blocks.left[i]);
    for (const v3_event& event : blocks.events.events) {
      EXPECT_EQ(event.bus_index, 0);
      const std::uint64_t time = start + static_cast<std::uint64_t>(event.sample_offset);
      if (event.type == V3_EVENT_NOTE_ON) {
        heard.sent.push_back({time, '+', event.note_on.channel, event.note_on.pitch, event.note_on.velocity});
      } else if (event.type == V3_EVENT_NOTE_OFF) {
        heard.sent.push_back(
            {time, '-', event.note_off.channel, event.note_off.pitch, event.note_off.velocity});
      } else if (event.type == V3_EVENT_LEGACY_MIDI_CC_OUT) {
        heard.sent.push_back({time, 'c', event.midi_cc_out.channel, event.midi_cc_out.cc_number,
                              static_cast<float>(event.midi_cc_out.value)});
      } else {
        ADD_FAILURE() << "event type " << event.type;
      }
    }
  });
  return heard;
}

struct Case {
  Audition mode;
  bool sixty_four;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << (c.mode == Audition::Midi ? "MIDI" : "internal") << (c.sixty_four ? ", 64-bit" : ", 32-bit");
}

class SameAsClap : public ::testing::TestWithParam<Case> {};

TEST_P(SameAsClap, DemoSoundsAndSendsTheSame) {
  const Heard clap = play_clap(GetParam().mode);
  const Heard vst3 = play_vst3(GetParam().mode, GetParam().sixty_four);
  if (GetParam().mode == Audition::Internal) {
    EXPECT_TRUE(std::any_of(clap.audio.begin(), clap.audio.end(), [](float s) { return s != 0.0f; }));
    EXPECT_TRUE(clap.sent.empty());
  } else {
    EXPECT_GT(clap.sent.size(), 20u);
    for (const char kind : {'+', '-', 'c'}) {
      EXPECT_TRUE(std::any_of(clap.sent.begin(), clap.sent.end(), [kind](const Sent& s) {
        return s.kind == kind;
      })) << kind;
    }
    EXPECT_TRUE(
        std::any_of(clap.sent.begin(), clap.sent.end(), [](const Sent& s) { return s.channel == 5; }));
  }
  ASSERT_EQ(vst3.audio.size(), clap.audio.size());
  for (std::size_t i = 0; i < clap.audio.size(); ++i)
    ASSERT_EQ(vst3.audio[i], clap.audio[i]) << "frame " << i;
  EXPECT_EQ(vst3.sent, clap.sent);
}

INSTANTIATE_TEST_SUITE_P(BothModesBothSampleSizes, SameAsClap,
                         ::testing::Values(Case{Audition::Internal, false}, Case{Audition::Internal, true},
                                           Case{Audition::Midi, false}, Case{Audition::Midi, true}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.mode == Audition::Midi ? "Midi" : "Internal") +
                                  (info.param.sixty_four ? "64" : "32");
                         });

// An edit reaches the host as the parameter's new value and a dirty project: through the next
// process call while active, through the component handler while not.
TEST(Vst3Announcement, ReachesTheHostWhetherProcessingOrNot) {
  testing::HostContext host;
  testing::Vst3Instance instance(GetPluginFactory(), host);
  PluginInstance& plugin = Vst3Plugin::from(instance.component)->instance();

  plugin.announce_session_change();
  EXPECT_EQ(host.dirty_marks, 1);
  ASSERT_EQ(host.edits.size(), 3u);
  EXPECT_EQ(host.edits[0].kind, 'b');
  EXPECT_EQ(host.edits[1].kind, 'p');
  EXPECT_DOUBLE_EQ(host.edits[1].value, 1.0 / 1000000.0);
  EXPECT_EQ(host.edits[2].kind, 'e');
  EXPECT_EQ(instance.revision(), 1.0);

  ASSERT_TRUE(instance.activate(RATE));
  testing::Vst3Blocks blocks;
  plugin.announce_session_change();
  EXPECT_EQ(host.dirty_marks, 2);
  EXPECT_EQ(host.edits.size(), 3u);
  ASSERT_EQ(blocks.run(instance.processor, 256, std::nullopt), vst3::RESULT_OK);
  ASSERT_EQ(blocks.parameters.points.size(), 1u);
  EXPECT_EQ(blocks.parameters.points[0].id, 0u);
  EXPECT_EQ(blocks.parameters.points[0].offset, 255);
  EXPECT_DOUBLE_EQ(blocks.parameters.points[0].value, 2.0 / 1000000.0);
  ASSERT_EQ(blocks.run(instance.processor, 256, std::nullopt), vst3::RESULT_OK);
  EXPECT_TRUE(blocks.parameters.points.empty());
}

}  // namespace
}  // namespace sorto
