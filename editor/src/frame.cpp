#include "frame.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "logic/recording.hpp"
#include "logic/selection.hpp"
#include "logic/track_apply.hpp"
#include "panels/panels.hpp"
#include "sorto/editor/input.hpp"
#include "sorto/render.hpp"
#include "sorto/session_changes.hpp"
#include "sorto/text.hpp"
#include "toolkit/drop_zone.hpp"
#include "toolkit/widget_context.hpp"

namespace sorto::editor {
namespace {

constexpr std::string_view SHAPE_STATUS =
    "Click a block to shape it. Press Play to hear the whole storyboard.";
constexpr std::string_view CHOOSE_TRACK = "Choose the MIDI track to import.";
constexpr std::string_view IMPORT_OUTDATED = "Session changed during import. Import again.";
constexpr std::string_view LOADED_STATUS = "Session loaded. Undo returns to the previous one.";
constexpr std::string_view SWITCHES_STATUS = "Switches at the next bar line.";

// A status that announced something which has now happened, or will not, gives way: the status
// line is left to the summary.
void clear_status_if(EditorState& state, std::string_view announcement) {
  if (!state.status_is_error && state.status == announcement) state.set_status("");
}

// Takes in one finished background operation: an imported file waits for its track to be chosen, a
// loaded session is committed, and the rest report in the status line.
void handle_job_result(SessionLink& link, EditorState& state) {
  std::optional<FinishedJob> job = link.jobs.take_job_result();
  if (!job) return;
  std::visit(
      [&](auto& result) {
        using T = std::decay_t<decltype(result)>;
        if constexpr (std::is_same_v<T, Failure>) {
          state.set_error(result.message);
        } else if constexpr (std::is_same_v<T, Imported>) {
          if (link.store.session_revision() != job->launch_revision) {
            state.set_error(IMPORT_OUTDATED);
            return;
          }
          const bool single_track = result.file.tracks.size() == 1;
          state.pending_import = std::move(result.file);
          state.chosen_track = 0;
          state.set_status(CHOOSE_TRACK);
          if (single_track) apply_pending_track(link, state, 0);
        } else if constexpr (std::is_same_v<T, Exported>) {
          state.set_status(fill("Exported {}", result.path));
        } else if constexpr (std::is_same_v<T, Saved>) {
          state.set_status(fill("Saved {}", result.path));
        } else if constexpr (std::is_same_v<T, Loaded>) {
          SessionSnapshot before = link.store.snapshot();
          link.playback.stop();
          const Status committed = link.store.commit(job->launch_revision, std::move(result.session));
          if (!committed.ok()) {
            state.set_error(committed.error());
            return;
          }
          push_undo(state, std::move(before.session));
          state.pending_import.reset();
          state.selection = NoSelection{};
          state.set_status(LOADED_STATUS);
        } else if constexpr (std::is_same_v<T, Canceled>) {
          state.set_status("Canceled.");
        }
      },
      job->result);
}

// Keyboard shortcuts, read only while no text field has the keyboard.
void read_shortcuts(Frame& frame) {
  const ImGuiIO& io = ImGui::GetIO();
  if (io.WantTextInput || ImGui::GetActiveID() != 0) return;
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Space), false)) frame.requests.play_toggle = true;
  if (!io.KeyCtrl && ImGui::IsKeyPressed(static_cast<int>(Key::R), false))
    frame.requests.record_toggle = true;
  if (!io.KeyCtrl) return;
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Z), false)) {
    frame.requests.history = io.KeyShift ? HistoryRequest::Redo : HistoryRequest::Undo;
  }
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Y), false))
    frame.requests.history = HistoryRequest::Redo;
}

bool widget_has_keyboard() { return ImGui::GetIO().WantTextInput || ImGui::GetActiveID() != 0; }
bool pointer_held() {
  const ImGuiIO& io = ImGui::GetIO();
  return std::any_of(std::begin(io.MouseDown), std::end(io.MouseDown), [](bool down) { return down; });
}

// Undo or redo: the other list keeps the session it replaces.
void serve_history(SessionLink& link, EditorState& state, HistoryRequest request) {
  std::vector<Current>& from = request == HistoryRequest::Undo ? state.undo : state.redo;
  std::vector<Current>& to = request == HistoryRequest::Undo ? state.redo : state.undo;
  SessionSnapshot current = link.store.snapshot();
  if (from.empty()) return;
  Current target = std::move(from.back());
  from.pop_back();
  const Status committed = link.store.commit(current.revision, std::move(target));
  if (!committed.ok()) {
    state.set_error(committed.error());
    return;
  }
  to.push_back(std::move(current.session));
  state.set_status(request == HistoryRequest::Undo ? "Undone." : "Redone.");
}

// Commits the working copy when the panels changed it; a storyboard that plays is auditioned anew.
void commit_work(SessionLink& link, Frame& frame, const Current& before) {
  if (frame.work == before) return;
  EditorState& state = frame.state;
  if (generation_inputs_differ(frame.work, before)) refresh_blocks(frame.work);
  const Status committed = link.store.commit(frame.revision, frame.work);
  if (!committed.ok()) {
    state.set_error(committed.error());
    return;
  }
  if (!state.coalescing) push_undo(state, before);
  state.coalescing = widget_has_keyboard() || pointer_held();

  if (!frame.playing || !frame.auditions.current || !frame.auditions.current->is_storyboard()) return;
  Result<Phrase> now = render_storyboard(frame.work);
  Result<Phrase> was = render_storyboard(before);
  if (!now) return;
  if (was && *was == *now) return;
  frame.requests.audition = AuditionRequest{AuditionSource{StoryboardSource{}, std::move(*now)}, true};
}

// Play stops what plays, or starts the storyboard from its start.
void serve_play_toggle(SessionLink& link, Frame& frame) {
  EditorState& state = frame.state;
  if (frame.playing) {
    link.playback.stop();
    link.auditions.current.reset();
    link.auditions.deferred.reset();
    clear_status_if(state, SWITCHES_STATUS);
    return;
  }
  const SessionSnapshot snapshot = link.store.snapshot();
  Result<Phrase> timeline = render_storyboard(snapshot.session);
  if (!timeline) {
    state.set_error(timeline.error());
    return;
  }
  frame.requests.audition = AuditionRequest{AuditionSource{StoryboardSource{}, std::move(*timeline)}, false};
}

// Starts an audition, or switches to it at the next bar line; until then it is the deferred one.
void serve_audition(SessionLink& link, EditorState& state, AuditionRequest request) {
  const Status started = request.at_bar_line ? link.update_audition(request.source.phrase)
                                             : link.start_audition(request.source.phrase);
  if (!started.ok()) {
    state.set_error(started.error());
    return;
  }
  if (link.playback.switch_pending()) {
    if (!request.source.is_storyboard()) state.set_status(SWITCHES_STATUS);
    link.auditions.deferred = std::move(request.source);
  } else {
    link.auditions.current = std::move(request.source);
    link.auditions.deferred.reset();
  }
}

void report_start(EditorState& state, const Status& started) {
  if (started.ok()) {
    state.set_status("Working\u2026");
  } else {
    state.set_error(started.error());
  }
}

// Starts the file operations asked for: import, export, save and load, in that order.
void serve_file_requests(SessionLink& link, EditorState& state, OperationRunner& operations,
                         const FrameRequests& requests) {
  if (requests.import) {
    state.harmony_import = requests.import->harmony;
    state.pending_import.reset();
    report_start(state, operations.run(ImportMidi{requests.import->path}));
  }
  if (requests.export_story) {
    const SessionSnapshot snapshot = link.store.snapshot();
    Result<Phrase> timeline = render_storyboard(snapshot.session);
    if (!timeline) {
      state.set_error(timeline.error());
    } else {
      const Current& session = snapshot.session;
      report_start(state,
                   operations.run(ExportStory{requests.export_story->path, std::move(*timeline),
                                              session.performance, session.tempo, session.settings.meter}));
    }
  }
  if (requests.save)
    report_start(state, operations.run(SaveSession{link.store.snapshot().session, requests.save->path}));
  if (requests.load) report_start(state, operations.run(LoadSession{requests.load->path}));
}

// When the next frame is due. While playing, a frame is only worth drawing when a playhead has moved a whole
// pixel: the next one comes when the fastest playhead drawn will have done so, not sooner than the active
// pace, and at the idle pace when no playhead is in view.
double next_frame_delay(SessionLink& link, const Frame& frame) {
  if (frame.busy || link.capture.state() != CaptureState::Idle) return FRAME_MS_ACTIVE;
  if (!link.playback.playing()) return FRAME_MS_IDLE;
  // Playback started during this frame, or is in its lead-in: a playhead is about to appear.
  if (!frame.playing || frame.playhead < 0) return FRAME_MS_ACTIVE;
  if (frame.playhead_ticks_per_pixel <= 0) return FRAME_MS_IDLE;
  const double tempo =
      std::isfinite(link.playback.effective_tempo()) ? link.playback.effective_tempo() : frame.work.tempo;
  const double ms_per_tick = 60000.0 / (tempo * TICKS_PER_QUARTER_NOTE);
  return std::clamp(frame.playhead_ticks_per_pixel * ms_per_tick, FRAME_MS_ACTIVE, FRAME_MS_IDLE);
}

}  // namespace

void push_undo(EditorState& state, Current session) {
  state.undo.push_back(std::move(session));
  if (state.undo.size() > UNDO_LIMIT) state.undo.erase(state.undo.begin());
  state.redo.clear();
}

FrameOutcome run_frame(SessionLink& link, EditorState& state, const Fonts& fonts,
                       OperationRunner* operations) {
  const std::uint64_t revision_at_start = link.store.session_revision();

  handle_job_result(link, state);
  follow_recording(link, state);

  Auditions& auditions = link.auditions;
  if (auditions.deferred && !link.playback.switch_pending()) {
    auditions.current = std::move(auditions.deferred);
    auditions.deferred.reset();
    clear_status_if(state, SWITCHES_STATUS);
  }

  SessionSnapshot snapshot = link.store.snapshot();
  Frame frame{state, auditions, fonts, snapshot.session, snapshot.revision, false, false, 0, std::nullopt,
              0,     {},        {}};
  frame.busy = link.jobs.operation_busy();
  frame.playing = link.playback.playing();
  frame.playhead = link.playback.playhead();
  if (link.playback.follows_host() && link.playback.host_tempo_known())
    frame.host_tempo = link.playback.effective_tempo();
  frame.recording = view_recording(link.capture, frame.work.settings.meter);
  const Current& before = snapshot.session;

  if (!state.welcomed) {
    if (!frame.work.motifs.empty()) state.set_status(SHAPE_STATUS);
    state.welcomed = true;
  }
  repair_selection(state.selection, frame.work);

  if (!widget_has_keyboard() && !pointer_held()) state.coalescing = false;
  if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) state.drag_gesture = false;
  if (!frame.busy) read_shortcuts(frame);

  if (frame.busy) ImGui::BeginDisabled();
  draw_panels(frame);
  if (frame.busy) ImGui::EndDisabled();
  // A file dropped from another program is imported as its zone says, as a typed path is.
  if (std::optional<ZoneDrop> drop = take_drop()) {
    const bool harmony = drop->kind == DropKind::Harmony;
    frame.requests.import = ImportRequest{std::move(drop->path), harmony};
    if (harmony) state.bottom_tab = BottomTab::Harmony;  // where the imported chords show
  }

  // A typed value is an undo step of its own, also when the press that ended the typing goes on
  // into a gesture on another widget.
  const TypingOutcome typing = take_typing_outcome();
  if (typing.unreadable) state.set_error(*typing.unreadable);
  if (typing.ended) state.coalescing = false;
  if (frame.requests.history != HistoryRequest::None) {
    serve_history(link, state, frame.requests.history);
  } else {
    commit_work(link, frame, before);
  }
  if (typing.ended) state.coalescing = false;

  draw_track_chooser(link, state);

  if (frame.requests.play_toggle) serve_play_toggle(link, frame);
  if (frame.requests.record_toggle) toggle_recording(link, state);
  if (frame.requests.audition) serve_audition(link, state, std::move(*frame.requests.audition));
  if (operations != nullptr) serve_file_requests(link, state, *operations, frame.requests);

  FrameOutcome outcome;
  outcome.next_frame_ms = next_frame_delay(link, frame);
  outcome.session_changed = link.store.session_revision() != revision_at_start;
  outcome.drag = std::move(frame.requests.drag);
  return outcome;
}

}  // namespace sorto::editor
