#include "sorto/plugin/instance.hpp"

#include <utility>

#include "sorto/plugin/state_envelope.hpp"
#include "sorto/session_json.hpp"
#include "sorto/story.hpp"

namespace sorto {

// Only memory: hosts create every plug-in they scan, so no files, JSON or host calls here.
PluginInstance::PluginInstance(InstanceHost& host)
    : host_(host),
      link_(std::make_shared<SessionLink>()),
      parameters_(std::make_shared<PluginParameters>()),
      engine_(std::make_unique<PlaybackEngine>())
#ifdef SORTO_WITH_EDITOR
      ,
      editor_window_(std::make_unique<EditorWindow>(*this))
#endif
{
}

PluginInstance::~PluginInstance() { operations_.reset(); }

void PluginInstance::start() {
  operations_ = std::make_unique<OperationRunner>(link_, make_system_file_dialogs());
}

EditorWindow* PluginInstance::editor_window() {
#ifdef SORTO_WITH_EDITOR
  return editor_window_.get();
#else
  return nullptr;
#endif
}

bool PluginInstance::activate(double sample_rate, NoteDialect dialect) {
  // The reason ("Unsupported sample rate.") goes no further than the failed activation.
  if (!engine_->prepare_player(sample_rate).ok()) return false;
  host_was_playing_ = false;
  // Holds until the next activation.
  note_dialect_ = dialect;
  return true;
}

// Nothing to release: the engine is prepared again at the next activation.
void PluginInstance::deactivate() {}

std::optional<double> PluginInstance::parameter_value(std::uint32_t id) const {
  if (id != SESSION_REVISION_ID) return std::nullopt;
  return static_cast<double>(parameters_->revision_parameter());
}

void PluginInstance::announce_session_change() {
  parameters_->advance_revision_parameter();
  host_.request_parameter_flush();
  host_.mark_dirty();
}

std::string PluginInstance::session_document() {
  const SessionSnapshot snapshot = link_->store.snapshot();
  {
    const std::lock_guard lock(kept_mutex_);
    if (kept_session_ && kept_session_->revision == snapshot.revision) return kept_session_->text;
    kept_session_.reset();  // an edit came since: the kept text is history
  }
  return write_session_document(snapshot.session);
}

std::string PluginInstance::save_state_document() {
  const std::string session = session_document();
  const std::string editor = write_editor_state(parameters_->editor_window());
  return write_state_envelope(parameters_->revision_parameter(),
                              {{EDITOR_FIELD, editor}, {SESSION_FIELD, session}});
}

bool PluginInstance::load_state_document(std::string_view text) {
  std::optional<StateEnvelope> envelope = read_state_envelope(text);
  if (!envelope) return false;
  if (envelope->revision_parameter) parameters_->restore_revision_parameter(*envelope->revision_parameter);
  if (const auto editor = envelope->fields.find(EDITOR_FIELD); editor != envelope->fields.end()) {
    if (const auto window = read_editor_state(editor->second)) parameters_->set_editor_window(*window);
  }
  if (const auto session = envelope->fields.find(SESSION_FIELD); session != envelope->fields.end()) {
    restore_session(session->second);
  }
  host_.parameter_values_changed();
  return true;
}

void PluginInstance::restore_session(const std::string& text) {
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

void PluginInstance::keep_session_text(const std::string& text, std::uint64_t revision) {
  const std::lock_guard lock(kept_mutex_);
  kept_session_ = KeptSession{text, revision};
}

bool PluginInstance::save_state(const std::function<bool(std::string_view)>& write) {
  const EditorWindowState size = parameters_->editor_window();
  if (!write(save_state_document())) return false;
  project_holds_size(size);
  return true;
}

bool PluginInstance::load_state(std::string_view text) {
  if (!load_state_document(text)) return false;
  project_holds_size(parameters_->editor_window());
  return true;
}

void PluginInstance::project_holds_size([[maybe_unused]] EditorWindowState size) {
#ifdef SORTO_WITH_EDITOR
  editor_window_->project_holds_size(size);
#endif
}

}  // namespace sorto
