/*
 * Drives the command-line entry point `run` in-process and checks exit status, standard output and
 * standard error for each command. The cases cover help, usage errors, reading sessions from files
 * or standard input, refresh, render, one-line failure messages, input size limits, and how far
 * standard input is read. They also check demo output with its rollback on failure, and refusal to
 * write onto existing paths. Throughout, a failure leaves standard output empty; usage errors
 * return EXIT_USAGE and failed operations EXIT_FAILED.
 */
#include "sorto/cli/run.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "sorto/app/files.hpp"
#include "sorto/json_writer.hpp"
#include "sorto/render.hpp"
#include "sorto/session_json.hpp"
#include "tool_runner.hpp"

namespace sorto::cli {
namespace {

namespace fs = std::filesystem;

// The demo session encoded as session JSON, used as the exact text that validate, refresh and demo
// must agree with.
std::string demo_document() { return encode_session(demo_session()).value(); }

using CliRunTest = testing::TempDirTest;

TEST(CliHelp, GoesToStandardOutputAndSucceeds) {
  // Help wins over anything else on the line, even a session path given before it, and is always
  // printed to standard output.
  const std::vector<std::vector<std::string>> cases = {
      {"--help"},
      {"-h"},
      {"demo", "--help"},
      {"refresh", "--help"},
      {"render", "-h"},
      {"validate", "--help"},
      {"refresh", "x.json", "--help"},
      {"import", "--help"},
      {"compile", "--help"},
      {"export", "-h"},
      {"inspect", "--help"},
      {"names", "--help"},
  };
  for (const auto& args : cases) {
    const Outcome outcome = run_tool(args);
    EXPECT_EQ(outcome.status, EXIT_OK) << args[0];
    EXPECT_EQ(outcome.out.rfind("usage: sorto", 0), 0u) << outcome.out;
    EXPECT_EQ(outcome.err, "");
  }
}

TEST(CliUsage, WrongArgumentsExitWithStatusTwo) {
  struct Case {
    std::vector<std::string> args;
    const char* reason;
  };
  const Case cases[] = {
      {{}, "no command given"},
      {{"frobnicate"}, "unknown command 'frobnicate'"},
      {{"-x"}, "unknown option '-x'"},
      {{"refresh", "a.json", "b.json"}, "unexpected argument 'b.json'"},
      {{"validate", "--out", "x"}, "unknown option '--out'"},
      {{"render", "-q"}, "unknown option '-q'"},
      {{"demo", "--out"}, "option '--out' needs a value"},
      {{"demo", "--out="}, "option '--out' needs a value"},
      {{"demo", "--out", ""}, "option '--out' needs a value"},
      {{"export", "--out", ""}, "option '--out' needs a value"},
      {{"demo", "--out=a", "--out", "b"}, "option '--out' given twice"},
      {{"demo", "extra"}, "unexpected argument 'extra'"},
      {{"names", "scales"}, "unexpected argument 'scales'"},
  };
  for (const Case& c : cases) {
    // Every case gets a minimal version-4 document on standard input, so that the argument, not
    // the input, is what fails.
    const Outcome outcome = run_tool(c.args, "{\"version\":4}");
    EXPECT_EQ(outcome.status, EXIT_USAGE) << c.reason;
    EXPECT_EQ(outcome.out, "");
    // The message has to hold both the specific reason and the usage text.
    EXPECT_NE(outcome.err.find(c.reason), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("usage: sorto"), std::string::npos) << outcome.err;
  }
}

TEST_F(CliRunTest, ValidateReadsAFileOrStandardInput) {
  const std::string file = path("session.json");
  ASSERT_TRUE(write_new_file(file, demo_document()).ok());
  const Outcome from_file = run_tool({"validate", file});
  const Outcome from_dash = run_tool({"validate", "-"}, demo_document());
  const Outcome from_stdin = run_tool({"validate"}, demo_document());
  // A path, "-", and no argument at all all read the same document and print "ok".
  for (const Outcome& outcome : {from_file, from_dash, from_stdin}) {
    EXPECT_EQ(outcome.status, EXIT_OK) << outcome.err;
    EXPECT_EQ(outcome.out, "ok\n");
    EXPECT_EQ(outcome.err, "");
  }
}

TEST(CliRefresh, GivesBlocksWithoutOptionsTheirOptionsBack) {
  Current stripped = demo_session();
  for (Block& block : stripped.blocks) block.options.clear();
  // Refresh must fill in every block's cleared options so that the output matches the demo
  // document byte for byte, plus a trailing newline.
  const Outcome outcome = run_tool({"refresh"}, encode_session(stripped).value());
  EXPECT_EQ(outcome.status, EXIT_OK) << outcome.err;
  EXPECT_EQ(outcome.out, demo_document() + "\n");
  EXPECT_EQ(outcome.err, "");
}

TEST(CliRender, PrintsTheTimelineAsAPhraseRecord) {
  const Outcome outcome = run_tool({"render"}, demo_document());
  ASSERT_EQ(outcome.status, EXIT_OK) << outcome.err;
  JsonWriter expected;
  // The expected text comes from the library's own phrase writer. Render output therefore has to
  // be the storyboard rendered and written exactly that way, lock flags included.
  write_phrase(expected, render_storyboard(demo_session()).value());
  EXPECT_EQ(outcome.out, expected.text() + "\n");
  EXPECT_NE(outcome.out.find("\"rhythm_locked\":"), std::string::npos);
}

TEST_F(CliRunTest, FailuresPrintOneMessageLineAndNothingElse) {
  const std::string missing = path("missing.json");
  // Exactly SESSION_FILE_LIMIT bytes: 13 characters of JSON padded with limit − 13 spaces.
  // Trailing spaces are valid JSON, so this passes at the end, while one more space crosses the
  // limit.
  const std::string at_limit = "{\"version\":4}" + std::string(SESSION_FILE_LIMIT - 13, ' ');
  const std::string over_limit_file = path("large.json");
  ASSERT_TRUE(write_new_file(over_limit_file, at_limit + " ").ok());
  struct Case {
    std::vector<std::string> args;
    std::string input;
    // rfind("", 0) returns 0, so an empty message matches any text, and only the single-line rule
    // applies.
    std::string message;  // an empty one only asks for a single line
  };
  const Case cases[] = {
      {{"validate"}, "{\"version\":5}", "Unsupported session version."},
      {{"render"}, "{\"version\":4}", "Add blocks to the storyboard first."},
      {{"refresh"}, at_limit + " ", "Session exceeds the 16 MiB limit."},
      {{"refresh", over_limit_file}, "", "File exceeds the 16 MiB limit."},
      {{"validate"},
       std::string("{\"version\":4}\0garbage", 21),
       "The session file could not be read: invalid JSON (unexpected byte 0x00) at line 1, column 14."},
      {{"validate"}, "{\"version\":4,", ""},
      {{"validate"}, "", ""},
      {{"validate", missing}, "", "Cannot open " + missing + ": "},
  };
  for (const Case& c : cases) {
    const Outcome outcome = run_tool(c.args, c.input);
    EXPECT_EQ(outcome.status, EXIT_FAILED) << c.message;
    EXPECT_EQ(outcome.out, "");
    ASSERT_FALSE(outcome.err.empty());
    EXPECT_EQ(outcome.err.rfind(c.message, 0), 0u) << outcome.err;
    // The only newline in the message must be its last character.
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
  }
  const Outcome exactly_at_limit = run_tool({"validate"}, at_limit);
  EXPECT_EQ(exactly_at_limit.status, EXIT_OK) << exactly_at_limit.err;
}

// Calls run directly instead of run_tool so the input stream stays alive to be queried with tellg
// afterwards.
TEST(CliInput, StandardInputIsReadOneBytePastTheLimitAtMost) {
  struct Case {
    std::vector<std::string> args;
    std::size_t limit;
    std::string message;
  };
  const Case cases[] = {
      {{"validate"}, SESSION_FILE_LIMIT, "Session exceeds the 16 MiB limit.\n"},
      {{"inspect", "-"}, MIDI_FILE_LIMIT, "MIDI file exceeds 4 MiB.\n"},
      {{"import", "-"}, MIDI_FILE_LIMIT, "MIDI file exceeds 4 MiB.\n"},
  };
  for (const Case& c : cases) {
    // The input is 4096 bytes over each limit. The read position left at limit + 1 shows reading
    // stops at the first byte past the limit.
    std::istringstream in(std::string(c.limit + 4096, ' '));
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(run(c.args, in, out, err), EXIT_FAILED);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), c.message);
    EXPECT_EQ(static_cast<std::size_t>(in.tellg()), c.limit + 1) << c.message;
  }
}

TEST_F(CliRunTest, DemoWritesTheSessionAsSaveWouldAndNeverOverwrites) {
  // The folder does not exist yet; demo creates the nested path itself.
  const std::string dir = path("nested/demo");
  const std::string session = dir + "/demo-session.json";
  const std::string story = dir + "/demo-story.mid";
  const std::string wav = dir + "/demo-story.wav";

  const Outcome first = run_tool({"demo", "--out", dir});
  ASSERT_EQ(first.status, EXIT_OK) << first.err;
  // Demo writes and prints three files in order: the session, the MIDI story and the WAV.
  EXPECT_EQ(first.out, session + "\n" + story + "\n" + wav + "\n");
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(read_file(session), demo_document());
  const Outcome exported = run_tool({"export", session, "--out", "-"});
  ASSERT_EQ(exported.status, EXIT_OK) << exported.err;
  // The MIDI file must match what export writes for the saved session, and the WAV must match what
  // play writes for it.
  EXPECT_EQ(read_file(story), exported.out);
  const Outcome played = run_tool({"play", session, "--out", "-"});
  ASSERT_EQ(played.status, EXIT_OK) << played.err;
  EXPECT_TRUE(read_file(wav) == played.out);

  // The trailing slash in the "--out=" form is not doubled in the error's path. The refusal
  // happens at the session file, which keeps its first contents.
  const Outcome second = run_tool({"demo", "--out=" + dir + "/"});
  EXPECT_EQ(second.status, EXIT_FAILED);
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err.rfind("Cannot create " + session + ": ", 0), 0u) << second.err;
  EXPECT_EQ(read_file(session), demo_document());
}

// A run that cannot write one of its files takes away the ones it wrote before it, and only those.
TEST_F(CliRunTest, DemoThatFailsPartWayLeavesTheFolderAsItFoundIt) {
  // Each blocker is a file already present that one later output would need. Both blockers stop
  // the run after the session file, and the WAV blocker stops it after the MIDI file too.
  for (const std::string blocker : {"demo-story.mid", "demo-story.wav"}) {
    SCOPED_TRACE(blocker);
    const fs::path dir = path("demo-" + blocker);
    fs::create_directories(dir);
    ASSERT_TRUE(write_new_file((dir / blocker).string(), "theirs").ok());

    const Outcome failed = run_tool({"demo", "--out", dir.string()});
    EXPECT_EQ(failed.status, EXIT_FAILED);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err.rfind("Cannot create ", 0), 0u) << failed.err;
    EXPECT_NE(failed.err.find(blocker + ": "), std::string::npos) << failed.err;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir)) left.push_back(entry.path().filename().string());
    // Only the blocker remains, unchanged, so the files written earlier in the run were removed.
    EXPECT_EQ(left, std::vector<std::string>{blocker});
    EXPECT_EQ(read_file(dir / blocker), "theirs");

    fs::remove(dir / blocker);
    // Once the blocker is gone, a clean retry succeeds, so the failed run left nothing that stands
    // in the way.
    const Outcome retried = run_tool({"demo", "--out", dir.string()});
    EXPECT_EQ(retried.status, EXIT_OK) << retried.err;
  }
}

// Only a path where nothing is gets the default extension; anything there refuses the write.
TEST_F(CliRunTest, OutToSomethingThatExistsIsRefusedNotWrittenBeside) {
  const std::string session = path("session.json");
  ASSERT_TRUE(write_new_file(session, demo_document()).ok());
  const std::string folder = path("folder");
  fs::create_directories(folder);
  // An existing folder, with or without a trailing slash, and the null device must all be refused
  // rather than have an extension appended.
  std::vector<std::string> targets = {folder, folder + "/"};
#ifndef _WIN32
  targets.push_back("/dev/null");
#endif
  for (const std::string& target : targets) {
    for (const char* command : {"export", "play"}) {
      const Outcome outcome = run_tool({command, session, "--out", target});
      EXPECT_EQ(outcome.status, EXIT_FAILED) << command << " " << target;
      EXPECT_EQ(outcome.out, "");
      EXPECT_EQ(outcome.err.rfind("Cannot create " + target + ": ", 0), 0u) << outcome.err;
      EXPECT_NE(outcome.err.find(". Choose a new filename if it already exists.\n"), std::string::npos);
    }
  }
  // No file was created next to the folder under the default extension.
  EXPECT_FALSE(fs::exists(folder + ".mid"));
  EXPECT_FALSE(fs::exists(folder + ".wav"));
  EXPECT_TRUE(fs::is_empty(folder));
#ifndef _WIN32
  // Had the refusal failed, the stray file would be here; it must not stay behind either way.
  std::error_code ignored;
  // The error_code overload does not throw where removal is not permitted. It returns true only if
  // a file was actually removed, which would fail the test.
  EXPECT_FALSE(fs::remove("/dev/null.mid", ignored));
  EXPECT_FALSE(fs::remove("/dev/null.wav", ignored));
#endif
}

}  // namespace
}  // namespace sorto::cli
