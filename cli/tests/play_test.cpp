/*
 * Tests that a session renders to a stereo 32-bit float WAV and that the `play` command writes it
 * out. A one-bar session is rendered with audition_wav at two sample rates, and its little-endian
 * RIFF header is decoded by hand to check every field and the block-padded data length. A second
 * test shows the rendered bytes ignore the session's MIDI output, looping and attack settings. The
 * command is then run in-process through run_tool against files, standard output and bad
 * arguments, checking exit status, both streams and exact or prefix error text.
 */
#include "play.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "sorto/cli/run.hpp"
#include "sorto/session_json.hpp"
#include "tool_runner.hpp"

namespace sorto::cli {
namespace {

// One bar of 4/4 at 120 BPM: the clock runs 120 × 960 / (rate × 60) ticks per sample and stops
// at tick 3840, 96000 samples in at 48 kHz and 16000 at 8 kHz.
Current tiny_session() {
  Current session = default_session();
  session.tempo = 120.0;
  Phrase motif;
  motif.length = 3840;
  // Two quarter notes, pitch 60 at tick 0 and pitch 67 at tick 1920, inside a 3840-tick phrase,
  // which is one 4/4 bar.
  motif.notes = {Note{0, 960, 60, 100}, Note{1920, 960, 67, 100}};
  const auto motif_id = add_motif(session, "Tiny", motif);
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return from the function and so only
  // work in functions returning void.
  EXPECT_TRUE(motif_id.ok());
  EXPECT_TRUE(add_block(session, 0, *motif_id, Role::Statement, 1).ok());
  return session;
}

// Reads four bytes as a little-endian value, starting from the highest byte and shifting each
// lower one in. For example, bytes 12 00 00 00 give 18. The cast to unsigned char keeps bytes of
// 0x80 and above from sign-extending.
std::uint32_t u32_at(const std::string& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
  return value;
}

// The same little-endian read for two bytes, for example 03 00 giving 3.
std::uint16_t u16_at(const std::string& bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                                    static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

TEST(PlayWav, HeaderAndLengthCoverEveryBlockUpToTheStop) {
  struct Case {
    double rate;
    std::uint32_t blocks;  // the block holding the stopping sample, counted from 1
  };
  // The table assumes blocks of 512 samples. At 48 kHz, 96000 / 512 = 187 whole blocks, so the
  // stopping sample lies in block 188. At 8 kHz, 16000 / 512 = 31, so it lies in block 32.
  const Case cases[] = {{48000, 96000 / 512 + 1}, {8000, 16000 / 512 + 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    const auto wav = audition_wav(tiny_session(), c.rate);
    ASSERT_TRUE(wav.ok()) << wav.error();
    // Each frame holds two channels of 4-byte floats, 8 bytes in all. At 48 kHz that is 188 × 512
    // × 8 = 770048 bytes.
    const std::uint32_t data_bytes = c.blocks * PLAY_BLOCK_SAMPLES * 8;
    // The 58-byte header is made of 12 bytes for RIFF and WAVE, 8 + 18 for fmt, 8 + 4 for fact,
    // and the 8-byte data chunk header.
    ASSERT_EQ(wav->size(), 58 + data_bytes);
    EXPECT_EQ(wav->substr(0, 4), "RIFF");
    // The RIFF size counts everything after its own 8-byte chunk header, so it is 58 − 8 + data.
    EXPECT_EQ(u32_at(*wav, 4), 50 + data_bytes);
    EXPECT_EQ(wav->substr(8, 8), "WAVEfmt ");
    // The fmt chunk is 18 bytes rather than 16 because it carries the cbSize field checked below.
    EXPECT_EQ(u32_at(*wav, 16), 18u);
    EXPECT_EQ(u16_at(*wav, 20), 3u);  // IEEE float
    EXPECT_EQ(u16_at(*wav, 22), 2u);
    EXPECT_EQ(u32_at(*wav, 24), static_cast<std::uint32_t>(c.rate));
    // Byte rate is the sample rate times the 8-byte frame, and the block alignment at offset 32 is
    // that same 8.
    EXPECT_EQ(u32_at(*wav, 28), static_cast<std::uint32_t>(c.rate) * 8);
    EXPECT_EQ(u16_at(*wav, 32), 8u);
    EXPECT_EQ(u16_at(*wav, 34), 32u);
    EXPECT_EQ(u16_at(*wav, 36), 0u);  // cbSize: no extension
    // Float formats carry a fact chunk whose 4-byte body is the frame count, here the whole padded
    // length.
    EXPECT_EQ(wav->substr(38, 4), "fact");
    EXPECT_EQ(u32_at(*wav, 42), 4u);
    EXPECT_EQ(u32_at(*wav, 46), c.blocks * PLAY_BLOCK_SAMPLES);  // frames
    EXPECT_EQ(wav->substr(50, 4), "data");
    EXPECT_EQ(u32_at(*wav, 54), data_bytes);

    bool sounding = false;
    bool channels_equal = true;
    // Walks frame by frame, comparing the left 4 bytes with the right 4. The frame counts as
    // sounding if any left sample has a nonzero bit pattern.
    for (std::size_t at = 58; at < wav->size(); at += 8) {
      channels_equal = channels_equal && wav->compare(at, 4, *wav, at + 4, 4) == 0;
      sounding = sounding || u32_at(*wav, at) != 0;
    }
    EXPECT_TRUE(channels_equal);
    EXPECT_TRUE(sounding);
    // A stopped player renders silence: the samples after the stop are zero.
    EXPECT_EQ(u32_at(*wav, wav->size() - 8), 0u);
  }
}

// Auditioned as the internal voice, once: MIDI output, compensation and looping in the session
// change nothing.
TEST(PlayWav, IgnoresAuditionOutputAndLooping) {
  const Current plain = tiny_session();
  Current midi = plain;
  midi.audition = Audition::Midi;
  midi.looping = true;
  midi.performance.voices[0].attack_ms = 50;
  // Compared with == inside EXPECT_TRUE so that a mismatch does not print both WAVs.
  EXPECT_TRUE(audition_wav(midi, 48000).value() == audition_wav(plain, 48000).value());
}

using PlayCommandFiles = testing::TempDirTest;

TEST_F(PlayCommandFiles, WritesNewFilesOrStandardOutputAndReportsFailures) {
  const std::string session_path = make_file("tiny.json", encode_session(tiny_session()).value());
  // The commands below that give no --rate are compared against this 48 kHz render.
  const std::string expected = audition_wav(tiny_session(), 48000).value();

  const std::string target = path("take");
  // The target has no extension; the command appends ".wav" and prints the full path on standard
  // output.
  Outcome outcome = run_tool({"play", session_path, "--out", target});
  EXPECT_EQ(outcome.status, EXIT_OK) << outcome.err;
  EXPECT_EQ(outcome.out, target + ".wav\n");
  // Compared as a whole, not printed: a mismatch would dump megabytes.
  EXPECT_TRUE(read_file(target + ".wav") == expected);

  // The same target again now names an existing file. The command refuses with "Cannot create" and
  // leaves standard output empty.
  outcome = run_tool({"play", session_path, "--out", target});
  EXPECT_EQ(outcome.status, EXIT_FAILED);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err.rfind("Cannot create ", 0), 0u) << outcome.err;

  // With no session path the session is read from standard input, and "--out -" sends the WAV
  // bytes to standard output.
  outcome = run_tool({"play", "--out", "-", "--rate", "8000"}, encode_session(tiny_session()).value());
  EXPECT_EQ(outcome.status, EXIT_OK);
  EXPECT_TRUE(outcome.out == audition_wav(tiny_session(), 8000).value());

  struct Rejected {
    std::vector<std::string> args;
    int status;
    std::string err;  // exact for failed operations, a prefix for usage errors
  };
  // Rates that parse as plain digits but are not accepted fail as operations, with an exact
  // message: 0, 7999, 384001, and one too large for 64 bits. Text that is not plain digits is a
  // usage error. That covers a sign, surrounding space, a fraction or a suffix, as well as an
  // empty or missing --out.
  const Rejected failures[] = {
      {{"play", session_path, "--out", "-", "--rate", "7999"}, EXIT_FAILED, "Unsupported sample rate.\n"},
      {{"play", session_path, "--out", "-", "--rate", "384001"}, EXIT_FAILED, "Unsupported sample rate.\n"},
      {{"play", session_path, "--out", "-", "--rate", "0"}, EXIT_FAILED, "Unsupported sample rate.\n"},
      {{"play", session_path, "--out", "-", "--rate", "99999999999999999999999"},
       EXIT_FAILED,
       "Unsupported sample rate.\n"},
      {{"play", session_path, "--out", "-", "--rate", "-48000"}, EXIT_USAGE, "sorto play: "},
      {{"play", session_path, "--out", "-", "--rate", "+48000"}, EXIT_USAGE, "sorto play: "},
      {{"play", session_path, "--out", "-", "--rate", " 48000"}, EXIT_USAGE, "sorto play: "},
      {{"play", session_path, "--out", "-", "--rate", "48000 "}, EXIT_USAGE, "sorto play: "},
      {{"play", session_path, "--out", "-", "--rate", "44100.5"}, EXIT_USAGE, "sorto play: "},
      {{"play", session_path, "--out", "-", "--rate", "48k"}, EXIT_USAGE, "sorto play: "},
      {{"play", session_path, "--out", ""}, EXIT_USAGE, "sorto play: "},
      {{"play", session_path, "--out="}, EXIT_USAGE, "sorto play: "},
      {{"play", session_path}, EXIT_USAGE, "sorto play: "},
  };
  for (const Rejected& failure : failures) {
    outcome = run_tool(failure.args);
    EXPECT_EQ(outcome.status, failure.status) << failure.args.back();
    EXPECT_TRUE(outcome.out.empty()) << failure.args.back();
    // Usage errors are matched only by their "sorto play: " prefix, since the rest of the message
    // is free text.
    if (failure.status == EXIT_USAGE) {
      EXPECT_EQ(outcome.err.rfind(failure.err, 0), 0u) << outcome.err;
    } else {
      EXPECT_EQ(outcome.err, failure.err);
    }
  }
}

}  // namespace
}  // namespace sorto::cli
