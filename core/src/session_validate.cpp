/*
 * Checks a decoded session and returns the first failure. The order is: version, settings,
 * performance, harmony, tempo, counts, then motifs, blocks, and total bars. Motif ids and block
 * ids go into one IdSet, so a block cannot reuse a motif's id or an earlier block's id.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "sorto/session_json.hpp"
#include "sorto/text.hpp"

namespace sorto {

namespace {

// Ids of motifs and blocks seen so far, kept sorted.
class IdSet {
 public:
  // Lookup is a binary search. Inserting at the upper bound keeps the vector sorted, at the cost
  // of linear time per insert.
  bool contains(std::uint64_t id) const { return std::binary_search(ids_.begin(), ids_.end(), id); }
  void insert(std::uint64_t id) { ids_.insert(std::upper_bound(ids_.begin(), ids_.end(), id), id); }

 private:
  std::vector<std::uint64_t> ids_;
};

bool motif_exists(const Current& session, std::uint64_t id) {
  return std::any_of(session.motifs.begin(), session.motifs.end(),
                     [id](const Motif& motif) { return motif.id == id; });
}

bool block_shape_ok(const Current& session, const Block& block, const IdSet& ids) {
  // Ids must be below next_id and unused by any motif or earlier block.
  if (block.id >= session.next_id || ids.contains(block.id)) return false;
  if (block.bars < 1 || block.bars > MAX_BLOCK_BARS) return false;
  // Only a rest block may name a motif that does not exist.
  if (block.role != Role::Rest && !motif_exists(session, block.motif)) return false;
  if (block.options.size() > MAX_OPTIONS) return false;
  // With no options, choice is not checked.
  return block.options.empty() || block.choice < block.options.size();
}

}  // namespace

Status validate_session(const Current& session) {
  if (session.version != SESSION_VERSION) return fail(messages::SESSION_VERSION);
  if (Status settings = validate_settings(session.settings); !settings) return settings;
  if (Status performance = validate_performance(session.performance); !performance) return performance;
  if (Status harmony = validate_harmony(session.harmony); !harmony) return harmony;
  // isfinite rejects NaN first, since comparisons with NaN are always false and would pass the
  // range checks.
  if (!std::isfinite(session.tempo) || session.tempo < MIN_TEMPO || session.tempo > MAX_TEMPO) {
    return fail(messages::SESSION_TEMPO);
  }
  if (session.motifs.size() > MAX_MOTIFS || session.blocks.size() > MAX_BLOCKS) {
    return fail(messages::SESSION_COUNTS);
  }

  IdSet ids;
  for (const Motif& motif : session.motifs) {
    if (motif.id >= session.next_id || ids.contains(motif.id) || count_scalars(motif.name) > MAX_MOTIF_NAME) {
      return fail(messages::INVALID_MOTIF);
    }
    if (Status phrase = validate_motif(motif.phrase, session.settings.meter); !phrase) return phrase;
    ids.insert(motif.id);
  }

  const std::uint64_t bar = bar_ticks(session.settings.meter);
  for (const Block& block : session.blocks) {
    if (!block_shape_ok(session, block, ids)) return fail(messages::INVALID_BLOCK);
    for (const Candidate& option : block.options) {
      if (Status phrase = validate_phrase(option.phrase, MAX_BLOCK_NOTES, true); !phrase) return phrase;
      // Each option must span exactly the block's bars: two bars of 1920 ticks need a length of
      // 3840.
      if (option.phrase.length != block.bars * bar) return fail(messages::OPTION_LENGTH);
    }
    ids.insert(block.id);
  }

  if (total_bars(session) > MAX_STORY_BARS) return fail(fill(messages::STORY_BARS, MAX_STORY_BARS));
  return Status::success();
}

}  // namespace sorto
