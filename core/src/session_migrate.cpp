#include <algorithm>

#include "sorto/session_json.hpp"

namespace sorto {

namespace {

constexpr std::uint8_t QUESTION_AND_ANSWER_BARS = 4;
constexpr std::size_t QUESTION_AND_ANSWER_BLOCKS = 2;

Settings migrated_settings(const LegacySettings& legacy) {
  Settings settings;  // legacy sessions had no meter: the default one
  settings.root = legacy.root;
  settings.scale = legacy.scale;
  settings.variation = legacy.variation;
  settings.preserve_rhythm = legacy.preserve_rhythm;
  settings.preserve_contour = legacy.preserve_contour;
  settings.ending = legacy.ending;
  settings.low = legacy.low;
  settings.high = legacy.high;
  settings.seed = legacy.seed;
  return settings;
}

// A four-bar legacy session was a question and its answer: keep the statement and let
// the answer land as a return.
void tell_as_question_and_return(Current& session, std::uint64_t motif_id) {
  static_cast<void>(apply_template(session, Template::QuestionAndAnswer, motif_id));
  if (session.blocks.size() > QUESTION_AND_ANSWER_BLOCKS) session.blocks.resize(QUESTION_AND_ANSWER_BLOCKS);
  // A plain field write: the template's joins stay as they are.
  if (session.blocks.size() == QUESTION_AND_ANSWER_BLOCKS) session.blocks[1].role = Role::Return;
  refresh_blocks(session);
}

}  // namespace

Current migrate_legacy_session(const LegacySession& legacy) {
  Current session;
  session.settings = migrated_settings(legacy.settings);
  session.tempo = legacy.tempo;
  session.follow_host = legacy.follow_host;
  session.audition = legacy.audition;
  session.looping = legacy.looping;
  session.harmony = legacy.harmony;
  session.performance = legacy.performance;

  std::optional<std::uint64_t> source_id;
  if (legacy.source) {
    if (auto added = add_motif(session, "Motif", *legacy.source)) source_id = *added;
  }
  // Saved ideas that no longer fit the bin are left behind.
  if (legacy.accepted) static_cast<void>(add_motif(session, "Kept phrase", *legacy.accepted));
  for (const Gesture& gesture : legacy.gestures)
    static_cast<void>(add_motif(session, gesture.name, gesture.phrase));

  if (source_id) {
    if (legacy.settings.bars == QUESTION_AND_ANSWER_BARS) {
      tell_as_question_and_return(session, *source_id);
    } else {
      static_cast<void>(apply_template(session, Template::StoryArc, *source_id));
    }
  }
  return session;
}

}  // namespace sorto
