/*
 * Drives the sorto tool through run_tool with MIDI files assembled byte by byte, checking the
 * inspect, import, compile and export commands. Helpers build chunked files and expected texts.
 * Each test compares standard output, standard error and exit status against the library call the
 * command wraps, such as apply_track, compile_performance or write_midi_file, so the command line
 * is pinned to the library and not to hard-coded results. Failure cases also require empty output
 * and exactly one line on standard error.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "sorto/app/files.hpp"
#include "sorto/app/track_import.hpp"
#include "sorto/cli/run.hpp"
#include "sorto/midi/reader.hpp"
#include "sorto/midi/writer.hpp"
#include "sorto/performance.hpp"
#include "sorto/render.hpp"
#include "sorto/session_json.hpp"
#include "sorto/text.hpp"
#include "tool_runner.hpp"

namespace sorto::cli {
namespace {

namespace fs = std::filesystem;

// Each int becomes one char of the result, so values from 0 to 255 give raw bytes; for example
// bytes({0, 3}) is a two-byte string holding 0 and 3.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (const int value : values) out += static_cast<char>(value);
  return out;
}

// Prefixes the body with its type and its size as four big-endian bytes; a 6-byte body gets the
// size bytes 0, 0, 0, 6.
std::string chunk(std::string_view type, const std::string& body) {
  const auto size = static_cast<std::uint32_t>(body.size());
  return std::string(type) +
         bytes({int(size >> 24), int((size >> 16) & 0xFF), int((size >> 8) & 0xFF), int(size & 0xFF)}) + body;
}

// Writes a header chunk with format, track count and division, then one track chunk per body. The
// division is split high byte first, so 960 gives 3 and 192, while format and track count each get
// a single byte and must stay below 256.
std::string midi_file(int format, int division, const std::vector<std::string>& tracks) {
  std::string file =
      chunk("MThd", bytes({0, format, 0, static_cast<int>(tracks.size()), division >> 8, division & 0xFF}));
  for (const std::string& track : tracks) file += chunk("MTrk", track);
  return file;
}

// Ends every track body built in this file.
const std::string END_OF_TRACK = bytes({0x00, 0xFF, 0x2F, 0x00});

// A conductor chunk (120 BPM, 3/4), a melody named "Lead" and an unnamed chunk on channel 3
// that also carries a controller change.
std::string three_chunk_file() {
  const std::string conductor =
      bytes({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08}) +
      END_OF_TRACK;
  const std::string lead =
      bytes({0x00, 0xFF, 0x03, 0x04}) + "Lead" +
      bytes({0x00, 0x90, 60, 100, 0x87, 0x40, 0x80, 60, 0, 0x00, 0x90, 64, 90, 0x87, 0x40, 0x80, 64, 0}) +
      END_OF_TRACK;
  const std::string answer =
      bytes({0x00, 0xB2, 7, 100, 0x00, 0x92, 67, 80, 0x8F, 0x00, 0x82, 67, 0}) + END_OF_TRACK;
  return midi_file(1, 960, {conductor, lead, answer});
}

// What inspect must print for three_chunk_file: the conductor chunk gives tempo and meter but no
// track entry, the unnamed chunk is named Track 3 after its position, channels are listed from
// zero so the comment's channel 3 shows as 2, and only that chunk, the one with the controller
// change, carries the warning.
const std::string THREE_CHUNK_INSPECTED =
    "{\"tempo\":120.0,\"meter\":{\"beats\":3,\"unit\":4},\"tracks\":["
    "{\"name\":\"Lead\",\"notes\":["
    "{\"start\":0,\"duration\":960,\"pitch\":60,\"velocity\":100,\"locked\":false,\"pitch_locked\":false,"
    "\"rhythm_locked\":false},"
    "{\"start\":960,\"duration\":960,\"pitch\":64,\"velocity\":90,\"locked\":false,\"pitch_locked\":false,"
    "\"rhythm_locked\":false}],"
    "\"length\":2880,\"warnings\":[],\"channels\":[0]},"
    "{\"name\":\"Track 3\",\"notes\":["
    "{\"start\":0,\"duration\":1920,\"pitch\":67,\"velocity\":80,\"locked\":false,\"pitch_locked\":false,"
    "\"rhythm_locked\":false}],"
    "\"length\":2880,\"warnings\":[\"Controllers, pitch bend, program changes, SysEx, or later tempo events "
    "are not "
    "imported. Preview uses a single tempo.\"],\"channels\":[2]}]}\n";

// Format 0 at 480 per quarter, no tempo or meter, a name that needs escaping.
std::string bare_file() {
  return midi_file(0, 480,
                   {bytes({0x00, 0xFF, 0x03, 0x04}) + "A\"b\t" +
                    bytes({0x00, 0x95, 72, 64, 0x81, 0x70, 0x85, 72, 0}) + END_OF_TRACK});
}

// Expected inspect output for bare_file: tempo and meter are null rather than defaults, and the
// quote and tab in the name come out escaped.
const std::string BARE_INSPECTED =
    "{\"tempo\":null,\"meter\":null,\"tracks\":[{\"name\":\"A\\\"b\\t\",\"notes\":["
    "{\"start\":0,\"duration\":480,\"pitch\":72,\"velocity\":64,\"locked\":false,\"pitch_locked\":false,"
    "\"rhythm_locked\":false}],\"length\":3840,\"warnings\":[],\"channels\":[5]}]}\n";

// Two overlapping notes: a fine track to inspect, but no motif.
std::string chord_file() {
  // apply_track refuses this track, which ImportFailuresChangeNothing uses for its expected
  // message.
  return midi_file(
      0, 960,
      {bytes({0x00, 0x90, 60, 100, 0x00, 0x90, 64, 100, 0x87, 0x40, 0x80, 60, 0, 0x00, 0x80, 64, 0}) +
       END_OF_TRACK});
}

// Uses the library's own encoder so expected and actual output share one format; value() assumes
// encoding succeeds.
std::string document_of(const Current& session) { return encode_session(session).value(); }

// One bar of 2/4 at 300 BPM: an attack of 500 ms (2400 ticks) is longer than the whole story.
Current one_bar_session() {
  Current session = default_session();
  session.settings.meter = Meter{2, 4};
  // At 300 BPM a quarter lasts 200 ms, and 2400 ticks for 500 ms make a quarter 960 ticks, so the
  // 2/4 bar is 1920 ticks or 400 ms, shorter than the attack set below.
  session.tempo = 300.0;
  const std::uint64_t motif = add_motif(session, "m", Phrase{{Note{0, 480, 60, 100}}, 1920}).value();
  EXPECT_TRUE(add_block(session, 0, motif, Role::Statement, 1).ok());
  refresh_blocks(session);
  // Set last; the compile and export tests show this attack only fails when compensation is asked
  // for.
  session.performance.voices[0].attack_ms = 500;
  return session;
}

// Rebuilds compile's JSON from a CompiledPerformance: one object per event in order, commas only
// between events, the kind written by enum index from EVENT_KIND_NAMES, then length, lead and a
// closing newline.
std::string expected_compile_output(const CompiledPerformance& compiled) {
  std::string text = "{\"events\":[";
  for (std::size_t i = 0; i < compiled.events.size(); ++i) {
    const ScheduledEvent& e = compiled.events[i];
    if (i > 0) text += ',';
    text += fill(
        "{\"time\":{},\"role\":{},\"kind\":\"{}\",\"channel\":{},\"data1\":{},\"data2\":{},\"rest\":{},"
        "\"wrapped\":{}}",
        e.time, e.role, EVENT_KIND_NAMES[static_cast<std::size_t>(e.kind)], e.channel, e.data1, e.data2,
        e.rest, e.wrapped);
  }
  return text + fill("],\"length\":{},\"lead\":{}}\n", compiled.length, compiled.lead);
}

class MidiCommandsTest : public testing::TempDirTest {
 protected:
  // Writes content to a file in the test's temporary directory and returns its path for use as a
  // command argument; the write must succeed.
  std::string write(const std::string& name, const std::string& content) const {
    std::string target = path(name);
    EXPECT_TRUE(write_new_file(target, content).ok());
    return target;
  }
};

TEST_F(MidiCommandsTest, InspectPrintsWhatTheImporterReads) {
  // A path argument reads from disk; "-" below makes inspect read the bytes given as standard
  // input.
  const Outcome three = run_tool({"inspect", write("three.mid", three_chunk_file())});
  EXPECT_EQ(three.status, EXIT_OK) << three.err;
  EXPECT_EQ(three.out, THREE_CHUNK_INSPECTED);
  EXPECT_EQ(three.err, "");

  const Outcome bare = run_tool({"inspect", "-"}, bare_file());
  EXPECT_EQ(bare.status, EXIT_OK) << bare.err;
  EXPECT_EQ(bare.out, BARE_INSPECTED);
}

TEST_F(MidiCommandsTest, InspectWritesFileTemposInPlainDecimals) {
  struct Case {
    int micros[3];  // per quarter note, big-endian
    const char* tempo;
  };
  // The three bytes are microseconds per quarter note and the printed tempo is 60,000,000 divided
  // by them: 1 gives 60000000.0 and 3 gives 20000000.0, so whole values keep their .0.
  const Case cases[] = {
      {{0x00, 0x00, 0x01}, "60000000.0"},
      {{0x00, 0x00, 0x03}, "20000000.0"},
      {{0xFF, 0xFF, 0xFF}, "3.576278899686271"},
      {{0x07, 0xA1, 0x20}, "120.0"},
  };
  for (const Case& c : cases) {
    const std::string track = bytes({0x00, 0xFF, 0x51, 0x03, c.micros[0], c.micros[1], c.micros[2]}) +
                              bytes({0x00, 0x90, 60, 100, 0x87, 0x40, 0x80, 60, 0}) + END_OF_TRACK;
    const Outcome outcome = run_tool({"inspect", "-"}, midi_file(0, 960, {track}));
    EXPECT_EQ(outcome.status, EXIT_OK) << outcome.err;
    // rfind from position 0 can only match at the start, so this checks that the output begins
    // with the tempo followed directly by the meter key.
    EXPECT_EQ(outcome.out.rfind(std::string("{\"tempo\":") + c.tempo + ",\"meter\":", 0), 0u) << outcome.out;
  }
}

TEST_F(MidiCommandsTest, InspectFailuresPrintTheMessageOnly) {
  const std::string missing = path("missing.mid");
  // Appending MIDI_FILE_LIMIT zero bytes to a valid file puts it over the limit by the file's own
  // length.
  const std::string too_large = three_chunk_file() + std::string(MIDI_FILE_LIMIT, '\0');
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string message;  // the start of the one line on standard error
  };
  // The same oversized bytes give one message when read from a path and another from standard
  // input; the missing file's message goes on with a system reason, so only its prefix is fixed.
  const Case cases[] = {
      {{"inspect", missing}, "", "Cannot open " + missing + ": "},
      {{"inspect", write("large.mid", too_large)}, "", "File exceeds the 4 MiB limit.\n"},
      {{"inspect", "-"}, too_large, "MIDI file exceeds 4 MiB.\n"},
      {{"inspect", write("session.json", "{\"version\":4}")}, "", "Select a standard .mid MIDI file.\n"},
      {{"inspect", "-"}, three_chunk_file().substr(0, 40), "Truncated MIDI file.\n"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = run_tool(c.args, c.input);
    EXPECT_EQ(outcome.status, EXIT_FAILED) << c.message;
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err.rfind(c.message, 0), 0u) << outcome.err;
    // The first newline must be the last character, so the error is exactly one line.
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
  }
}

TEST_F(MidiCommandsTest, WrongArgumentsAreUsageErrors) {
  const std::string midi = write("three.mid", three_chunk_file());
  struct Case {
    std::vector<std::string> args;
    const char* reason;
  };
  // Standard input always holds a valid MIDI file, so only the arguments can fail. Track numbers
  // count note tracks from 1: 0, negatives and trailing letters are not numbers, 3 is missing
  // because the conductor chunk has no notes, and a number too large for any integer is still
  // reported as a missing track.
  const Case cases[] = {
      {{"inspect"}, "missing MIDI file"},
      {{"inspect", "a.mid", "b.mid"}, "unexpected argument 'b.mid'"},
      {{"import"}, "missing MIDI file"},
      {{"import", midi, "--track", "0"}, "'--track 0' is not a track number"},
      {{"import", midi, "--track=x"}, "'--track x' is not a track number"},
      {{"import", midi, "--track", "-1"}, "'--track -1' is not a track number"},
      {{"import", midi, "--track", "2b"}, "'--track 2b' is not a track number"},
      {{"import", midi, "--track", "3"}, "no note track 3"},
      {{"import", midi, "--track", "99999999999999999999999"}, "no note track 99999999999999999999999"},
      {{"import", midi, "--template", "rondo"}, "unknown template 'rondo'"},
      {{"import", "-", "--session", "-"}, "MIDI and --session cannot both be standard input"},
      {{"import", midi, "--harmony=yes"}, "option '--harmony' takes no value"},
      {{"export"}, "missing --out PATH"},
      {{"export", "a.json", "b.json", "--out", "x.mid"}, "unexpected argument 'b.json'"},
      {{"compile", "--compensate", "--compensate"}, "option '--compensate' given twice"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = run_tool(c.args, three_chunk_file());
    EXPECT_EQ(outcome.status, EXIT_USAGE) << c.reason;
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err.find(c.reason), std::string::npos) << outcome.err;
    // Each usage error also prints the usage line of the command named first.
    EXPECT_NE(outcome.err.find("usage: sorto " + c.args[0]), std::string::npos) << outcome.err;
  }
}

TEST_F(MidiCommandsTest, ImportAddsTheTrackAsAMotifToTheDefaultSession) {
  const std::string midi_bytes = three_chunk_file();
  const MidiFile file = parse_midi_file(midi_bytes).value();
  struct Case {
    std::vector<std::string> options;
    std::size_t track;
    Template layout;
    std::string status;
  };
  // Options map to apply_track's arguments: no options mean track index 0 and StoryArc, and
  // --track 2 is index 1, the chunk inspect calls Track 3. Both the separate and the = form of
  // --template are accepted.
  const Case cases[] = {
      {{},
       0,
       Template::StoryArc,
       "Added Lead to the bin. Click its notes to lock what must survive. Session meter set to 3/4 from the "
       "file.\n"},
      {{"--track", "2", "--template", "build"},
       1,
       Template::Build,
       "Added Track 3 to the bin. Click its notes to lock what must survive. Controllers, pitch bend, "
       "program "
       "changes, SysEx, or later tempo events are not imported. Preview uses a single tempo. Session meter "
       "set to "
       "3/4 from the file.\n"},
      {{"--template", "question-answer"}, 0, Template::QuestionAndAnswer, ""},
      {{"--template=breathe"}, 0, Template::Breathe, ""},
  };
  // Numbers each case's file so every case writes to a new path.
  int written = 0;
  for (const Case& c : cases) {
    std::vector<std::string> args = {"import",
                                     write("song" + std::to_string(++written) + ".mid", midi_bytes)};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Outcome outcome = run_tool(args);
    ASSERT_EQ(outcome.status, EXIT_OK) << outcome.err;
    // The expected session comes from apply_track on a fresh default session without harmony, so
    // standard output must equal its encoding byte for byte.
    const AppliedTrack applied = apply_track(default_session(), file, c.track, false, c.layout).value();
    EXPECT_EQ(outcome.out, document_of(applied.session) + "\n");
    // Only the first two cases spell out the status; every case still requires standard error to
    // be apply_track's status plus a newline.
    if (!c.status.empty()) {
      EXPECT_EQ(outcome.err, c.status);
    }
    EXPECT_EQ(outcome.err, applied.status + "\n");
  }

  // The file's tempo and meter come along with the first motif.
  const Current imported = load_session(run_tool({"import", "-"}, midi_bytes).out).value();
  EXPECT_EQ(imported.tempo, 120.0);
  EXPECT_EQ(imported.settings.meter, (Meter{3, 4}));
  EXPECT_EQ(imported.motifs.size(), 1u);
  EXPECT_FALSE(imported.blocks.empty());
}

TEST_F(MidiCommandsTest, ImportBuildsOnAGivenSession) {
  const std::string midi = write("three.mid", three_chunk_file());
  const MidiFile file = parse_midi_file(three_chunk_file()).value();
  const Current demo = demo_session();
  const std::string session = write("demo.json", document_of(demo));

  // --harmony becomes apply_track's true harmony argument, applied to the session read from
  // demo.json.
  const Outcome harmony = run_tool({"import", midi, "--harmony", "--session", session});
  ASSERT_EQ(harmony.status, EXIT_OK) << harmony.err;
  EXPECT_EQ(harmony.err, "Harmony imported from Lead. Blocks follow it now.\n");
  EXPECT_EQ(harmony.out,
            document_of(apply_track(demo, file, 0, true, Template::StoryArc).value().session) + "\n");

  // A second motif keeps the session's meter and tempo and says so.
  const Outcome motif = run_tool({"import", midi, "--session", "-"}, document_of(demo));
  ASSERT_EQ(motif.status, EXIT_OK) << motif.err;
  EXPECT_EQ(
      motif.err,
      "Added Lead to the bin. Click its notes to lock what must survive. The file is in 3/4; the session "
      "stays in 4/4.\n");
  const Current after = load_session(motif.out).value();
  EXPECT_EQ(after.motifs.size(), demo.motifs.size() + 1);
  EXPECT_EQ(after.tempo, demo.tempo);
}

TEST_F(MidiCommandsTest, ImportFailuresChangeNothing) {
  const std::string chord = write("chord.mid", chord_file());
  const MidiFile chord_midi = parse_midi_file(chord_file()).value();
  // The chord file parses but apply_track rejects it; the message is taken from apply_track itself
  // rather than written out here.
  const std::string motif_error =
      apply_track(default_session(), chord_midi, 0, false, Template::StoryArc).error();
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string message;
  };
  // Failures cover the motif, the session version, a file that stops after its four-byte header
  // tag, and a missing path; none may print a session.
  const Case cases[] = {
      {{"import", chord}, "", motif_error + "\n"},
      {{"import", write("three.mid", three_chunk_file()), "--session", "-"},
       "{\"version\":5}",
       "Unsupported session version.\n"},
      {{"import", "-"}, "MThd", "Truncated MIDI file.\n"},
      {{"import", path("missing.mid")}, "", "Cannot open " + path("missing.mid") + ": "},
  };
  for (const Case& c : cases) {
    const Outcome outcome = run_tool(c.args, c.input);
    EXPECT_EQ(outcome.status, EXIT_FAILED) << c.message;
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err.rfind(c.message, 0), 0u) << outcome.err;
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
  }
}

TEST(CliCompile, PrintsTheCompiledEventsInOrder) {
  const Current demo = demo_session();
  const Phrase timeline = render_storyboard(demo).value();
  // With no path, compile reads the session from standard input and must print exactly what
  // compile_performance gives for the rendered storyboard without compensation.
  const Outcome plain = run_tool({"compile"}, document_of(demo));
  ASSERT_EQ(plain.status, EXIT_OK) << plain.err;
  EXPECT_EQ(
      plain.out,
      expected_compile_output(
          compile_performance(timeline, demo.performance, demo.tempo, false, demo.settings.meter).value()));
  EXPECT_EQ(plain.err, "");

  // Two roles, an attack and a curve: negative times, wrapped copies and controller changes.
  Current shaped = demo;
  shaped.performance.mode = RoleMode::Alternating;
  shaped.performance.voices[1].attack_ms = 100;
  shaped.performance.voices[1].controller.enabled = true;
  shaped.performance.voices[1].controller.rest = 5;
  const CompiledPerformance compiled =
      compile_performance(timeline, shaped.performance, shaped.tempo, true, shaped.settings.meter).value();
  // "-" names standard input explicitly, and --compensate passes true to compile_performance.
  const Outcome compensated = run_tool({"compile", "-", "--compensate"}, document_of(shaped));
  ASSERT_EQ(compensated.status, EXIT_OK) << compensated.err;
  EXPECT_EQ(compensated.out, expected_compile_output(compiled));
  EXPECT_GT(compiled.lead, 0u);
  // The controller change for role 1 must sit at minus the lead, carrying the rest of 5 set above.
  EXPECT_NE(compensated.out.find(
                fill("{\"time\":-{},\"role\":1,\"kind\":\"ControlChange\",\"channel\":1,\"data1\":1,"
                     "\"data2\":0,\"rest\":5,\"wrapped\":false}",
                     compiled.lead)),
            std::string::npos);
  EXPECT_NE(compensated.out.find("\"wrapped\":true}"), std::string::npos);
}

TEST(CliCompile, CompensationIsTheFlagsChoice) {
  const std::string session = document_of(one_bar_session());
  const Outcome plain = run_tool({"compile"}, session);
  EXPECT_EQ(plain.status, EXIT_OK) << plain.err;
  // Without compensation the one-bar story compiles to length 1920, the 2/4 bar, with no lead.
  EXPECT_NE(plain.out.find(",\"length\":1920,\"lead\":0}\n"), std::string::npos) << plain.out;

  const Outcome compensated = run_tool({"compile", "--compensate"}, session);
  // With compensation the 500 ms attack cannot fit the 400 ms bar, so compile fails and prints
  // only the message.
  EXPECT_EQ(compensated.status, EXIT_FAILED);
  EXPECT_EQ(compensated.out, "");
  EXPECT_EQ(compensated.err, std::string(messages::ATTACK_TOO_LONG) + "\n");

  // A session holding only its version has no blocks, and compile refuses it.
  const Outcome empty = run_tool({"compile"}, "{\"version\":4}");
  EXPECT_EQ(empty.status, EXIT_FAILED);
  EXPECT_EQ(empty.err, "Add blocks to the storyboard first.\n");
}

TEST_F(MidiCommandsTest, ExportWritesWhatTheWriterMakesAndNeverOverwrites) {
  const Current demo = demo_session();
  // Export is expected to write exactly these bytes, rendered in 4/4.
  const std::string expected =
      write_midi_file(render_storyboard(demo).value(), demo.performance, demo.tempo, 4, 4).value();
  const std::string session = write("demo.json", document_of(demo));

  // An --out path without .mid gets the extension added, and the final path is printed.
  const Outcome first = run_tool({"export", session, "--out", path("story")});
  ASSERT_EQ(first.status, EXIT_OK) << first.err;
  EXPECT_EQ(first.out, path("story.mid") + "\n");
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(read_file(path("story.mid")), expected);

  // Exporting to the existing file fails with a message pointing to a new name and leaves the
  // earlier bytes unchanged.
  const Outcome again = run_tool({"export", "--out", path("story.mid")}, document_of(demo));
  EXPECT_EQ(again.status, EXIT_FAILED);
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(again.err.rfind("Cannot create " + path("story.mid") + ": ", 0), 0u) << again.err;
  EXPECT_NE(again.err.find(". Choose a new filename if it already exists.\n"), std::string::npos)
      << again.err;
  EXPECT_EQ(read_file(path("story.mid")), expected);

  // --out - sends the MIDI bytes to standard output instead of a file.
  const Outcome piped = run_tool({"export", session, "--out", "-"});
  ASSERT_EQ(piped.status, EXIT_OK) << piped.err;
  EXPECT_EQ(piped.out, expected);
  EXPECT_EQ(piped.err, "");
}

TEST_F(MidiCommandsTest, ExportFollowsTheSessionsSoundRoles) {
  Current alternating = demo_session();
  alternating.performance.mode = RoleMode::Alternating;
  const Outcome two_roles = run_tool({"export", "--out", "-"}, document_of(alternating));
  ASSERT_EQ(two_roles.status, EXIT_OK) << two_roles.err;
  // The header is a 4-byte tag, 4 size bytes and 2 format bytes, so bytes 10 and 11 hold the track
  // count, here 3.
  EXPECT_EQ(two_roles.out.substr(10, 2), bytes({0, 3}));  // conductor and both roles

  // Compensated export asks for the attack the story cannot hold; plain export does not.
  Current compensated = one_bar_session();
  const Outcome plain = run_tool({"export", "--out", "-"}, document_of(compensated));
  EXPECT_EQ(plain.status, EXIT_OK) << plain.err;
  // Compensation now comes from the session's compensated_export field, not a flag; the failed
  // export must create no file.
  compensated.performance.compensated_export = true;
  const Outcome failed = run_tool({"export", "--out", path("late")}, document_of(compensated));
  EXPECT_EQ(failed.status, EXIT_FAILED);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err, std::string(messages::ATTACK_TOO_LONG) + "\n");
  EXPECT_FALSE(fs::exists(path("late.mid")));

  // An empty session fails before any file is created.
  const Outcome empty = run_tool({"export", "--out", path("empty")}, "{\"version\":4}");
  EXPECT_EQ(empty.status, EXIT_FAILED);
  EXPECT_EQ(empty.err, "Add blocks to the storyboard first.\n");
  EXPECT_FALSE(fs::exists(path("empty.mid")));
}

}  // namespace
}  // namespace sorto::cli
