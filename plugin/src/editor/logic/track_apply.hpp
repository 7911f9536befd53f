#pragma once

#include <cstddef>

#include "editor/editor_state.hpp"
#include "sorto/app/session_link.hpp"

namespace sorto::editor {

// Applies track `track` of the pending import to the committed session as a motif or (with
// harmony_import) as the harmony, commits it as one undoable step and closes the import. A
// failure shows its message and leaves the import pending so another track can be tried.
void apply_pending_track(SessionLink& link, EditorState& state, std::size_t track);

}  // namespace sorto::editor
