/*
 * Tests write_midi_file by taking its bytes apart again: Splitter walks each MTrk chunk and
 * records every event's absolute time, delta and bytes, and small helpers filter by status or spot
 * end-of-track. Cases cover one byte-exact file, the conductor's tempo and time signature, error
 * messages, track naming and channels, which roles get a track, controller curves, ordering within
 * one tick, the bar offset of compensated export, and a round trip through parse_midi_file.
 * Settings start from default_performance, with two_roles switching on a role mode.
 */
#include "sorto/midi/writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "sorto/midi/reader.hpp"
#include "sorto/performance.hpp"
#include "sorto/testing/support.hpp"

namespace sorto {
namespace {

// Each int becomes one byte, so values above 127 keep their bit pattern.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int value : values) out += static_cast<char>(value);
  return out;
}

// One event of a written track: absolute time, delta and its bytes (a meta event as
// FF, type, data without the length).
struct Event {
  // Absolute tick: the running sum of deltas within its track.
  std::uint32_t time = 0;
  std::uint32_t delta = 0;
  // Status byte first; for meta events the type and data follow, but the length is not stored.
  std::vector<int> data;
};

using Track = std::vector<Event>;

// Splits a written file into its tracks. Understands exactly what the writer may emit
// (meta events and note or controller messages with their status byte); anything else
// is a test failure.
class Splitter {
 public:
  // Keeps a reference to the file string, which must outlive the Splitter.
  explicit Splitter(const std::string& file) : file_(file) {}

  // Starts after the 14-byte header (magic, length 6, three fields) and reads MTrk chunks until
  // the file ends; a chunk whose events overrun or stop short of its declared length ends the
  // walk.
  std::vector<Track> tracks() {
    position_ = 14;
    std::vector<Track> out;
    while (position_ < file_.size()) {
      EXPECT_EQ(file_.substr(position_, 4), "MTrk");
      position_ += 4;
      const std::size_t end = position_ + 4 + u32();
      out.push_back(track(end));
      EXPECT_EQ(position_, end) << "track length does not match its data";
      if (position_ != end) break;
    }
    return out;
  }

 private:
  // Returns -1 once the file is used up instead of indexing past its end.
  int u8() { return position_ < file_.size() ? static_cast<std::uint8_t>(file_[position_++]) : -1; }

  // Big-endian: four bytes, most significant first.
  std::uint32_t u32() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<std::uint32_t>(u8());
    return value;
  }

  // Reads at most four bytes, stopping at the first without the continuation bit: 0x87 0x40 gives
  // (7 << 7) | 0x40 = 960.
  std::uint32_t variable_length() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const int byte = u8();
      value = (value << 7) | static_cast<std::uint32_t>(byte & 0x7F);
      if ((byte & 0x80) == 0) break;
    }
    return value;
  }

  // Only meta events and statuses 0x80 to 0xBF other than key pressure are understood, each with
  // its status byte present; a running-status data byte or any other status adds a failure and
  // jumps to the chunk end.
  Track track(std::size_t end) {
    Track events;
    std::uint32_t now = 0;
    while (position_ < end) {
      Event event;
      event.delta = variable_length();
      now += event.delta;
      event.time = now;
      const int status = u8();
      event.data.push_back(status);
      if (status == 0xFF) {
        event.data.push_back(u8());
        const std::uint32_t length = variable_length();
        for (std::uint32_t i = 0; i < length; ++i) event.data.push_back(u8());
      } else if (status >= 0x80 && status < 0xC0 && (status & 0xF0) != 0xA0) {
        event.data.push_back(u8());
        event.data.push_back(u8());
      } else {
        ADD_FAILURE() << "unexpected status " << status;
        position_ = end;
      }
      events.push_back(event);
    }
    return events;
  }

  const std::string& file_;
  std::size_t position_ = 0;
};

std::vector<Track> written_tracks(const std::string& file) { return Splitter(file).tracks(); }

// Because Event drops meta lengths, end-of-track is exactly FF 2F.
bool is_end_of_track(const Event& event) { return event.data == std::vector<int>{0xFF, 0x2F}; }

// Compares the whole status byte, so the channel must match too: 0x91 matches only note-ons on
// channel 1.
std::vector<Event> of_status(const Track& track, int status) {
  std::vector<Event> out;
  for (const Event& event : track) {
    if (event.data[0] == status) out.push_back(event);
  }
  return out;
}

Phrase timeline(std::vector<Note> notes, Tick length) { return Phrase{std::move(notes), length}; }

using testing::note;

// Default settings with only the role mode changed.
PerformanceSettings two_roles(RoleMode mode) {
  PerformanceSettings settings = default_performance();
  settings.mode = mode;
  return settings;
}

// On failure the expectation is recorded and an empty string returned; Splitter then finds no
// tracks, so the callers' size assertions fail.
std::string write_or_fail(const Phrase& phrase, const PerformanceSettings& settings, double tempo,
                          Meter meter) {
  auto file = write_midi_file(phrase, settings, tempo, meter.beats, meter.unit);
  EXPECT_TRUE(file.ok()) << file.error();
  return file.ok() ? *file : std::string();
}

// Division 0x03C0 is 960 and the header counts 2 tracks. Conductor: 7 + 8 + 5 = 20 bytes (0x14),
// ending at delta 0x9E 0x00 = 3840. Role track: a 23-byte name event, a 4-byte note-on, three
// 5-byte events and a 5-byte end: 47 (0x2F). Every message repeats its status and note-offs carry
// velocity 0; 0x83 0x60 is 480 and 0x8B 0x20 the 1440 left to 3840.
TEST(MidiWriter, SoloFileIsByteExact) {
  const Phrase phrase = timeline({note(0, 960, 60, 90), note(1920, 480, 62, 100)}, 3840);
  const std::string expected =
      bytes({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0x03, 0xC0}) +
      bytes({'M', 'T', 'r', 'k', 0, 0, 0, 0x14}) +
      bytes({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}) +        // 500,000 microseconds per quarter
      bytes({0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08}) +  // 4/4
      bytes({0x9E, 0x00, 0xFF, 0x2F, 0x00}) +                    // end at 3840
      bytes({'M', 'T', 'r', 'k', 0, 0, 0, 0x2F}) + bytes({0x00, 0xFF, 0x03, 0x13}) + "Primary (channel 1)" +
      bytes({0x00, 0x90, 0x3C, 0x5A}) + bytes({0x87, 0x40, 0x80, 0x3C, 0x00}) +
      bytes({0x87, 0x40, 0x90, 0x3E, 0x64}) + bytes({0x83, 0x60, 0x80, 0x3E, 0x00}) +
      bytes({0x8B, 0x20, 0xFF, 0x2F, 0x00});

  EXPECT_EQ(write_or_fail(phrase, default_performance(), 120, {4, 4}), expected);
}

// The tempo meta stores 60,000,000 / BPM rounded to whole microseconds, and the time signature
// stores its denominator as a power of two (8 becomes 3). 30 and 300 BPM pass here.
TEST(MidiWriter, ConductorCarriesTempoAndTimeSignature) {
  struct Case {
    double tempo;
    Meter meter;
    std::vector<int> tempo_bytes;
    std::vector<int> signature_bytes;
  };
  const Case cases[] = {
      {140, {4, 4}, {0x06, 0x8A, 0x1B}, {4, 2, 24, 8}},  // 428,571.4 rounds down
      {70, {3, 4}, {0x0D, 0x14, 0x37}, {3, 2, 24, 8}},   // 857,142.9 rounds up
      {30, {6, 8}, {0x1E, 0x84, 0x80}, {6, 3, 24, 8}},   {300, {12, 8}, {0x03, 0x0D, 0x40}, {12, 3, 24, 8}},
      {97.5, {2, 4}, {0x09, 0x63, 0xD9}, {2, 2, 24, 8}},  // 615,384.6
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tempo);
    // A one-bar phrase, so the conductor's end-of-track must land on exactly one bar.
    const Phrase phrase = timeline({note(0, 240, 60)}, bar_ticks(c.meter));
    const auto tracks = written_tracks(write_or_fail(phrase, default_performance(), c.tempo, c.meter));
    ASSERT_EQ(tracks.size(), 2u);
    const Track& conductor = tracks[0];
    ASSERT_EQ(conductor.size(), 3u);
    std::vector<int> tempo = {0xFF, 0x51};
    tempo.insert(tempo.end(), c.tempo_bytes.begin(), c.tempo_bytes.end());
    std::vector<int> signature = {0xFF, 0x58};
    signature.insert(signature.end(), c.signature_bytes.begin(), c.signature_bytes.end());
    EXPECT_EQ(conductor[0].data, tempo);
    EXPECT_EQ(conductor[1].data, signature);
    EXPECT_TRUE(is_end_of_track(conductor[2]));
    EXPECT_EQ(conductor[2].time, bar_ticks(c.meter));
  }
}

// Tempo 20 with a 4/2 meter fails on the meter, so the meter is checked before the tempo. 29.9 and
// 300.1 lie just outside what the writer takes. At 120 BPM a quarter is 500 ms and 960 ticks, so
// 100 ms of attack is 192 ticks, more than the 100-tick timeline.
TEST(MidiWriter, FailuresCarryTheMeterOrCompilerMessage) {
  struct Case {
    const char* what;
    Phrase phrase;
    PerformanceSettings settings;
    double tempo;
    Meter meter;
    std::string_view message;
  };
  PerformanceSettings long_attack = default_performance();
  long_attack.compensated_export = true;
  long_attack.voices[0].attack_ms = 100;  // 192 ticks at 120 BPM
  PerformanceSettings shared_channel = two_roles(RoleMode::Alternating);
  // Both roles now play on channel 0.
  shared_channel.voices[1].channel = 0;
  const Phrase one_note = timeline({note(0, 240, 60)}, 3840);
  const Case cases[] = {
      {"meter 5/8", one_note, default_performance(), 120, {5, 8}, messages::METER},
      {"meter before tempo", one_note, default_performance(), 20, {4, 2}, messages::METER},
      {"slow tempo", one_note, default_performance(), 29.9, {4, 4}, messages::TEMPO_RANGE},
      {"fast tempo", one_note, default_performance(), 300.1, {4, 4}, messages::TEMPO_RANGE},
      {"empty timeline", timeline({}, 3840), default_performance(), 120, {4, 4}, messages::NOTE_COUNT},
      {"shared channel", one_note, shared_channel, 120, {4, 4}, messages::SHARED_CHANNEL},
      {"attack beyond length",
       timeline({note(0, 50, 60)}, 100),
       long_attack,
       120,
       {4, 4},
       messages::ATTACK_TOO_LONG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto file = write_midi_file(c.phrase, c.settings, c.tempo, c.meter.beats, c.meter.unit);
    ASSERT_FALSE(file.ok());
    EXPECT_EQ(file.error(), c.message);
  }
}

// Channel 9 is named channel 10. The second name is 144 + 13 = 157 bytes, so its length takes two
// variable-length bytes, 0x81 0x1D (128 + 29).
TEST(MidiWriter, RoleTracksAreNamedAfterTheirVoiceAndChannel) {
  PerformanceSettings settings = two_roles(RoleMode::Alternating);
  settings.voices[0].name = "Bl\u00E4ser";
  settings.voices[0].channel = 9;
  std::string long_name;
  for (int i = 0; i < 48; ++i) long_name += "\u20AC";  // 144 bytes: the length needs two bytes
  settings.voices[1].name = long_name;
  settings.voices[1].channel = 15;
  const Phrase phrase = timeline({note(0, 480, 60), note(960, 480, 62)}, 3840);

  const std::string file = write_or_fail(phrase, settings, 120, {4, 4});
  // Bytes 10 and 11 are the header's track count: conductor plus two role tracks.
  EXPECT_EQ(file.substr(10, 2), bytes({0, 3}));
  const auto tracks = written_tracks(file);
  ASSERT_EQ(tracks.size(), 3u);

  const std::string first_name = "Bl\u00E4ser (channel 10)";  // 19 characters, 20 bytes
  const std::string second_name = long_name + " (channel 16)";
  ASSERT_EQ(second_name.size(), 157u);
  EXPECT_NE(file.find(bytes({0x00, 0xFF, 0x03, 0x14}) + first_name), std::string::npos);
  EXPECT_NE(file.find(bytes({0x00, 0xFF, 0x03, 0x81, 0x1D}) + second_name), std::string::npos);
  // Index 1 skips the name event; both notes are written at velocity 90 and each role's status
  // carries its own channel.
  EXPECT_EQ(tracks[1][1].data, (std::vector<int>{0x99, 60, 90}));
  EXPECT_EQ(tracks[2][1].data, (std::vector<int>{0x9F, 62, 90}));
}

TEST(MidiWriter, OnlyRolesWithEventsGetATrack) {
  const Phrase one_note = timeline({note(0, 480, 60)}, 3840);

  // Alternating on one note leaves role 1 silent.
  EXPECT_EQ(written_tracks(write_or_fail(one_note, two_roles(RoleMode::Alternating), 120, {4, 4})).size(),
            2u);

  // A silent role with a curve still drives its controller.
  PerformanceSettings curve = two_roles(RoleMode::Alternating);
  curve.voices[1].controller.enabled = true;
  // Role 1's channel is 1 by default, hence status 0xB1 and no 0x91 note-ons.
  const auto tracks = written_tracks(write_or_fail(one_note, curve, 120, {4, 4}));
  ASSERT_EQ(tracks.size(), 3u);
  EXPECT_TRUE(of_status(tracks[2], 0x91).empty());
  // 3840 / 120 = 32 intervals give 33 samples from 0 to 3840 inclusive.
  EXPECT_EQ(of_status(tracks[2], 0xB1).size(), 33u + 1u);  // samples every 120 ticks, then the rest value

  // Solo never writes role 1, whatever its settings.
  PerformanceSettings solo = default_performance();
  solo.voices[1].controller.enabled = true;
  EXPECT_EQ(written_tracks(write_or_fail(one_note, solo, 120, {4, 4})).size(), 2u);
}

// The curve's last point is 127, reached by the sample at 3840; the rest value 64 follows on the
// same tick and end-of-track comes with delta 0.
TEST(MidiWriter, CurveEndsAtItsRestValueWithTheTrack) {
  PerformanceSettings settings = default_performance();
  settings.voices[0].controller = {true, 11, 64, {{0, 0}, {1000, 127}}};
  const Phrase phrase = timeline({note(0, 960, 60), note(960, 960, 62)}, 3840);

  const auto tracks = written_tracks(write_or_fail(phrase, settings, 120, {4, 4}));
  ASSERT_EQ(tracks.size(), 2u);
  const Track& role = tracks[1];
  ASSERT_GE(role.size(), 3u);
  // Counting back from end-of-track: first the rest value, then the last sample.
  const Event& last_sample = role[role.size() - 3];
  const Event& rest = role[role.size() - 2];
  EXPECT_EQ(last_sample.time, 3840u);
  EXPECT_EQ(last_sample.data, (std::vector<int>{0xB0, 11, 127}));
  EXPECT_EQ(rest.time, 3840u);
  EXPECT_EQ(rest.data, (std::vector<int>{0xB0, 11, 64}));
  EXPECT_TRUE(is_end_of_track(role.back()));
  EXPECT_EQ(role.back().delta, 0u);
}

TEST(MidiWriter, EventsAtOneTickKeepTheCompiledOrder) {
  // At tick 960 the first note ends, a curve sample lands and the second note starts.
  PerformanceSettings settings = default_performance();
  settings.voices[0].controller.enabled = true;
  const Phrase phrase = timeline({note(0, 960, 60), note(960, 960, 62)}, 3840);

  const auto tracks = written_tracks(write_or_fail(phrase, settings, 120, {4, 4}));
  ASSERT_EQ(tracks.size(), 2u);
  std::vector<int> statuses_at_960;
  for (const Event& event : tracks[1]) {
    if (event.time == 960) statuses_at_960.push_back(event.data[0]);
  }
  EXPECT_EQ(statuses_at_960, (std::vector<int>{0x80, 0xB0, 0x90}));
}

// One row of the compensation table; note_on and note_off are absolute ticks in the written role
// track.
struct CompensationCase {
  const char* what;
  Meter meter;
  double tempo;
  std::uint16_t attack_ms;
  std::uint16_t release_ms;
  bool compensated_export;
  Tick length;
  std::uint32_t offset;
  std::uint32_t note_on;   // in the file
  std::uint32_t note_off;  // in the file
};

// At 120 BPM a millisecond is 1.92 ticks, so 20 ms is 38.4, written as 38. With compensation on
// and some attack, everything moves by whole bars covering the largest lead; the note-on comes its
// attack earlier and release moves the note-off earlier (50 ms is 96). With every attack 0 release
// still applies; with compensation off neither does. At 100 BPM 100 ms is 160 ticks.
TEST(MidiWriter, CompensatedExportStartsWholeBarsLate) {
  // One note at 0 lasting a quarter.
  const CompensationCase cases[] = {
      {"20 ms at 120 BPM is 38 ticks", {4, 4}, 120, 20, 0, true, 3840, 3840, 3840 - 38, 3840 + 960},
      {"release moves only the note-off",
       {4, 4},
       120,
       100,
       50,
       true,
       3840,
       3840,
       3840 - 192,
       3840 + 960 - 96},
      {"every attack 0 adds no offset", {4, 4}, 120, 0, 50, true, 3840, 0, 0, 960 - 96},
      {"compensation off ignores the timings", {4, 4}, 120, 100, 50, false, 3840, 0, 0, 960},
      {"6/8 bar", {6, 8}, 100, 100, 0, true, 2880, 2880, 2880 - 160, 2880 + 960},
      // The lead (2400 ticks) outgrows one 2/4 bar (1920): two bars keep every delta positive.
      {"lead beyond one bar", {2, 4}, 300, 500, 0, true, 3840, 3840, 3840 - 2400, 3840 + 960},
  };
  for (const CompensationCase& c : cases) {
    SCOPED_TRACE(c.what);
    PerformanceSettings settings = default_performance();
    settings.compensated_export = c.compensated_export;
    settings.voices[0].attack_ms = c.attack_ms;
    settings.voices[0].release_ms = c.release_ms;
    const Phrase phrase = timeline({note(0, 960, 60)}, c.length);

    const auto tracks = written_tracks(write_or_fail(phrase, settings, c.tempo, c.meter));
    ASSERT_EQ(tracks.size(), 2u);
    // The conductor also ends at the timeline length plus the offset.
    EXPECT_EQ(tracks[0].back().time, c.length + c.offset);
    const Track& role = tracks[1];
    // Wrapped copies of lead-in events only serve looping playback.
    const auto note_ons = of_status(role, 0x90);
    const auto note_offs = of_status(role, 0x80);
    ASSERT_EQ(note_ons.size(), 1u);
    ASSERT_EQ(note_offs.size(), 1u);
    EXPECT_EQ(note_ons[0].time, c.note_on);
    // The note-on is the first timed event after the name at 0, so its delta equals its time.
    EXPECT_EQ(note_ons[0].delta, c.note_on);
    EXPECT_EQ(note_offs[0].time, c.note_off);
    EXPECT_TRUE(is_end_of_track(role.back()));
    EXPECT_EQ(role.back().time, c.length + c.offset);
  }
}

// Call-response gives role 0 the first note and role 1 the second. The largest lead, 192 ticks,
// fits one bar, so the offset is 3840. The answer's first controller value, 40, is written at 3840
// - 192 with its role's lead, before the bar line, and its rest value 100 comes at the end, 7680 +
// 3840.
TEST(MidiWriter, LeadInControllerValueKeepsItsPlaceBeforeTheBarLine) {
  PerformanceSettings settings = two_roles(RoleMode::CallResponse);
  settings.compensated_export = true;
  settings.voices[0].attack_ms = 20;   // 38 ticks at 120 BPM
  settings.voices[1].attack_ms = 100;  // 192 ticks
  settings.voices[1].controller = {true, 7, 100, {{0, 40}, {1000, 80}}};
  const Phrase phrase = timeline({note(0, 960, 60), note(3840, 960, 62)}, 7680);

  const auto tracks = written_tracks(write_or_fail(phrase, settings, 120, {4, 4}));
  ASSERT_EQ(tracks.size(), 3u);
  EXPECT_EQ(of_status(tracks[1], 0x90).at(0).time, 3840u - 38u);
  const Track& answer = tracks[2];
  ASSERT_GE(answer.size(), 2u);
  EXPECT_EQ(answer[1].time, 3840u - 192u);
  EXPECT_EQ(answer[1].data, (std::vector<int>{0xB1, 7, 40}));
  EXPECT_EQ(of_status(answer, 0x91).at(0).time, 3840u + 3840u - 192u);
  EXPECT_EQ(answer[answer.size() - 2].time, 7680u + 3840u);
  EXPECT_EQ(answer[answer.size() - 2].data, (std::vector<int>{0xB1, 7, 100}));
}

// Round trip: the tempo read back must equal 60,000,000 over the whole microseconds written, and
// each role track must read back with its voice name, its role's notes, the file length and one
// channel.
TEST(MidiWriter, WrittenFilesReadBackAsTheNotesPlayed) {
  struct Case {
    const char* what;
    PerformanceSettings settings;
    double tempo;
    Meter meter;
    Tick timeline_length;
    std::vector<std::string> names;
    std::vector<std::vector<Note>> notes;  // per role track, as the reader returns them
    Tick file_length;
  };
  // Starts at 0, 480, 1440 and 2880.
  const std::vector<Note> melody = {note(0, 480, 60, 80), note(480, 480, 64, 90), note(1440, 1440, 67, 100),
                                    note(2880, 960, 72, 110)};

  // Role 1 is transposed down an octave at half gate and half velocity: key 64 becomes 52, lasting
  // 240 at velocity 45.
  PerformanceSettings shaped = two_roles(RoleMode::Alternating);
  shaped.voices[1].transpose = -12;
  shaped.voices[1].gate = 50;
  shaped.voices[1].velocity = 50;
  shaped.voices[0].controller.enabled = true;

  // Interlock in 3/4: notes on the beat (0, 2880) go to role 0, the others to role 1.
  PerformanceSettings compensated = two_roles(RoleMode::Interlock);
  // A 96-tick lead fits one 3/4 bar, so the offset is 2880: role 0's note at 0 starts at 2784 and
  // lasts 480 + 96 = 576, role 1's note at 480 starts at 3312 and lasts 528. The file is 5760 +
  // 2880 = 8640.
  compensated.compensated_export = true;
  compensated.voices[0].attack_ms = 50;  // 96 ticks at 120 BPM
  compensated.voices[1].attack_ms = 25;  // 48 ticks

  const Case cases[] = {
      {"solo", default_performance(), 120, {4, 4}, 3840, {"Primary (channel 1)"}, {melody}, 3840},
      {"alternating with transpose, gate and velocity",
       shaped,
       90,
       {4, 4},
       3840,
       {"Primary (channel 1)", "Answer (channel 2)"},
       {{note(0, 480, 60, 80), note(1440, 1440, 67, 100)}, {note(480, 240, 52, 45), note(2880, 480, 60, 55)}},
       3840},
      // One bar late; each note-on comes its role's attack earlier while its note-off stays.
      {"interlock compensated",
       compensated,
       120,
       {3, 4},
       5760,
       {"Primary (channel 1)", "Answer (channel 2)"},
       {{note(2784, 576, 60, 80), note(5664, 1056, 72, 110)},
        {note(3312, 528, 64, 90), note(4272, 1488, 67, 100)}},
       8640},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto file =
        parse_midi_file(write_or_fail(timeline(melody, c.timeline_length), c.settings, c.tempo, c.meter));
    ASSERT_TRUE(file.ok()) << file.error();
    ASSERT_TRUE(file->tempo.has_value());
    // The file holds only whole microseconds, so 90 BPM reads back as 60,000,000 / 666,667.
    EXPECT_DOUBLE_EQ(*file->tempo, 60'000'000.0 / std::round(60'000'000.0 / c.tempo));
    EXPECT_EQ(file->meter, c.meter);
    ASSERT_EQ(file->tracks.size(), c.names.size());
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      const MidiTrack& track = file->tracks[i];
      EXPECT_EQ(track.name, c.names[i]);
      EXPECT_EQ(track.notes, c.notes[i]);
      EXPECT_EQ(track.length, c.file_length);
      // With these settings role i plays on channel i.
      EXPECT_EQ(track.channels, std::vector<std::uint8_t>{static_cast<std::uint8_t>(i)});
      // A curve is written but, being a controller, not imported.
      EXPECT_EQ(track.warnings.empty(), !c.settings.voices[i].controller.enabled);
    }
  }
}

}  // namespace
}  // namespace sorto
