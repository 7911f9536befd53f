#include "sorto/json_writer.hpp"
#include "sorto/session_json.hpp"

namespace sorto {

namespace {

// Generous per-item sizes, so that writing a session allocates once.
constexpr std::size_t NOTE_BYTES = 120;
constexpr std::size_t RECORD_BYTES = 160;
constexpr std::size_t FIXED_BYTES = 2048;

std::size_t estimated_size(const Current& session) {
  std::size_t bytes = FIXED_BYTES + session.harmony.spans.size() * RECORD_BYTES / 2;
  for (const Motif& motif : session.motifs) {
    bytes += RECORD_BYTES + motif.name.size() + motif.phrase.notes.size() * NOTE_BYTES;
  }
  for (const Block& block : session.blocks) {
    bytes += RECORD_BYTES;
    for (const Candidate& option : block.options) {
      bytes += RECORD_BYTES + option.explanation.size() + option.phrase.notes.size() * NOTE_BYTES;
    }
  }
  for (const VoiceProfile& voice : session.performance.voices) {
    bytes += 2 * RECORD_BYTES + voice.name.size() + voice.controller.points.size() * 32;
  }
  return bytes;
}

void write_unsigned(JsonWriter& out, std::string_view key, std::uint64_t number) {
  out.key(key);
  out.value(number);
}

void write_flag(JsonWriter& out, std::string_view key, bool flag) {
  out.key(key);
  out.value(flag);
}

template <class Enum, std::size_t N>
void write_name(JsonWriter& out, std::string_view key, Enum value,
                const std::array<std::string_view, N>& names) {
  out.key(key);
  out.value(names[static_cast<std::size_t>(value)]);
}

void write_settings(JsonWriter& out, const Settings& settings) {
  out.begin_object();
  write_unsigned(out, "root", settings.root);
  write_name(out, "scale", settings.scale, SCALE_NAMES);
  out.key("meter");
  out.begin_object();
  write_unsigned(out, "beats", settings.meter.beats);
  write_unsigned(out, "unit", settings.meter.unit);
  out.end_object();
  write_unsigned(out, "variation", settings.variation);
  write_flag(out, "preserve_rhythm", settings.preserve_rhythm);
  write_flag(out, "preserve_contour", settings.preserve_contour);
  write_name(out, "ending", settings.ending, ENDING_NAMES);
  write_unsigned(out, "low", settings.low);
  write_unsigned(out, "high", settings.high);
  write_unsigned(out, "seed", settings.seed);
  out.end_object();
}

void write_motif(JsonWriter& out, const Motif& motif) {
  out.begin_object();
  write_unsigned(out, "id", motif.id);
  out.key("name");
  out.value(motif.name);
  out.key("phrase");
  write_phrase(out, motif.phrase);
  out.end_object();
}

void write_candidate(JsonWriter& out, const Candidate& candidate) {
  out.begin_object();
  write_name(out, "strategy", candidate.strategy, STRATEGY_NAMES);
  out.key("explanation");
  out.value(candidate.explanation);
  out.key("phrase");
  write_phrase(out, candidate.phrase);
  out.end_object();
}

void write_block(JsonWriter& out, const Block& block) {
  out.begin_object();
  write_unsigned(out, "id", block.id);
  write_unsigned(out, "motif", block.motif);
  write_name(out, "role", block.role, ROLE_NAMES);
  write_unsigned(out, "bars", block.bars);
  write_name(out, "join", block.join, JOIN_NAMES);
  write_unsigned(out, "take", block.take);
  out.key("options");
  out.begin_array();
  for (const Candidate& option : block.options) write_candidate(out, option);
  out.end_array();
  write_unsigned(out, "choice", block.choice);
  write_flag(out, "kept", block.kept);
  out.end_object();
}

void write_harmony(JsonWriter& out, const Harmony& harmony) {
  out.begin_object();
  write_unsigned(out, "length", harmony.length);
  out.key("spans");
  out.begin_array();
  for (const HarmonySpan& span : harmony.spans) {
    out.begin_object();
    write_unsigned(out, "start", span.start);
    write_unsigned(out, "duration", span.duration);
    write_unsigned(out, "tones", span.tones);
    write_unsigned(out, "bass", span.bass);
    out.end_object();
  }
  out.end_array();
  out.end_object();
}

void write_curve(JsonWriter& out, const ControllerCurve& curve) {
  out.begin_object();
  write_flag(out, "enabled", curve.enabled);
  write_unsigned(out, "cc", curve.cc);
  write_unsigned(out, "rest", curve.rest);
  out.key("points");
  out.begin_array();
  for (const CurvePoint& point : curve.points) {
    out.begin_object();
    write_unsigned(out, "position", point.position);
    write_unsigned(out, "value", point.value);
    out.end_object();
  }
  out.end_array();
  out.end_object();
}

void write_voice(JsonWriter& out, const VoiceProfile& voice) {
  out.begin_object();
  out.key("name");
  out.value(voice.name);
  write_unsigned(out, "channel", voice.channel);
  out.key("transpose");
  out.value(std::int64_t{voice.transpose});
  write_unsigned(out, "gate", voice.gate);
  write_unsigned(out, "velocity", voice.velocity);
  write_unsigned(out, "attack_ms", voice.attack_ms);
  write_unsigned(out, "release_ms", voice.release_ms);
  out.key("controller");
  write_curve(out, voice.controller);
  out.end_object();
}

void write_performance(JsonWriter& out, const PerformanceSettings& performance) {
  out.begin_object();
  write_name(out, "mode", performance.mode, ROLE_MODE_NAMES);
  out.key("voices");
  out.begin_array();
  for (const VoiceProfile& voice : performance.voices) write_voice(out, voice);
  out.end_array();
  write_flag(out, "compensated_export", performance.compensated_export);
  out.end_object();
}

}  // namespace

std::string write_session_document(const Current& session) {
  JsonWriter out;
  out.reserve(estimated_size(session));
  out.begin_object();
  write_unsigned(out, "version", session.version);
  out.key("settings");
  write_settings(out, session.settings);
  out.key("motifs");
  out.begin_array();
  for (const Motif& motif : session.motifs) write_motif(out, motif);
  out.end_array();
  out.key("blocks");
  out.begin_array();
  for (const Block& block : session.blocks) write_block(out, block);
  out.end_array();
  out.key("tempo");
  out.tempo(session.tempo);
  write_flag(out, "follow_host", session.follow_host);
  out.key("harmony");
  write_harmony(out, session.harmony);
  write_name(out, "audition", session.audition, AUDITION_NAMES);
  write_flag(out, "looping", session.looping);
  out.key("performance");
  write_performance(out, session.performance);
  write_unsigned(out, "next_id", session.next_id);
  out.end_object();
  return out.take();
}

}  // namespace sorto
