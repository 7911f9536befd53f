/*
 * Resolves the editor's selection against a session, giving the selected block's index or motif if
 * still present, and replaces a selection that names nothing present.
 */
#include "logic/selection.hpp"

#include <algorithm>

namespace sorto::editor {

std::optional<std::size_t> selected_block_index(const Selection& selection, const Current& session) {
  const auto* block = std::get_if<BlockSelection>(&selection);
  if (block == nullptr) return std::nullopt;
  const auto found = std::find_if(session.blocks.begin(), session.blocks.end(),
                                  [&](const Block& candidate) { return candidate.id == block->id; });
  if (found == session.blocks.end()) return std::nullopt;
  return static_cast<std::size_t>(found - session.blocks.begin());
}

const Motif* selected_motif(const Selection& selection, const Current& session) {
  const auto* motif = std::get_if<MotifSelection>(&selection);
  return motif == nullptr ? nullptr : find_motif(session, motif->id);
}

Motif* motif_to_edit(Current& session, std::uint64_t id) {
  const auto found = std::find_if(session.motifs.begin(), session.motifs.end(),
                                  [id](const Motif& motif) { return motif.id == id; });
  // The pointer goes into the motifs vector and holds only until that vector grows or shrinks.
  return found == session.motifs.end() ? nullptr : &*found;
}

void repair_selection(Selection& selection, const Current& session) {
  // A selection still naming a present block or motif is kept as it is.
  if (selected_block_index(selection, session) || selected_motif(selection, session) != nullptr) return;
  if (!session.blocks.empty()) {
    // Blocks come first: with both present, the first block is chosen over any motif.
    selection = BlockSelection{session.blocks.front().id};
  } else if (!session.motifs.empty()) {
    selection = MotifSelection{session.motifs.front().id};
  } else {
    selection = NoSelection{};
  }
}

}  // namespace sorto::editor
