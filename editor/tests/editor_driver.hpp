#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "editor_state.hpp"
#include "software_picture.hpp"
#include "sorto/app/audio_side.hpp"
#include "sorto/app/session_link.hpp"
#include "sorto/editor/editor.hpp"
#include "toolkit/item_log.hpp"

namespace sorto::editor::testing {

// The demo session with every block's options generated.
Current refreshed_demo();
// The demo with its motif cut to one fully locked note: no take and no seed changes an option.
Current unchanging_demo();

// 60 and 48 characters: the longest names a motif and a voice may have.
inline constexpr std::string_view LONG_MOTIF_NAME =
    "Opening theme of the second movement, strings and horns 1234";
inline constexpr std::string_view LONG_VOICE_NAME = "Warm analogue pad with a slow filter sweep, left";
// The demo with the longest names and texts: its motif named LONG_MOTIF_NAME, two answering
// roles named LONG_VOICE_NAME with curves, a chord progression, the minor pentatonic scale and
// the host's tempo followed.
Current crowded_demo();

// Counts the editor's announcements of a changed session.
class RecordingHost : public EditorHost {
 public:
  void announce_session_change() override { ++announcements; }
  OperationRunner* operations() override { return runner.get(); }
  int announcements = 0;
  std::unique_ptr<OperationRunner> runner;
};

// File dialogs that answer from a script, in order; with nothing scripted they cancel.
class ScriptedDialogs : public FileDialogs {
 public:
  explicit ScriptedDialogs(std::vector<DialogOutcome> answers) : answers_(std::move(answers)) {}
  DialogOutcome ask(DialogPurpose purpose) override {
    asked.push_back(purpose);
    if (next_ >= answers_.size()) return DialogCanceled{};
    return answers_[next_++];
  }
  void interrupt() override {}
  std::vector<DialogPurpose> asked;

 private:
  std::vector<DialogOutcome> answers_;
  std::size_t next_ = 0;
};

// Drives a whole editor without a window: frames at a fixed size, scripted pointer and key
// input found by the labels of the last frame, and an audio thread played by hand.
class EditorDriver {
 public:
  // A window of width × height points at `scale` pixels per point.
  explicit EditorDriver(float width = 1100, float height = 850, float scale = 1);

  SessionLink& link() { return *link_; }
  Editor& editor() { return *editor_; }
  EditorState& state() { return editor_->state(); }
  const ItemLog& items() const { return editor_->items(); }
  Current committed() const { return link_->store.snapshot().session; }
  int announcements() const { return host_.announcements; }

  // Background file operations with dialogs that answer from `answers`.
  void use_file_operations(std::vector<DialogOutcome> answers = {});
  // Frames until the running background operation has handed back its result.
  void finish_operation();

  // Closes the editor and opens a new one on the same session link, as a host closing and
  // reopening the plug-in's window does.
  void reopen();
  // Commits a session from outside, as a state load would.
  void install(Current session);

  FrameOutput frame();
  // A frame `seconds` after the last one (frame() lets 50 ms pass).
  FrameOutput frame_after(double seconds);
  // The item's centre, after a frame that drew it; fails the test when it is missing.
  std::pair<float, float> centre_of(std::string_view label, std::size_t n = 0) const;
  bool enabled(std::string_view label, std::size_t n = 0) const;
  bool has(std::string_view label) const { return items().find(label).has_value(); }

  void move_to(float x, float y);
  // Move, press, release, and one more frame that draws the outcome.
  void click_at(float x, float y);
  void click(std::string_view label, std::size_t n = 0);
  // Presses at one point, moves in steps to another and releases: one dragging gesture.
  void drag(float from_x, float from_y, float to_x, float to_y, int steps = 4);
  void key(Key key, bool control = false, bool shift = false);
  // Control+click on a drag value or slider and type `text` over its value, one character a
  // frame as a person types; Enter, Escape or a click elsewhere ends it.
  void type_into(std::string_view label, std::string_view text, std::size_t n = 0);

  // A file dragged from another program over the centre of the item `label`, then dropped there:
  // a frame for each.
  void drag_file_over(std::string_view label);
  void drop_file_on(std::string_view label, const std::string& path);

  // One more frame, painted without GL.
  Picture picture();

  // The audio thread: `blocks` blocks of 512 samples at 48 kHz, with the tempo the host's
  // transport reports, if any.
  void play_audio(int blocks = 1, std::optional<double> host_tempo = std::nullopt);
  // The audio thread: the host's transport stops.
  void host_stop() { sorto::host_stop(link_->playback, engine_); }

 private:
  std::shared_ptr<SessionLink> link_;
  RecordingHost host_;
  std::unique_ptr<Editor> editor_;
  PlaybackEngine engine_;
  float width_;
  float height_;
  float scale_;
  double now_ = 0;
};

}  // namespace sorto::editor::testing
