// Recording the note input through the plug-in instance: blocks of scripted input events go
// through process, and the capture the editor shares holds what was recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "sorto/app/recorded_phrase.hpp"
#include "sorto/plugin/instance.hpp"
#include "sorto/testing/support.hpp"

namespace sorto {
namespace {

constexpr double RATE = 48000.0;
constexpr std::uint32_t BLOCK = 512;
constexpr std::uint64_t BEAT = 24000;  // samples per quarter note at 120 BPM
constexpr Tick SIXTEENTH = TICKS_PER_QUARTER_NOTE / 4;

class QuietHost final : public InstanceHost {};

// Counts what the plug-in sends; the note input must never reach it.
class CountingSink final : public EventSink {
 public:
  void note_on(std::uint32_t, std::uint8_t, std::uint8_t, std::uint8_t) override { ++notes; }
  void note_off(std::uint32_t, std::uint8_t, std::uint8_t, std::uint8_t) override { ++notes; }
  void midi(std::uint32_t, const std::array<std::uint8_t, 3>&) override { ++notes; }
  void parameter_gesture_begin(std::uint32_t, std::uint32_t) override {}
  void parameter_value(std::uint32_t, std::uint32_t, double) override {}
  void parameter_gesture_end(std::uint32_t, std::uint32_t) override {}
  int notes = 0;
};

// A note-on (velocity > 0) or note-off at an absolute sample of the run; odd keys come as MIDI
// bytes, even ones as note events, so both dialects are always in play.
struct Played {
  std::uint64_t sample;
  std::uint8_t key;
  std::uint8_t velocity;
};

InputEvent input_of(const Played& played, std::uint32_t time) {
  InputEvent event;
  event.time = time;
  event.key = played.key;
  if (played.key % 2 == 1) {
    event.kind = InputEvent::Kind::Midi;
    event.midi = {played.velocity > 0 ? MIDI_NOTE_ON : MIDI_NOTE_OFF, played.key, played.velocity};
  } else {
    event.kind = played.velocity > 0 ? InputEvent::Kind::NoteOn : InputEvent::Kind::NoteOff;
    event.velocity = played.velocity / 127.0;
  }
  return event;
}

class NoteCaptureTest : public ::testing::Test {
 protected:
  NoteCaptureTest() {
    EXPECT_TRUE(instance.activate(RATE, NoteDialect::NoteEvents));
    SessionSnapshot snapshot = link().store.snapshot();
    snapshot.session.tempo = 120;
    EXPECT_TRUE(link().store.commit(snapshot.revision, snapshot.session).ok());
  }

  SessionLink& link() { return *instance.link(); }

  // Runs `samples` in blocks of BLOCK with `played` at their samples; `position` (quarter notes)
  // gives the host's transport, playing at 120 BPM in 4/4 from there on.
  void run(std::uint64_t samples, const std::vector<Played>& played, std::optional<double> position = {}) {
    std::vector<float> left(BLOCK), right(BLOCK);
    float* channels[] = {left.data(), right.data()};
    const AudioOutput output{channels, nullptr, 2};
    for (std::uint64_t start = 0; start < samples; start += BLOCK) {
      const auto frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(BLOCK, samples - start));
      std::vector<InputEvent> events;
      for (const Played& note : played) {
        if (note.sample >= start + done_ && note.sample < start + done_ + frames)
          events.push_back(input_of(note, static_cast<std::uint32_t>(note.sample - start - done_)));
      }
      HostTransport transport;
      if (position) {
        transport.playing = true;
        transport.tempo = 120;
        transport.position = *position + static_cast<double>(start) / BEAT;
        transport.bar_start = std::floor(*transport.position / 4) * 4;
        transport.bar_length = 4;
      }
      instance.process(ProcessBlock{frames, events, transport, {&output, 1}}, sink);
      peak = std::max(peak, *std::max_element(left.begin(), left.begin() + frames));
    }
    done_ += samples;
  }

  std::vector<CapturedNote> recorded() {
    link().capture.receive();
    return link().capture.received;
  }

  Phrase phrase(Tick grid) {
    NoteCapture& capture = link().capture;
    return recorded_phrase(recorded(),
                           {capture.ticks_per_sample(), grid, Meter{}, capture.position(), capture.bars()});
  }

  QuietHost host;
  PluginInstance instance{host};
  CountingSink sink;
  float peak = 0;

 private:
  std::uint64_t done_ = 0;
};

TEST_F(NoteCaptureTest, NotesAreStampedWithTheirSampleAndNeverSentOn) {
  run(1000, {{10, 60, 100}});  // before arming: dropped
  ASSERT_TRUE(link().capture.arm(0, 1));
  run(3 * BLOCK, {{1000 + 5, 60, 127}, {1000 + BLOCK + 17, 60, 0}, {1000 + 2 * BLOCK, 61, 64}});
  const std::vector<CapturedNote> notes = recorded();
  const std::uint32_t take = link().capture.take();
  const std::vector<CapturedNote> expected = {
      {5, take, 60, 127}, {BLOCK + 17, take, 60, 0}, {2 * BLOCK, take, 61, 64}};
  EXPECT_EQ(notes, expected);
  EXPECT_EQ(sink.notes, 0);
  EXPECT_EQ(link().capture.state(), CaptureState::Recording);
  EXPECT_GT(peak, 0.0f) << "the internal voice monitors the notes";
}

// Overlaps as a legato player makes them and the grids: (start, end, key) in sixteenths of
// samples, unless off the grid.
TEST_F(NoteCaptureTest, PhraseIsMonophonicAndSnapsToTheGrid) {
  constexpr std::uint64_t STEP = BEAT / 4;
  ASSERT_TRUE(link().capture.arm(0, 1));
  run(16 * STEP, {
                     {0 * STEP + 300, 60, 90},   // a little late
                     {2 * STEP - 200, 62, 90},   // legato: overlaps the first
                     {2 * STEP + 100, 60, 0},    //
                     {4 * STEP + 40, 64, 90},    //
                     {4 * STEP + 80, 65, 90},    // a chord: the later note wins
                     {6 * STEP, 62, 0},          //
                     {7 * STEP, 64, 0},          //
                     {7 * STEP + 10, 65, 0},     //
                     {13 * STEP + 600, 67, 90},  // still held when the capture stops
                 });
  link().capture.finish();
  const Phrase sixteenths = phrase(SIXTEENTH);
  const std::vector<Note> expected = {
      testing::note(0, 2 * SIXTEENTH, 60), testing::note(2 * SIXTEENTH, 2 * SIXTEENTH, 62),
      testing::note(4 * SIXTEENTH, 3 * SIXTEENTH, 65), testing::note(13 * SIXTEENTH, 3 * SIXTEENTH, 67)};
  ASSERT_EQ(sixteenths.notes.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(same_sound(sixteenths.notes[i], expected[i])) << i;
    EXPECT_EQ(sixteenths.notes[i].velocity, 90);
  }
  // On quarters the first two notes start together, and so do the chord's: three notes are left.
  EXPECT_EQ(phrase(TICKS_PER_QUARTER_NOTE).notes.size(), 3u);
  // Off the grid the notes keep their ticks: 300 samples are 12 ticks at 120 BPM.
  const Phrase as_played = phrase(1);
  EXPECT_EQ(as_played.notes.front().start, 12u);
  EXPECT_EQ(note_end(as_played.notes.front()), 2 * SIXTEENTH - 8);
}

TEST_F(NoteCaptureTest, FollowingTheHostStartsAtItsNextBarLine) {
  run(BLOCK, {}, 0.5);  // the host plays, but the session does not follow it
  EXPECT_FALSE(link().capture.waits_for_bar_line());
  SessionSnapshot snapshot = link().store.snapshot();
  snapshot.session.follow_host = true;
  ASSERT_TRUE(link().store.commit(snapshot.revision, snapshot.session).ok());
  run(BLOCK, {});  // the host stands
  EXPECT_FALSE(link().capture.waits_for_bar_line()) << "a take would start at once";

  constexpr std::uint64_t ARMED = 2 * BLOCK;
  ASSERT_TRUE(link().capture.arm(0, 1));
  // The host is half a beat before bar 2: the capture waits 12000 samples for it.
  run(BLOCK, {}, 3.5);
  EXPECT_EQ(link().capture.state(), CaptureState::Armed);
  EXPECT_TRUE(link().capture.waits_for_bar_line());
  run(BEAT - BLOCK, {{ARMED + 11000, 60, 90}, {ARMED + 12000 + 100, 62, 90}},
      3.5 + static_cast<double>(BLOCK) / BEAT);
  const std::vector<CapturedNote> notes = recorded();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].sample, 100u);
  EXPECT_EQ(notes[0].key, 62);
  EXPECT_EQ(link().capture.position(), BEAT - BEAT / 2);
}

TEST_F(NoteCaptureTest, TimedCaptureEndsAfterItsBars) {
  ASSERT_TRUE(link().capture.arm(1, SIXTEENTH));
  run(5 * BEAT, {{BEAT, 60, 90}, {4 * BEAT + 10, 62, 90}});
  EXPECT_EQ(link().capture.state(), CaptureState::Finished);
  EXPECT_EQ(link().capture.position(), 4 * BEAT);
  const Phrase taken = phrase(SIXTEENTH);
  ASSERT_EQ(taken.notes.size(), 1u);
  EXPECT_EQ(taken.notes[0].start, TICKS_PER_QUARTER_NOTE);
  EXPECT_EQ(note_end(taken.notes[0]), TICKS_PER_WHOLE_NOTE) << "a held note ends with the capture";
  EXPECT_EQ(taken.length, TICKS_PER_WHOLE_NOTE);
}

TEST_F(NoteCaptureTest, AFullBufferCountsWhatItDrops) {
  ASSERT_TRUE(link().capture.arm(0, 1));
  std::vector<Played> many;
  for (std::uint64_t i = 0; i < CAPTURE_CAPACITY + 6; ++i)
    many.push_back({i * 4, 60, static_cast<std::uint8_t>(i % 2 == 0 ? 90 : 0)});
  run(many.back().sample + 1, many);
  EXPECT_EQ(link().capture.overflow(), 6u);
  EXPECT_EQ(recorded().size(), CAPTURE_CAPACITY);
  // Taken out, the ring has room again.
  run(10, {{many.back().sample + 5, 60, 90}});
  EXPECT_EQ(recorded().size(), CAPTURE_CAPACITY + 1);
}

TEST_F(NoteCaptureTest, NotesOfAFinishedTakeNeverReachTheNext) {
  NoteCapture& capture = link().capture;
  ASSERT_TRUE(capture.arm(0, 1));
  run(BLOCK, {{10, 60, 90}});
  capture.finish();
  capture.clear();
  // What the audio thread pushes in the block during which the take was finished.
  capture.push(CapturedNote{BLOCK, capture.take(), 62, 90});
  ASSERT_TRUE(capture.arm(0, 1));
  run(BLOCK, {{BLOCK + 10, 64, 90}});
  const std::vector<CapturedNote> notes = recorded();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].key, 64);
}

}  // namespace
}  // namespace sorto
