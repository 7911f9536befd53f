#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#ifdef SORTO_WITH_EDITOR
#include "gui.hpp"
#endif
#include "sorto/app/operations.hpp"
#include "sorto/app/session_link.hpp"
#include "sorto/player.hpp"
#include "sorto/plugin/clap_abi.hpp"
#include "sorto/plugin/parameters.hpp"

namespace sorto {

// The host's optional interfaces, looked up once in init; any of them may be missing.
struct HostInterfaces {
  const clap::Host* host = nullptr;
  const clap::HostParams* params = nullptr;
  const clap::HostState* state = nullptr;
  const clap::HostLog* log = nullptr;
  const clap::HostThreadCheck* thread_check = nullptr;
  const clap::HostTimerSupport* timer_support = nullptr;
  const clap::HostPosixFdSupport* posix_fd_support = nullptr;
  const clap::HostGui* gui = nullptr;
  const clap::HostNotePorts* note_ports = nullptr;
};

// How note-ons and note-offs leave the note port: as CLAP note events, or as MIDI 1.0 messages
// for a host that takes only those. Controller changes are MIDI messages either way.
enum class NoteDialect : std::uint8_t { Clap, Midi };

// MIDI only when the host's note-ports extension says it takes MIDI but not CLAP note events.
NoteDialect choose_note_dialect(const HostInterfaces& host);

// The plug-in as the host sees it. Owns the playback engine and the runner of background file
// operations, so an operation outlives the editor window that started it, and shares the session
// link and the parameter set with the editor.
//
// Threads: construction, init, activation, state and on_main_thread run on the host's main
// thread; process and reset on the audio thread while active, which only reads and writes atomics
// and pops the clip mailbox (process.cpp); flush_parameters runs on the audio thread while active,
// else on the main thread; announce_session_change may come from the main or the editor thread, and
// operations are started from the editor thread.
class SortoPlugin {
 public:
  explicit SortoPlugin(const clap::Host* host);
  // Ends a running file operation first: once the host has destroyed the plug-in, no thread of
  // ours runs the module's code.
  ~SortoPlugin();
  SortoPlugin(const SortoPlugin&) = delete;
  SortoPlugin& operator=(const SortoPlugin&) = delete;

  // The record the host holds; its plugin_data points back to this object.
  const clap::Plugin* clap_plugin() const { return &plugin_; }
  static SortoPlugin& from(const clap::Plugin* plugin) {
    return *static_cast<SortoPlugin*>(plugin->plugin_data);
  }

  bool init();
  bool activate(double sample_rate);
  void deactivate();
  void reset() noexcept;
  std::int32_t process(const clap::Process& process) noexcept;
  void on_main_thread();

  std::optional<double> parameter_value(clap::Id id) const;
  // Hands a pending announcement to the host outside of process.
  void flush_parameters(const clap::OutputEvents* out) noexcept;

  // The envelope text of the current state, and restoring one: false, with nothing changed,
  // when the text is not an envelope.
  std::string save_state_document();
  bool load_state_document(std::string_view text);
  bool save_state(const clap::OStream& stream);
  bool load_state(const clap::IStream& stream);

  // Called by the editor after a frame that changed the committed session: advances the
  // session-revision parameter, announces it to the host as one gesture and marks the
  // host's project as modified.
  void announce_session_change();
  // Tells the host its project changed: at once on the host's main thread, else through the
  // host's callback.
  void mark_project_dirty();

  const std::shared_ptr<SessionLink>& link() const { return link_; }
  const std::shared_ptr<PluginParameters>& parameters() const { return parameters_; }
  const HostInterfaces& host() const { return host_; }
  // A note for developers, in debug builds only: the host's log at debug level, or stderr.
  void debug_log(const char* message) const;
  // The runner of background file operations, for the editor; none before init.
  OperationRunner* operations() const { return operations_.get(); }
#ifdef SORTO_WITH_EDITOR
  EditorGui& gui() { return *gui_; }
#endif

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
  // The pending announcement as one gesture, its three events at `time`.
  void push_announcement(const clap::OutputEvents* out, std::uint32_t time) noexcept;
  bool on_host_main_thread() const;
  void expect_main_thread(const char* call) const;
  void expect_audio_thread(const char* misuse) const noexcept;

  clap::Plugin plugin_;
  HostInterfaces host_;
  std::thread::id main_thread_;

  std::shared_ptr<SessionLink> link_;
  std::shared_ptr<PluginParameters> parameters_;
  std::unique_ptr<PlaybackEngine> engine_;
  std::unique_ptr<OperationRunner> operations_;

  // Audio thread only.
  EventBatch batch_;
  bool host_was_playing_ = false;
  // Chosen in activate on the main thread; only read by the audio thread.
  NoteDialect note_dialect_ = NoteDialect::Clap;

  // Between activate and deactivate; checked by the audio-thread calls in debug builds.
  std::atomic<bool> active_{false};

  std::atomic<bool> dirty_requested_{false};

  // Main thread only (state saving and loading); never held together with the session lock.
  std::mutex kept_mutex_;
  std::optional<KeptSession> kept_session_;

  // Last, so that an open editor closes before the session link and parameters it uses go.
#ifdef SORTO_WITH_EDITOR
  std::unique_ptr<EditorGui> gui_;
#endif
};

}  // namespace sorto
