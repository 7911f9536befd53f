/*
 * Serialises a session to a JSON document in one pass. estimated_size adds a fixed base to
 * allowances for each harmony span, motif, block option and voice, the writer reserves that much,
 * json::write_current fills it, and take hands back the text.
 */
#include "session_fields.hpp"
#include "sorto/json_writer.hpp"
#include "sorto/session_json.hpp"

namespace sorto {

namespace {

// Generous per-item sizes, so that writing a session allocates once.
constexpr std::size_t NOTE_BYTES = 120;
constexpr std::size_t RECORD_BYTES = 160;
constexpr std::size_t FIXED_BYTES = 2048;

std::size_t estimated_size(const Current& session) {
  // Each harmony span counts half a record: three spans add 3 × 160 / 2 = 240 bytes to the 2048
  // base.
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
    // A voice counts two records plus its name and 32 bytes for each controller point.
    bytes += 2 * RECORD_BYTES + voice.name.size() + voice.controller.points.size() * 32;
  }
  return bytes;
}

}  // namespace

std::string write_session_document(const Current& session) {
  JsonWriter out;
  out.reserve(estimated_size(session));
  json::write_current(out, session);
  return out.take();
}

}  // namespace sorto
