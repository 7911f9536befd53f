/*
 * Checks parse_midi_file and to_phrase_ticks against byte strings built by hand, so each file
 * holds exactly the bytes a case needs. Small builders compose big-endian fields, variable-length
 * quantities, events and chunks, and file() wraps track bodies into a format-1 file. Tests compare
 * results through message_of, which gives a failed parse's message and "ok" for a success, so one
 * table can list good and bad files. Tick values in expectations are in the reader's own
 * resolution of 960 per quarter, as the conversion cases show.
 */
#include "sorto/midi/reader.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "sorto/testing/support.hpp"

namespace sorto {
namespace {

// Byte builders for hand-made files.
std::string be16(std::uint16_t value) {
  // Most significant byte first, as MIDI headers store it; 960 (0x03C0) becomes the bytes 0x03,
  // 0xC0.
  return {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
}

std::string be32(std::uint32_t value) {
  // Two 16-bit halves, high half first, give the four-byte big-endian form used for chunk lengths
  // and tempos.
  return be16(static_cast<std::uint16_t>(value >> 16)) + be16(static_cast<std::uint16_t>(value & 0xFFFF));
}

// Each int is narrowed to one char, so values from 128 to 255 keep their bit pattern as a single
// byte; status and data bytes can be written as plain numbers.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int value : values) out += static_cast<char>(value);
  return out;
}

// Emits the low seven bits last and puts each higher group in front with the continuation bit
// 0x80. For 960 the last byte is 0x40, 960 >> 7 is 7, so the result is 0x87 0x40. Zero gives the
// single byte 0x00, and values up to 0x0FFFFFFF fit in four bytes.
std::string vlq(std::uint32_t value) {
  std::string out(1, static_cast<char>(value & 0x7F));
  while ((value >>= 7) != 0) out.insert(out.begin(), static_cast<char>(0x80 | (value & 0x7F)));
  return out;
}

std::string header(std::uint16_t format, std::uint16_t tracks, std::uint16_t division) {
  // The header body is always six bytes: format, track count and division.
  return "MThd" + be32(6) + be16(format) + be16(tracks) + be16(division);
}

std::string chunk(const std::string& body) {
  // The length counts only the body, so a chunk may wrap any string, even an empty one.
  return "MTrk" + be32(static_cast<std::uint32_t>(body.size())) + body;
}

std::string on(std::uint32_t delta, int channel, int key, int velocity = 100) {
  // No running status here: every call writes its own status byte, with the channel in the low
  // nibble.
  return vlq(delta) + bytes({0x90 | channel, key, velocity});
}

std::string off(std::uint32_t delta, int channel, int key) {
  // A note-off with release velocity 0; the reader keeps the note-on velocity in its notes anyway.
  return vlq(delta) + bytes({0x80 | channel, key, 0});
}

std::string meta(std::uint32_t delta, int type, const std::string& data) {
  // A meta event: FF, its type, the data size as a variable-length quantity, then the data.
  return vlq(delta) + bytes({0xFF, type}) + vlq(static_cast<std::uint32_t>(data.size())) + data;
}

std::string end(std::uint32_t delta = 0) { return meta(delta, 0x2F, ""); }
std::string name(const std::string& text) { return meta(0, 0x03, text); }
// The tempo meta holds three bytes, so be32's top byte is dropped; microseconds above 0xFFFFFF
// would lose their high bits here.
std::string tempo(std::uint32_t micros) { return meta(0, 0x51, be32(micros).substr(1)); }
// Numerator, then the denominator as a power of two, then the standard 24 clocks and 8
// thirty-seconds; meter(3, 2) is 3/4.
std::string meter(int beats, int power) { return meta(0, 0x58, bytes({beats, power, 24, 8})); }

// A format-1 file of the given track bodies.
std::string file(std::uint16_t division, const std::vector<std::string>& bodies) {
  // The track count is taken from the body list, so the header always matches the number of chunks
  // appended.
  std::string out = header(1, static_cast<std::uint16_t>(bodies.size()), division);
  for (const std::string& body : bodies) out += chunk(body);
  return out;
}

// One quarter note of middle C at 960, ending the track with it.
const std::string MELODY = on(0, 0, 60) + off(960, 0, 60) + end();

using testing::message_of;

using testing::note;

// Every case is built so the named problem is the first one the reader meets; where a file has
// several faults, the expected message shows which check runs first.
TEST(MidiReader, RejectsWithTheFirstProblem) {
  using namespace messages;
  // 0x0FFFFFFF is the largest delta four variable-length bytes can hold.
  const std::string max_delta = vlq(0x0FFFFFFF);
  std::string past_32_bits;
  // Seventeen empty text events at that delta add 17 times 268,435,455 = 4,563,402,735 ticks, past
  // 4,294,967,295; sixteen would stay below it.
  for (int i = 0; i < 17; ++i) past_32_bits += max_delta + bytes({0xFF, 0x01, 0x00});
  struct Case {
    const char* name;
    std::string bytes;
    std::string_view expected;
  };
  // Order shown here: format 2 is refused before the zero track count is looked at, and a zero
  // track count before a zero division. At division 384 one tick is 2.5 reader ticks, so it is
  // inexact; at division 1 a delta of 0x0FFFFFFF times 960 no longer fits 32 bits. A note-on with
  // velocity 0 counts as a note-off, so alone it is an orphan.
  const Case cases[] = {
      {"empty", "", MIDI_TRUNCATED},
      {"three bytes", "MTh", MIDI_TRUNCATED},
      {"only the magic", "MThd", MIDI_TRUNCATED},
      {"not a MIDI file", "RIFF" + be32(6), MIDI_NOT_MIDI},
      {"short header", "MThd" + be32(5) + be16(1) + be16(1) + be16(960), MIDI_HEADER},
      {"header fields cut", "MThd" + be32(6) + be16(1) + be16(1), MIDI_TRUNCATED},
      {"format 2 before the track count", header(2, 0, 960), MIDI_FORMAT_2},
      {"no tracks", header(1, 0, 960), MIDI_TRACK_COUNT},
      {"129 tracks", header(1, 129, 960), MIDI_TRACK_COUNT},
      {"format 0 with two tracks", header(0, 2, 960), MIDI_TRACK_COUNT},
      {"track count before division", header(1, 0, 0), MIDI_TRACK_COUNT},
      {"zero division", header(1, 1, 0) + chunk(MELODY), MIDI_SMPTE},
      {"SMPTE division", header(1, 1, 0xE728) + chunk(MELODY), MIDI_SMPTE},
      {"header padding past the end", "MThd" + be32(8) + be16(1) + be16(1) + be16(960) + "x", MIDI_TRUNCATED},
      {"fewer chunks than declared", header(1, 2, 960) + chunk(MELODY), MIDI_TRUNCATED},
      {"other chunk type", header(1, 1, 960) + "MTrx" + be32(4) + end(), MIDI_MISSING_TRACK},
      {"chunk longer than the file", header(1, 1, 960) + "MTrk" + be32(100) + MELODY, MIDI_TRUNCATED},
      {"empty chunk", file(960, {""}), MIDI_MISSING_END},
      {"no end-of-track", file(960, {on(0, 0, 60) + off(960, 0, 60)}), MIDI_MISSING_END},
      {"event cut by the chunk end", file(960, {on(0, 0, 60) + bytes({0x60, 0x80})}), MIDI_TRUNCATED},
      {"five-byte delta", file(960, {bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x00}) + MELODY}), MIDI_VARIABLE_LENGTH},
      {"key with the top bit", file(960, {bytes({0x00, 0x90, 0x80, 0x40}) + end()}), MIDI_DATA_BYTE},
      {"velocity with the top bit", file(960, {bytes({0x00, 0x90, 0x3C, 0xC0}) + end()}), MIDI_DATA_BYTE},
      {"controller value with the top bit", file(960, {bytes({0x00, 0xB0, 0x07, 0xFF}) + end()}),
       MIDI_DATA_BYTE},
      {"data byte first", file(960, {bytes({0x00, 0x3C, 0x40}) + end()}), MIDI_RUNNING_STATUS},
      {"running status after meta", file(960, {on(0, 0, 60) + name("x") + bytes({0x00, 0x3C, 0x00}) + end()}),
       MIDI_RUNNING_STATUS},
      {"running status after SysEx",
       file(960, {on(0, 0, 60) + bytes({0x00, 0xF0, 0x01, 0xF7}) + bytes({0x00, 0x3C, 0x00}) + end()}),
       MIDI_RUNNING_STATUS},
      {"song position status", file(960, {bytes({0x00, 0xF2, 0x00, 0x00}) + end()}), MIDI_UNSUPPORTED_STATUS},
      {"clock status", file(960, {bytes({0x00, 0xF8}) + end()}), MIDI_UNSUPPORTED_STATUS},
      {"SysEx longer than the chunk", file(960, {bytes({0x00, 0xF0, 0x7F, 0x01})}), MIDI_TRUNCATED},
      {"end-of-track with data", file(960, {on(0, 0, 60) + off(960, 0, 60) + meta(0, 0x2F, "x")}),
       MIDI_END_OF_TRACK},
      {"end-of-track data cut", file(960, {on(0, 0, 60) + off(960, 0, 60) + bytes({0x00, 0xFF, 0x2F, 0x05})}),
       MIDI_TRUNCATED},
      {"two-byte tempo", file(960, {meta(0, 0x51, bytes({0x07, 0xA1})) + MELODY}), MIDI_TEMPO},
      {"zero tempo", file(960, {tempo(0) + MELODY}), MIDI_ZERO_TEMPO},
      {"three-byte time signature", file(960, {meta(0, 0x58, bytes({4, 2, 24})) + MELODY}),
       MIDI_TIME_SIGNATURE},
      {"6/4", file(960, {meter(6, 2) + MELODY}), METER},
      {"3/8", file(960, {meter(3, 3) + MELODY}), METER},
      {"unit power of 8", file(960, {meter(4, 8) + MELODY}), METER},
      {"meter change across chunks", file(960, {meter(4, 2) + end(), meter(3, 2) + MELODY}),
       MIDI_METER_CHANGE},
      {"repeated note-on", file(960, {on(0, 0, 60) + on(10, 0, 60) + end()}), MIDI_REPEATED_NOTE_ON},
      {"note-off without note-on", file(960, {off(0, 0, 60) + end()}), MIDI_ORPHAN_NOTE_OFF},
      {"note-off on another channel", file(960, {on(0, 0, 60) + off(960, 1, 60) + end()}),
       MIDI_ORPHAN_NOTE_OFF},
      {"inexact note start", file(384, {on(1, 0, 60) + off(383, 0, 60) + end()}), MIDI_INEXACT_TIMING},
      {"inexact end-of-track", file(384, {on(0, 0, 60) + off(384, 0, 60) + end(1)}), MIDI_INEXACT_TIMING},
      {"note beyond 32 bits at 960", file(1, {on(0, 0, 60) + off(0x0FFFFFFF, 0, 60) + end()}),
       MIDI_TIMELINE_TOO_LONG},
      {"zero-length note", file(960, {on(0, 0, 60) + off(0, 0, 60) + end()}), MIDI_ZERO_LENGTH_NOTE},
      {"note without note-off", file(960, {on(0, 0, 60) + on(0, 0, 62) + off(960, 0, 60) + end()}),
       MIDI_HANGING_NOTES},
      {"absolute time past 32 bits", file(960, {on(0, 0, 60) + off(1, 0, 60) + past_32_bits + end()}),
       MIDI_TIMELINE_OVERFLOW},
      {"only a conductor track", file(960, {tempo(500000) + meter(4, 2) + end()}), MIDI_NO_NOTE_TRACKS},
      {"note-on with velocity 0 only", file(960, {on(0, 0, 60, 0) + end()}), MIDI_ORPHAN_NOTE_OFF},
  };
  // The case name goes into the failure text because this loop has no SCOPED_TRACE.
  for (const Case& c : cases) {
    EXPECT_EQ(message_of(parse_midi_file(c.bytes)), c.expected) << c.name;
  }
}

// The limit is inclusive: a file of exactly MAX_MIDI_FILE_BYTES parses, and one byte more is
// refused.
TEST(MidiReader, FileSizeLimit) {
  std::string largest = file(960, {MELODY});
  largest.resize(MAX_MIDI_FILE_BYTES, '\0');  // trailing bytes after the last chunk are ignored
  EXPECT_EQ(message_of(parse_midi_file(largest)), "ok");
  largest.push_back('\0');
  EXPECT_EQ(message_of(parse_midi_file(largest)), messages::MIDI_TOO_LARGE);
}

// The end-of-track tick fits 32 bits, but rounding it up to a whole bar does not: 4,294,967,295 /
// 3840 leaves a remainder, and the next bar boundary, 1,118,482 bars, is 4,294,970,880 ticks.
TEST(MidiReader, RaisingToWholeBarsCanOverflow) {
  // End-of-track at the last 32-bit tick, which is not a whole number of 4/4 bars.
  std::string body = on(0, 0, 60) + off(1, 0, 60);
  // The note ends at tick 1; sixteen delays of 0x0FFFFFFF add 4,294,967,280, reaching
  // 4,294,967,281.
  for (int i = 0; i < 16; ++i) body += meta(0x0FFFFFFF, 0x01, "");
  // Fourteen more ticks reach 4,294,967,295, the last 32-bit value; at division 960 ticks pass
  // through unscaled.
  body += end(14);
  EXPECT_EQ(message_of(parse_midi_file(file(960, {body}))), messages::MIDI_TIMELINE_OVERFLOW);
}

// The count covers the note-on, note-off, program change and its repeats but not the end-of-track:
// 99,999 such events parse and 100,000 fail.
TEST(MidiReader, EventLimitCountsEventsBeforeTheEndOfTrack) {
  // A program change, then running-status repeats: two bytes an event.
  const auto track_of = [](std::uint32_t events) {
    // MELODY without its four-byte end-of-track: note-on and note-off are events one and two, the
    // program change event three.
    std::string body = MELODY.substr(0, MELODY.size() - end().size()) + bytes({0x00, 0xC0, 0x00});
    // Each repeat is delta 0 plus one data byte under the program change's running status, adding
    // events four up to the requested count.
    for (std::uint32_t i = 3; i < events; ++i) body += bytes({0x00, 0x00});
    return body + end();
  };
  const Result<MidiFile> largest = parse_midi_file(file(960, {track_of(99999)}));
  ASSERT_TRUE(largest.ok()) << largest.error();
  EXPECT_EQ(largest->tracks.size(), 1u);
  EXPECT_EQ(message_of(parse_midi_file(file(960, {track_of(100000)}))), messages::MIDI_TOO_MANY_EVENTS);
}

// Notes follow one another on key 60, ten ticks each at division 96, so only the count varies:
// 2048 notes are accepted, 2049 are not, and two full chunks pass because each chunk is counted on
// its own.
TEST(MidiReader, NoteLimitPerChunk) {
  const auto track_of = [](int notes) {
    std::string body;
    for (int i = 0; i < notes; ++i) body += on(0, 0, 60) + off(10, 0, 60);
    return body + end();
  };
  const Result<MidiFile> largest = parse_midi_file(file(96, {track_of(2048)}));
  ASSERT_TRUE(largest.ok()) << largest.error();
  EXPECT_EQ(largest->tracks[0].notes.size(), 2048u);
  EXPECT_EQ(message_of(parse_midi_file(file(96, {track_of(2049)}))), messages::MIDI_TOO_MANY_NOTES);
  // The limit is per chunk.
  EXPECT_TRUE(parse_midi_file(file(96, {track_of(2048), track_of(2048)})).ok());
}

// The conductor's 500,000 microseconds give 120 BPM and meter(3, 2) gives 3/4. The melody ends at
// 1440, which rounds up to one 3/4 bar of 2880.
TEST(MidiReader, ConductorAndMelodyTracks) {
  const std::string conductor = tempo(500000) + meter(3, 2) + end();
  const std::string melody = on(0, 0, 60) + off(960, 0, 60) + on(0, 0, 62, 80) + off(480, 0, 62) + end();
  const Result<MidiFile> named = parse_midi_file(file(960, {conductor, name("Lead") + melody}));
  ASSERT_TRUE(named.ok()) << named.error();
  EXPECT_EQ(named->tempo, 120.0);
  EXPECT_EQ(named->meter, (Meter{3, 4}));
  ASSERT_EQ(named->tracks.size(), 1u);
  const MidiTrack& track = named->tracks[0];
  EXPECT_EQ(track.name, "Lead");
  EXPECT_EQ(track.notes, (std::vector<Note>{note(0, 960, 60, 100), note(960, 480, 62, 80)}));
  EXPECT_EQ(track.length, 2880u);
  EXPECT_TRUE(track.warnings.empty());
  EXPECT_EQ(track.channels, std::vector<std::uint8_t>{0});

  const Result<MidiFile> unnamed = parse_midi_file(file(960, {conductor, melody}));
  ASSERT_TRUE(unnamed.ok()) << unnamed.error();
  // Without a name the track is called after its chunk position, counting the dropped conductor,
  // hence Track 2.
  EXPECT_EQ(unnamed->tracks[0].name, "Track 2");

  // A format-0 file with no tempo or time signature leaves both unset, and its length rounds up to
  // a 4/4 bar of 3840.
  const Result<MidiFile> bare = parse_midi_file(header(0, 1, 960) + chunk(melody));
  ASSERT_TRUE(bare.ok()) << bare.error();
  EXPECT_FALSE(bare->tempo.has_value());
  EXPECT_FALSE(bare->meter.has_value());
  EXPECT_EQ(bare->tracks[0].name, "Track 1");
  EXPECT_EQ(bare->tracks[0].length, 3840u);
}

// Ticks are scaled by 960 / division and must come out whole. 24 at 96 is 240; 2 at 384 is 5 while
// 1 would be 2.5; 4,473,924 at division 1 is 4,294,967,040, but 4,473,925 gives 4,294,968,000,
// beyond 32 bits; 0xFFFFFFFF at 3840 would need a quarter tick.
TEST(MidiReader, ConvertsDivisionsExactly) {
  const Result<MidiFile> at_96 = parse_midi_file(file(96, {on(24, 0, 60) + off(24, 0, 60) + end()}));
  ASSERT_TRUE(at_96.ok()) << at_96.error();
  EXPECT_EQ(at_96->tracks[0].notes, std::vector<Note>{note(240, 240, 60, 100)});

  const Result<MidiFile> at_480 = parse_midi_file(file(480, {on(240, 0, 60) + off(720, 0, 60) + end()}));
  ASSERT_TRUE(at_480.ok()) << at_480.error();
  EXPECT_EQ(at_480->tracks[0].notes, std::vector<Note>{note(480, 1440, 60, 100)});

  struct Case {
    std::uint32_t tick;
    std::uint16_t division;
    std::string expected;
  };
  const std::string inexact(messages::MIDI_INEXACT_TIMING);
  const std::string too_long(messages::MIDI_TIMELINE_TOO_LONG);
  const Case cases[] = {
      {0, 384, "0"},
      {1, 384, inexact},
      {2, 384, "5"},
      {1, 1, "960"},
      {0xFFFFFFFF, 960, "4294967295"},
      {0xFFFFFFFF, 3840, inexact},
      {4473924, 1, "4294967040"},
      {4473925, 1, too_long},
      {0xFFFFFFFF, 1, too_long},
      {3, 32767, inexact},
  };
  for (const Case& c : cases) {
    // Success and failure are reduced to one string, so each case's expectation is either a number
    // or a message.
    const Result<Tick> ticks = to_phrase_ticks(c.tick, c.division);
    EXPECT_EQ(ticks.ok() ? std::to_string(*ticks) : ticks.error(), c.expected)
        << c.tick << " at " << c.division;
  }
}

// Trace: channel 0 starts key 60 (velocity 70) and, by running status, key 64 (90) at 0; channel
// 15 starts key 60 (50) at 480 and ends it at 960 by running status with velocity 0; channel 0
// then ends 60 and, by running status again, 64. Notes come out by start, then key.
TEST(MidiReader, NoteEventsAcrossChannels) {
  // Running status carries note-ons and note-offs; velocity 0 ends a note, which keeps
  // its note-on velocity; the same key sounds on two channels at once.
  const std::string body = on(0, 0, 60, 70) + bytes({0x00, 64, 90}) + vlq(480) + bytes({0x9F, 60, 50}) +
                           vlq(480) + bytes({60, 0}) + bytes({0x00, 0x90, 60, 0}) + bytes({0x00, 64, 0}) +
                           end();
  const Result<MidiFile> result = parse_midi_file(file(960, {body}));
  ASSERT_TRUE(result.ok()) << result.error();
  const MidiTrack& track = result->tracks[0];
  EXPECT_EQ(track.notes,
            (std::vector<Note>{note(0, 960, 60, 70), note(0, 960, 64, 90), note(480, 480, 60, 50)}));
  // Each channel is listed once, in ascending order, as the drums case confirms by playing channel
  // 9 before 2.
  EXPECT_EQ(track.channels, (std::vector<std::uint8_t>{0, 15}));
  EXPECT_TRUE(track.warnings.empty());

  const Result<MidiFile> drums =
      parse_midi_file(file(960, {on(0, 9, 36) + off(960, 9, 36) + on(0, 2, 60) + off(960, 2, 60) + end()}));
  ASSERT_TRUE(drums.ok()) << drums.error();
  EXPECT_EQ(drums->tracks[0].channels, (std::vector<std::uint8_t>{2, 9}));
}

// Notes end in the order channel 2 key 60 at 480, channel 1 key 60 at 960, channel 0 key 55 at
// 960. Key 55 sorts first by key; the two key-60 notes share start and key and stay in the order
// they ended.
TEST(MidiReader, SortIsStableAndKeepsOverlaps) {
  // Two notes on one key at one start, from different channels: the first ended stays first.
  const std::string body = on(0, 1, 60, 10) + on(0, 2, 60, 20) + on(0, 0, 55, 30) + off(480, 2, 60) +
                           off(480, 1, 60) + off(0, 0, 55) + end();
  const Result<MidiFile> result = parse_midi_file(file(960, {body}));
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->tracks[0].notes,
            (std::vector<Note>{note(0, 960, 55, 30), note(0, 480, 60, 20), note(0, 960, 60, 10)}));
}

// Each ignored event ahead of the melody yields exactly one warning, even the running-status case
// that holds two controller events, so the warning is per track, not per event. A
// sequencer-specific meta event (0x7F) is skipped without one.
TEST(MidiReader, IgnoredEventsWarn) {
  const std::string warning(messages::MIDI_IGNORED_EVENTS);
  struct Case {
    const char* name;
    std::string events;
  };
  const Case cases[] = {
      {"key pressure", bytes({0x00, 0xA0, 60, 10})},
      {"controller", bytes({0x00, 0xB0, 7, 100})},
      {"controller by running status", bytes({0x00, 0xB0, 7, 100, 0x00, 10, 64})},
      {"program change", bytes({0x00, 0xC0, 5})},
      {"channel pressure", bytes({0x00, 0xD0, 5})},
      {"pitch bend", bytes({0x00, 0xE0, 0x00, 0x40})},
      {"SysEx", bytes({0x00, 0xF0, 0x03, 0x7E, 0x09, 0xF7})},
      {"SysEx escape", bytes({0x00, 0xF7, 0x01, 0xF8})},
  };
  for (const Case& c : cases) {
    const Result<MidiFile> result = parse_midi_file(file(960, {c.events + MELODY}));
    ASSERT_TRUE(result.ok()) << c.name << ": " << result.error();
    EXPECT_EQ(result->tracks[0].warnings, std::vector<std::string>{warning}) << c.name;
  }
  const Result<MidiFile> quiet = parse_midi_file(file(960, {meta(0, 0x7F, "vendor") + MELODY}));
  ASSERT_TRUE(quiet.ok()) << quiet.error();
  EXPECT_TRUE(quiet->tracks[0].warnings.empty());
}

// 400,000 microseconds make 150 BPM. Any later tempo warns on the track that holds it, even one
// equal to the first.
TEST(MidiReader, OnlyTheFirstTempoCounts) {
  const Result<MidiFile> across =
      parse_midi_file(file(960, {tempo(400000) + MELODY, tempo(600000) + MELODY}));
  ASSERT_TRUE(across.ok()) << across.error();
  EXPECT_EQ(across->tempo, 150.0);
  EXPECT_TRUE(across->tracks[0].warnings.empty());
  EXPECT_EQ(across->tracks[1].warnings.size(), 1u);

  const Result<MidiFile> same_chunk = parse_midi_file(file(960, {tempo(500000) + tempo(500000) + MELODY}));
  ASSERT_TRUE(same_chunk.ok()) << same_chunk.error();
  EXPECT_EQ(same_chunk->tracks[0].warnings.size(), 1u);

  // 0xFFFFFF, the largest three-byte tempo, is accepted as about 3.58 BPM.
  const Result<MidiFile> odd = parse_midi_file(file(960, {tempo(0xFFFFFF) + MELODY}));
  ASSERT_TRUE(odd.ok()) << odd.error();
  EXPECT_EQ(odd->tempo, 60000000.0 / 16777215.0);
}

// Lengths round up to whole bars of the file's meter. End-of-track at 13,440 is 3.5 bars of 3840,
// so 15,360; in 6/8 a bar is 2880 and 13,440 needs five, 14,400; a note to 4000 needs two 4/4
// bars; 12/8 bars are 5760 and 7/8 bars 3360. The same time signature in two chunks is not a meter
// change.
TEST(MidiReader, LengthIsWholeBars) {
  struct Case {
    const char* name;
    std::string conductor;
    std::string melody;
    Tick expected;
  };
  const Case cases[] = {
      {"end-of-track at bar 3.5 in 4/4", end(), on(0, 0, 60) + off(960, 0, 60) + end(12480), 15360},
      {"the same in 6/8", meter(6, 3) + end(), on(0, 0, 60) + off(960, 0, 60) + end(12480), 14400},
      {"a note past the end-of-track", end(), on(0, 0, 60) + off(4000, 0, 60) + end(), 7680},
      {"exactly one bar", end(), on(0, 0, 60) + off(3840, 0, 60) + end(), 3840},
      {"12/8", meter(12, 3) + end(), MELODY, 5760},
      {"equal time signatures agree", meter(7, 3) + end(), meter(7, 3) + MELODY, 3360},
  };
  for (const Case& c : cases) {
    // The conductor goes first and is dropped, so tracks[0] is always the melody chunk.
    const Result<MidiFile> result = parse_midi_file(file(960, {c.conductor, c.melody}));
    ASSERT_TRUE(result.ok()) << c.name << ": " << result.error();
    EXPECT_EQ(result->tracks[0].length, c.expected) << c.name;
  }
}

// At division 384 the conductor's end at tick 1 would be 2.5 ticks, yet the file parses because
// chunks without notes are dropped before conversion. The empty Bass chunk is dropped too, but
// both still count toward the name Track 3, and the conductor's tempo still applies.
TEST(MidiReader, DroppedChunksStillCountButAreNotConverted) {
  // The conductor ends at a tick 960 cannot represent, which only matters for note tracks.
  const Result<MidiFile> result = parse_midi_file(
      file(384, {tempo(500000) + end(1), name("Bass") + end(), on(0, 0, 40) + off(384, 0, 40) + end()}));
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_EQ(result->tracks.size(), 1u);
  EXPECT_EQ(result->tracks[0].name, "Track 3");
  EXPECT_EQ(result->tempo, 120.0);
}

// The header declares 10 bytes, so four padding bytes are skipped; the 0xF4 event after
// end-of-track and the text after the last declared chunk are never parsed.
TEST(MidiReader, IgnoresBytesAfterEndOfTrackAndLastChunk) {
  const std::string padded_header = "MThd" + be32(10) + be16(1) + be16(1) + be16(960) + "pads";
  const std::string bytes_after_end = MELODY + bytes({0x00, 0xF4, 0x55});
  const Result<MidiFile> result = parse_midi_file(padded_header + chunk(bytes_after_end) + "RIFF garbage");
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->tracks[0].notes, std::vector<Note>{note(0, 960, 60, 100)});
}

// Names are read as UTF-8 and invalid bytes become replacement characters: an overlong pair gives
// two, a cut sequence one, a surrogate or a value beyond the Unicode range one per byte. Names are
// cut to 120 characters, not bytes, a replacement counting as one. The last name event wins and an
// empty name stays empty.
TEST(MidiReader, TrackNames) {
  const std::string replacement = "\xEF\xBF\xBD";
  const std::string emoji = "\xF0\x9F\x8E\xB9";
  struct Case {
    const char* name;
    std::string events;
    std::string expected;
  };
  const Case cases[] = {
      {"the last name wins", name("First") + name("Second"), "Second"},
      {"an empty name", name(""), ""},
      {"overlong slash",
       name("a\xC0\xAF"
            "b"),
       "a" + replacement + replacement + "b"},
      {"cut three-byte sequence",
       name("\xE2\x82"
            "x"),
       replacement + "x"},
      {"cut sequence at the end", name("x\xE2\x82"), "x" + replacement},
      {"overlong four-byte lead", name("\xF0\x80\x80"), replacement + replacement + replacement},
      {"surrogate", name("\xED\xA0\x80"), replacement + replacement + replacement},
      {"past U+10FFFF", name("\xF4\x90\x80\x80"), replacement + replacement + replacement + replacement},
      {"stray continuation and lead", name("\x80\xFF"), replacement + replacement},
      {"valid emoji", name(emoji + "Keys"), emoji + "Keys"},
      {"Latin-1 bytes", name("Caf\xE9 Solo"), "Caf" + replacement + " Solo"},
      {"130 characters", name(std::string(130, 'n')), std::string(120, 'n')},
      {"120 emoji and more", name([&] {
         std::string text;
         for (int i = 0; i < 125; ++i) text += emoji;
         return text;
       }()),
       [&] {
         std::string text;
         for (int i = 0; i < 120; ++i) text += emoji;
         return text;
       }()},
      {"replacements count as characters", name(std::string(119, 'n') + "\xFF\xFF"),
       std::string(119, 'n') + replacement},
  };
  // The name events precede MELODY in a single chunk, so tracks[0] is that chunk.
  for (const Case& c : cases) {
    const Result<MidiFile> result = parse_midi_file(file(960, {c.events + MELODY}));
    ASSERT_TRUE(result.ok()) << c.name << ": " << result.error();
    EXPECT_EQ(result->tracks[0].name, c.expected) << c.name;
  }
}

}  // namespace
}  // namespace sorto
