#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "sorto/app/operations.hpp"
#include "sorto/app/session_link.hpp"
#include "sorto/player.hpp"
#include "sorto/plugin/editor_window.hpp"
#include "sorto/plugin/instance_host.hpp"
#include "sorto/plugin/note_recorder.hpp"
#include "sorto/plugin/parameters.hpp"
#include "sorto/plugin/process_block.hpp"

namespace sorto {

// The plug-in, whatever format a host loads it through. Owns the playback engine and the runner of
// background file operations, so an operation outlives the editor window that started it, and
// shares the session link and the parameter set with the editor. Knows no plug-in format: the
// binding translates the host's calls into these and the requests of InstanceHost back.
//
// Threads: construction, start, activation, state and the editor window run on the host's main
// thread; process and reset on the audio thread while active, which only reads and writes atomics
// and pops the clip mailbox (process.cpp); flush_parameters runs on the audio thread while active,
// else on the main thread; announce_session_change may come from any thread.
class PluginInstance final : public EditorWindowHost {
 public:
  explicit PluginInstance(InstanceHost& host);
  // Ends a running file operation first: once the host has destroyed the plug-in, no thread of
  // ours runs the module's code.
  ~PluginInstance();
  PluginInstance(const PluginInstance&) = delete;
  PluginInstance& operator=(const PluginInstance&) = delete;

  // What may touch files or the system, which construction leaves out: hosts create every
  // plug-in they scan.
  void start();
  bool activate(double sample_rate, NoteDialect dialect);
  void deactivate();
  void reset() noexcept;
  void process(const ProcessBlock& block, EventSink& out) noexcept;

  std::optional<double> parameter_value(std::uint32_t id) const;
  // Hands a pending announcement to the host outside of process.
  void flush_parameters(EventSink& out) noexcept;

  // The envelope text of the current state, and restoring one: false, with nothing changed,
  // when the text is not an envelope.
  std::string save_state_document();
  bool load_state_document(std::string_view text);
  // The same for a host saving or restoring its project, which then holds the editor's size:
  // `write` takes the whole text and says whether the host stored it.
  bool save_state(const std::function<bool(std::string_view)>& write);
  bool load_state(std::string_view text);

  // Called by the editor after a frame that changed the committed session: advances the
  // session-revision parameter, announces it to the host as one gesture and marks the
  // host's project as modified.
  void announce_session_change() override;

  const std::shared_ptr<SessionLink>& link() const override { return link_; }
  const std::shared_ptr<PluginParameters>& parameters() const override { return parameters_; }
  // The runner of background file operations, for the editor; none before start.
  OperationRunner* operations() const override { return operations_.get(); }
  // The editor window; none in a build without the editor.
  EditorWindow* editor_window();

 private:
  // Restored session text that saving writes back as it came until the user's first edit: one
  // this version rejected or could not read for its size, or one that came through migration.
  struct KeptSession {
    std::string text;
    std::uint64_t revision = 0;  // session_revision once the restore was done
  };

  void restore_session(const std::string& text);
  void keep_session_text(const std::string& text, std::uint64_t revision);
  std::string session_document();
  // The host's project holds `size` now: the editor window need not mark it again.
  void project_holds_size(EditorWindowState size);
  // The pending announcement as one gesture, its three events at `time`.
  void push_announcement(EventSink& out, std::uint32_t time) noexcept;

  void mark_project_dirty() override { host_.mark_dirty(); }
  void request_resize(std::uint32_t width, std::uint32_t height) override {
    host_.request_resize(width, height);
  }
  void debug_log(const char* message) override { host_.debug_log(message); }

  InstanceHost& host_;
  std::shared_ptr<SessionLink> link_;
  std::shared_ptr<PluginParameters> parameters_;
  std::unique_ptr<PlaybackEngine> engine_;
  std::unique_ptr<OperationRunner> operations_;

  // Audio thread only.
  EventBatch batch_;
  bool host_was_playing_ = false;
  NoteRecorder recorder_;
  PreviewVoice monitor_;  // plays the note input while a capture is armed or runs
  // Chosen in activate on the main thread; only read by the audio thread.
  NoteDialect note_dialect_ = NoteDialect::NoteEvents;

  // Main thread only (state saving and loading); never held together with the session lock.
  std::mutex kept_mutex_;
  std::optional<KeptSession> kept_session_;

  // Last, so that an open editor closes before the session link and parameters it uses go.
#ifdef SORTO_WITH_EDITOR
  std::unique_ptr<EditorWindow> editor_window_;
#endif
};

}  // namespace sorto
