#include "sorto_plugin.hpp"

#include <cstdio>
#include <utility>
#include <vector>

#include "clap_binding.hpp"
#include "sorto/plugin/state_envelope.hpp"
#include "sorto/session_json.hpp"
#include "sorto/story.hpp"
#include "state_stream.hpp"

namespace sorto {
namespace {

template <class Extension>
const Extension* host_extension(const clap::Host* host, const char* id) {
  if (host == nullptr || host->get_extension == nullptr) return nullptr;
  return static_cast<const Extension*>(host->get_extension(host, id));
}

}  // namespace

// Only memory: hosts create every plug-in they scan, so no files, JSON or host calls here.
SortoPlugin::SortoPlugin(const clap::Host* host)
    : plugin_(make_plugin_record(*this)),
      main_thread_(std::this_thread::get_id()),
      link_(std::make_shared<SessionLink>()),
      parameters_(std::make_shared<PluginParameters>()),
      engine_(std::make_unique<PlaybackEngine>())
#ifdef SORTO_WITH_EDITOR
      ,
      gui_(std::make_unique<EditorGui>(*this))
#endif
{
  host_.host = host;
}

SortoPlugin::~SortoPlugin() { operations_.reset(); }

bool SortoPlugin::init() {
  main_thread_ = std::this_thread::get_id();
  operations_ = std::make_unique<OperationRunner>(link_, make_system_file_dialogs());
  const clap::Host* host = host_.host;
  host_.params = host_extension<clap::HostParams>(host, clap::EXT_PARAMS);
  host_.state = host_extension<clap::HostState>(host, clap::EXT_STATE);
  host_.log = host_extension<clap::HostLog>(host, clap::EXT_LOG);
  host_.thread_check = host_extension<clap::HostThreadCheck>(host, clap::EXT_THREAD_CHECK);
  host_.timer_support = host_extension<clap::HostTimerSupport>(host, clap::EXT_TIMER_SUPPORT);
  host_.posix_fd_support = host_extension<clap::HostPosixFdSupport>(host, clap::EXT_POSIX_FD_SUPPORT);
  host_.gui = host_extension<clap::HostGui>(host, clap::EXT_GUI);
  // An extension with a missing function is as good as none.
  if (host_.params != nullptr &&
      (host_.params->request_flush == nullptr || host_.params->rescan == nullptr)) {
    host_.params = nullptr;
  }
  if (host_.state != nullptr && host_.state->mark_dirty == nullptr) host_.state = nullptr;
  if (host_.log != nullptr && host_.log->log == nullptr) host_.log = nullptr;
  if (host_.thread_check != nullptr &&
      (host_.thread_check->is_main_thread == nullptr || host_.thread_check->is_audio_thread == nullptr)) {
    host_.thread_check = nullptr;
  }
  if (host_.timer_support != nullptr &&
      (host_.timer_support->register_timer == nullptr || host_.timer_support->unregister_timer == nullptr)) {
    host_.timer_support = nullptr;
  }
  if (host_.posix_fd_support != nullptr &&
      (host_.posix_fd_support->register_fd == nullptr || host_.posix_fd_support->unregister_fd == nullptr)) {
    host_.posix_fd_support = nullptr;
  }
  if (host_.gui != nullptr && host_.gui->request_resize == nullptr) host_.gui = nullptr;
  host_.note_ports = host_extension<clap::HostNotePorts>(host, clap::EXT_NOTE_PORTS);
  if (host_.note_ports != nullptr && host_.note_ports->supported_dialects == nullptr)
    host_.note_ports = nullptr;
  return true;
}

NoteDialect choose_note_dialect(const HostInterfaces& host) {
  if (host.note_ports == nullptr) return NoteDialect::Clap;
  const std::uint32_t dialects = host.note_ports->supported_dialects(host.host);
  const bool midi_only =
      (dialects & clap::NOTE_DIALECT_MIDI) != 0 && (dialects & clap::NOTE_DIALECT_CLAP) == 0;
  return midi_only ? NoteDialect::Midi : NoteDialect::Clap;
}

bool SortoPlugin::activate(double sample_rate) {
  expect_main_thread("activate");
  // The reason ("Unsupported sample rate.") goes no further than the failed activation.
  if (!engine_->prepare_player(sample_rate).ok()) return false;
  host_was_playing_ = false;
  // Asked on the main thread the query needs, never while processing; it holds until the next
  // activation.
  note_dialect_ = choose_note_dialect(host_);
  active_.store(true, std::memory_order_release);
  return true;
}

void SortoPlugin::deactivate() {
  expect_main_thread("deactivate");
  active_.store(false, std::memory_order_release);
}

void SortoPlugin::on_main_thread() {
  if (dirty_requested_.exchange(false) && host_.state != nullptr) host_.state->mark_dirty(host_.host);
}

std::optional<double> SortoPlugin::parameter_value(clap::Id id) const {
  if (id != SESSION_REVISION_ID) return std::nullopt;
  return static_cast<double>(parameters_->revision_parameter());
}

void SortoPlugin::announce_session_change() {
  parameters_->advance_revision_parameter();
  if (host_.params != nullptr) host_.params->request_flush(host_.host);
  mark_project_dirty();
}

// The host takes the mark on its main thread only: from elsewhere it waits for the host's callback.
void SortoPlugin::mark_project_dirty() {
  if (host_.state == nullptr) return;
  if (on_host_main_thread()) {
    host_.state->mark_dirty(host_.host);
  } else if (host_.host->request_callback != nullptr) {
    dirty_requested_.store(true);
    host_.host->request_callback(host_.host);
  }
}

std::string SortoPlugin::session_document() {
  const SessionSnapshot snapshot = link_->store.snapshot();
  {
    const std::lock_guard lock(kept_mutex_);
    if (kept_session_ && kept_session_->revision == snapshot.revision) return kept_session_->text;
    kept_session_.reset();  // an edit came since: the kept text is history
  }
  return write_session_document(snapshot.session);
}

std::string SortoPlugin::save_state_document() {
  const std::string session = session_document();
  const std::string editor = write_editor_state(parameters_->editor_window());
  return write_state_envelope(parameters_->revision_parameter(),
                              {{EDITOR_FIELD, editor}, {SESSION_FIELD, session}});
}

bool SortoPlugin::load_state_document(std::string_view text) {
  std::optional<StateEnvelope> envelope = read_state_envelope(text);
  if (!envelope) return false;
  if (envelope->revision_parameter) parameters_->restore_revision_parameter(*envelope->revision_parameter);
  if (const auto editor = envelope->fields.find(EDITOR_FIELD); editor != envelope->fields.end()) {
    if (const auto window = read_editor_state(editor->second)) parameters_->set_editor_window(*window);
  }
  if (const auto session = envelope->fields.find(SESSION_FIELD); session != envelope->fields.end()) {
    restore_session(session->second);
  }
  if (host_.params != nullptr) host_.params->rescan(host_.host, clap::PARAM_RESCAN_VALUES);
  return true;
}

void SortoPlugin::restore_session(const std::string& text) {
  // Larger than any session file: not parsed at all, which would hold the host's main thread for
  // seconds. The session in use stays, and so does the text, for the project's next save.
  if (text.size() > MAX_SESSION_BYTES) {
    keep_session_text(text, link_->store.session_revision());
    return;
  }
  Result<DecodedSession> restored = decode_session_form(text);
  if (!restored) return;  // unreadable: the current session stays
  link_->playback.stop();
  if (link_->store.commit_restored(std::move(restored->session)).ok()) {
    if (restored->migrated) {
      // Migration drops what it cannot take over, and a current document whose version got
      // damaged takes that road too: saving writes the text as it came until the user edits.
      keep_session_text(text, link_->store.session_revision());
    } else {
      const std::lock_guard lock(kept_mutex_);
      kept_session_.reset();
    }
    return;
  }
  // Readable but not acceptable here (a newer version, say): play the default session, but keep
  // the text so that saving the project writes it back until the user edits.
  (void)link_->store.commit_restored(default_session());
  keep_session_text(text, link_->store.session_revision());
}

void SortoPlugin::keep_session_text(const std::string& text, std::uint64_t revision) {
  const std::lock_guard lock(kept_mutex_);
  kept_session_ = KeptSession{text, revision};
}

bool SortoPlugin::save_state(const clap::OStream& stream) {
  expect_main_thread("state.save");
  [[maybe_unused]] const EditorWindowState size = parameters_->editor_window();  // unused without the editor
  if (!write_stream(stream, save_state_document())) return false;
#ifdef SORTO_WITH_EDITOR
  gui_->project_holds_size(size);
#endif
  return true;
}

bool SortoPlugin::load_state(const clap::IStream& stream) {
  expect_main_thread("state.load");
  const std::optional<std::string> text = read_stream(stream, MAX_STATE_BYTES);
  if (!text || !load_state_document(*text)) return false;
#ifdef SORTO_WITH_EDITOR
  gui_->project_holds_size(parameters_->editor_window());
#endif
  return true;
}

bool SortoPlugin::on_host_main_thread() const {
  if (host_.thread_check != nullptr) return host_.thread_check->is_main_thread(host_.host);
  return std::this_thread::get_id() == main_thread_;
}

void SortoPlugin::debug_log([[maybe_unused]] const char* message) const {
#ifndef NDEBUG
  if (host_.log != nullptr) {
    host_.log->log(host_.host, clap::LOG_DEBUG, message);
  } else {
    std::fprintf(stderr, "Sorto: %s\n", message);
  }
#endif
}

// Debug builds tell the host when it calls a main-thread function from elsewhere.
void SortoPlugin::expect_main_thread([[maybe_unused]] const char* call) const {
#ifndef NDEBUG
  if (host_.log == nullptr || host_.thread_check == nullptr) return;
  if (!host_.thread_check->is_main_thread(host_.host)) {
    const std::string message = std::string("clap_plugin ") + call + " called outside the main thread";
    host_.log->log(host_.host, clap::LOG_HOST_MISBEHAVING, message.c_str());
  }
#endif
}

// The same for the audio-thread calls, which must also come while active. `misuse` is a whole
// sentence, so nothing is built on the audio thread.
void SortoPlugin::expect_audio_thread([[maybe_unused]] const char* misuse) const noexcept {
#ifndef NDEBUG
  if (host_.log == nullptr) return;
  const bool active = active_.load(std::memory_order_acquire);
  const bool audio_thread = host_.thread_check == nullptr || host_.thread_check->is_audio_thread(host_.host);
  if (!active || !audio_thread) host_.log->log(host_.host, clap::LOG_HOST_MISBEHAVING, misuse);
#endif
}

}  // namespace sorto
