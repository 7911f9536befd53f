#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "editor_state.hpp"

namespace sorto::editor {

// A selection whose motif or block is gone, or no selection, becomes the first block, else the
// first motif, else nothing: the inspector shows something whenever there is something.
void repair_selection(Selection& selection, const Current& session);

// The index of the selected block in the session, if a block is selected and still there.
std::optional<std::size_t> selected_block_index(const Selection& selection, const Current& session);
const Motif* selected_motif(const Selection& selection, const Current& session);
// The motif with this id, to edit; null when it is gone.
Motif* motif_to_edit(Current& session, std::uint64_t id);

}  // namespace sorto::editor
