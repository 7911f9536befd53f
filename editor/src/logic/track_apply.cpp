/*
 * Commits a session that had something applied to it, then pushes the undo step, selects the new
 * motif and shows the status; apply_pending_track feeds it from the pending import, recording from
 * a finished take.
 */
#include "logic/track_apply.hpp"

#include <utility>

#include "sorto/app/track_import.hpp"

namespace sorto::editor {

bool commit_applied(SessionLink& link, EditorState& state, SessionSnapshot snapshot,
                    Result<AppliedTrack> applied) {
  if (!applied) {
    state.set_error(applied.error());
    return false;
  }
  // The snapshot's revision goes with the commit; a refused commit shows its error and pushes no
  // undo step.
  const Status committed = link.store.commit(snapshot.revision, std::move(applied->session));
  if (!committed.ok()) {
    state.set_error(committed.error());
    return false;
  }
  // The session from before the change becomes the undo entry, only after the commit succeeded.
  push_undo(state, std::move(snapshot.session));
  if (applied->new_motif) state.selection = MotifSelection{*applied->new_motif};
  state.set_status(applied->status);
  return true;
}

void apply_pending_track(SessionLink& link, EditorState& state, std::size_t track) {
  // With no pending import or a track past its end, nothing happens.
  if (!state.pending_import || track >= state.pending_import->tracks.size()) return;
  SessionSnapshot snapshot = link.store.snapshot();
  Result<AppliedTrack> applied = apply_track(snapshot.session, *state.pending_import, track,
                                             state.harmony_import, state.template_choice);
  // The import closes only on success, so a failed track can be retried with another.
  if (commit_applied(link, state, std::move(snapshot), std::move(applied))) state.pending_import.reset();
}

}  // namespace sorto::editor
