#pragma once

#include <cstddef>

#include "editor_state.hpp"
#include "sorto/app/session_link.hpp"
#include "sorto/app/track_import.hpp"

namespace sorto::editor {

// Commits `applied`, the outcome of applying something to `snapshot`, as one undoable step,
// selects its new motif and shows its status; false, with the message shown, when it failed.
bool commit_applied(SessionLink& link, EditorState& state, SessionSnapshot snapshot,
                    Result<AppliedTrack> applied);

// Applies track `track` of the pending import to the committed session as a motif or (with
// harmony_import) as the harmony, commits it as one undoable step and closes the import. A
// failure shows its message and leaves the import pending so another track can be tried.
void apply_pending_track(SessionLink& link, EditorState& state, std::size_t track);

}  // namespace sorto::editor
