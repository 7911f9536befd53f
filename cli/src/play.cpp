#include "play.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "sorto/app/audio_side.hpp"
#include "sorto/app/session_link.hpp"
#include "sorto/cli/run.hpp"
#include "sorto/player.hpp"
#include "sorto/render.hpp"

namespace sorto::cli {
namespace {

constexpr std::uint16_t WAVE_FORMAT_IEEE_FLOAT = 3;
constexpr std::uint16_t CHANNELS = 2;
constexpr std::uint16_t BITS_PER_SAMPLE = 32;
constexpr std::uint32_t FRAME_BYTES = CHANNELS * BITS_PER_SAMPLE / 8;
// The standard form for non-PCM data: an 18-byte format chunk whose extension is empty, and a
// fact chunk with the frame count.
constexpr std::uint32_t FORMAT_CHUNK_BYTES = 18;
constexpr std::uint32_t FACT_CHUNK_BYTES = 4;
constexpr std::uint32_t CHUNK_HEADER_BYTES = 8;
constexpr std::size_t HEADER_BYTES =
    12 + CHUNK_HEADER_BYTES + FORMAT_CHUNK_BYTES + CHUNK_HEADER_BYTES + FACT_CHUNK_BYTES + CHUNK_HEADER_BYTES;

void put_u16(std::string& bytes, std::uint16_t value) {
  bytes += static_cast<char>(value & 0xff);
  bytes += static_cast<char>(value >> 8);
}

void put_u32(std::string& bytes, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((value >> shift) & 0xff);
}

// The RIFF header for `data_bytes` bytes of interleaved stereo float samples.
std::string wav_header(std::uint32_t sample_rate, std::uint32_t data_bytes) {
  std::string header;
  header.reserve(HEADER_BYTES);
  header += "RIFF";
  put_u32(header, static_cast<std::uint32_t>(HEADER_BYTES - 8) + data_bytes);
  header += "WAVE";
  header += "fmt ";
  put_u32(header, FORMAT_CHUNK_BYTES);
  put_u16(header, WAVE_FORMAT_IEEE_FLOAT);
  put_u16(header, CHANNELS);
  put_u32(header, sample_rate);
  put_u32(header, sample_rate * FRAME_BYTES);
  put_u16(header, static_cast<std::uint16_t>(FRAME_BYTES));
  put_u16(header, BITS_PER_SAMPLE);
  put_u16(header, 0);  // no extension
  header += "fact";
  put_u32(header, FACT_CHUNK_BYTES);
  put_u32(header, data_bytes / FRAME_BYTES);
  header += "data";
  put_u32(header, data_bytes);
  return header;
}

// Plain decimal digits; a sign, a space or anything else is not a rate the tool understands.
std::optional<double> parse_rate(std::string_view text) {
  if (text.empty()) return std::nullopt;
  double value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// More blocks than the player can need: the timeline at the session's tempo, the longest attack
// (which bounds the lead-in) and release besides, and the block in which it stops.
std::size_t most_blocks(const Phrase& timeline, double tempo, double sample_rate) {
  const double samples = timeline.length / ticks_per_sample(tempo, sample_rate) +
                         (ATTACK_MS_RANGE.high + RELEASE_MS_RANGE.high) * sample_rate / 1000.0;
  return static_cast<std::size_t>(std::ceil(samples / PLAY_BLOCK_SAMPLES)) + 1;
}

}  // namespace

Result<std::string> audition_wav(const Current& session, double sample_rate) {
  // Heard as the internal voice would play it: no compensation, one pass.
  Current auditioned = session;
  auditioned.audition = Audition::Internal;
  auditioned.looping = false;

  SessionLink link;
  if (const Status committed = link.store.commit(link.store.session_revision(), auditioned); !committed) {
    return fail(committed.error());
  }
  const auto timeline = render_storyboard(auditioned);
  if (!timeline) return fail(timeline.error());
  const auto engine = std::make_unique<PlaybackEngine>();
  if (const Status prepared = engine->prepare_player(sample_rate); !prepared) return fail(prepared.error());
  if (const Status started = link.start_audition(*timeline); !started) return fail(started.error());

  std::string bytes(HEADER_BYTES, '\0');
  EventBatch batch;
  std::array<float, PLAY_BLOCK_SAMPLES> block{};
  const std::size_t block_limit = most_blocks(*timeline, auditioned.tempo, sample_rate);
  std::size_t blocks = 0;
  do {
    begin_block(link.playback, *engine);
    // Offline there is no host: the session's own tempo.
    const BlockSettings settings = block_settings(link.playback, std::nullopt);
    render_frames(*engine, settings, batch, block.data(), static_cast<std::uint32_t>(block.size()),
                  [](std::uint32_t, const EventBatch&) {});
    for (const float sample : block) {
      const auto bits = std::bit_cast<std::uint32_t>(sample);
      for (int channel = 0; channel < CHANNELS; ++channel) put_u32(bytes, bits);
    }
    end_block(link.playback, *engine);
  } while (link.playback.playing() && ++blocks < block_limit);
  if (link.playback.playing()) return fail(messages::PLAYBACK_RUNS_ON);

  const auto data_bytes = static_cast<std::uint32_t>(bytes.size() - HEADER_BYTES);
  bytes.replace(0, HEADER_BYTES, wav_header(static_cast<std::uint32_t>(sample_rate), data_bytes));
  return bytes;
}

int run_play(const Arguments& args, Io& io) {
  const std::string* out = args.value("out");
  if (out == nullptr) return command_usage_error(io, "play", "missing --out PATH");
  double rate = DEFAULT_PLAY_RATE;
  if (const std::string* text = args.value("rate")) {
    const auto parsed = parse_rate(*text);
    if (!parsed)
      return command_usage_error(io, "play", "'--rate " + *text + "' is not a whole number of hertz");
    rate = *parsed;
  }
  const auto session = read_session(args, io.in);
  if (!session) return report_failure(io, session.error());
  const auto bytes = audition_wav(*session, rate);
  if (!bytes) return report_failure(io, bytes.error());
  return write_output(io, *out, *bytes, "wav");
}

}  // namespace sorto::cli
