/*
 * Turns note capture into motifs. toggle_recording arms a capture with the chosen length and grid,
 * or finishes the one that runs and takes it at once. follow_recording takes a capture that
 * finished by itself and keeps the waiting or running status current. view_recording reads the
 * notes so far, unquantized, for the bin. A take is quantized against the committed session's
 * meter into a phrase, applied as a new motif and committed as one undoable step, with lost notes
 * reported after the status.
 */
#include "logic/recording.hpp"

#include <algorithm>
#include <utility>

#include "logic/track_apply.hpp"
#include "sorto/app/recorded_phrase.hpp"
#include "sorto/app/track_import.hpp"
#include "sorto/text.hpp"

namespace sorto::editor {
namespace {

// The capture's timing and bar count plus the grid and meter; view_recording passes grid 1 so its
// notes stay as played.
RecordingShape shape_of(const NoteCapture& capture, Meter meter, Tick grid) {
  return RecordingShape{capture.ticks_per_sample(), grid, meter, capture.position(), capture.bars()};
}

bool waits_for_bar_line(const NoteCapture& capture) {
  return capture.state() == CaptureState::Armed && capture.waits_for_bar_line();
}

std::string_view running_status(const NoteCapture& capture) {
  return waits_for_bar_line(capture) ? RECORD_WAITING : RECORD_RUNNING;
}

void report_overflow(EditorState& state, std::uint64_t lost) {
  if (lost == 0) return;
  // Appends the loss to whatever status is shown, so the take's own message stays visible, and
  // shows the whole as an error.
  state.set_error(state.status + (state.status.empty() ? "" : " ") + fill(RECORD_OVERFLOW, lost));
}

// Makes a motif of the finished recording and lets the capture go.
void take_recording(SessionLink& link, EditorState& state) {
  NoteCapture& capture = link.capture;
  // Reads in the notes that arrived since the last read before overflow is counted and the phrase
  // built.
  capture.receive();
  const std::uint64_t lost = capture.overflow();
  SessionSnapshot snapshot = link.store.snapshot();
  const Phrase phrase =
      recorded_phrase(capture.received, shape_of(capture, snapshot.session.settings.meter, capture.grid));
  // Cleared before the session work, so a failing apply or commit still frees the capture for the
  // next take.
  capture.clear();
  if (phrase.notes.empty()) {
    state.set_status(RECORD_NOTHING);
    report_overflow(state, lost);
    return;
  }
  Result<AppliedTrack> applied =
      apply_motif(snapshot.session, recorded_motif_name(snapshot.session), phrase, state.template_choice);
  // Overflow is added only on success; a failed commit already shows its own error.
  if (commit_applied(link, state, std::move(snapshot), std::move(applied))) report_overflow(state, lost);
}

}  // namespace

void follow_recording(SessionLink& link, EditorState& state) {
  NoteCapture& capture = link.capture;
  const CaptureState now = capture.state();
  if (now == CaptureState::Finished) {
    take_recording(link, state);
    return;
  }
  // The host may start or stop while a take waits; the status follows unless something replaced it.
  const bool ours =
      !state.status_is_error && (state.status == RECORD_WAITING || state.status == RECORD_RUNNING);
  const std::string_view now_shown = running_status(capture);
  if (ours && now != CaptureState::Idle && state.status != now_shown) state.set_status(now_shown);
}

RecordingView view_recording(NoteCapture& capture, Meter meter) {
  RecordingView view;
  view.state = capture.state();
  if (!view.running()) return view;
  capture.receive();
  view.notes = recorded_phrase(capture.received, shape_of(capture, meter, 1));
  // position() counts samples; times ticks_per_sample it gives ticks, truncated to a Tick.
  const double reached = static_cast<double>(capture.position()) * capture.ticks_per_sample();
  view.position = static_cast<Tick>(reached);
  // A timed take shows its full length, a free one (0 bars) grows with the position. E.g. with
  // bar_ticks of 3840, 2 bars shows 7680 until the position passes it.
  view.length = std::max(static_cast<Tick>(capture.bars()) * bar_ticks(meter), view.position);
  view.overflow = capture.overflow();
  view.waits_for_bar_line = waits_for_bar_line(capture);
  return view;
}

void toggle_recording(SessionLink& link, EditorState& state) {
  NoteCapture& capture = link.capture;
  // Armed or recording: Record stops it and the motif is made here, without waiting for
  // follow_recording.
  if (capture.state() != CaptureState::Idle) {
    capture.finish();
    take_recording(link, state);
    return;
  }
  const std::size_t motifs = link.store.snapshot().session.motifs.size();
  // A full bin refuses to arm, so no take is recorded that could not be added.
  if (motifs >= MAX_MOTIFS) {
    state.set_error(fill(sorto::messages::BIN_FULL, MAX_MOTIFS));
    return;
  }
  // record_length and record_grid index the tables in recording.hpp and must stay below 5; e.g. 3
  // and 0 arm 4 bars on a sixteenth grid.
  capture.arm(RECORD_LENGTH_BARS[state.record_length], RECORD_GRID_TICKS[state.record_grid]);
  state.set_status(running_status(capture));
}

}  // namespace sorto::editor
