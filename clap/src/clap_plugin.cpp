/*
 * Implements ClapPlugin's lifecycle, state and host-request side. The constructor only stores the
 * host pointer. init looks up each optional host extension and drops any that lacks a required
 * function, and lifecycle_ records the plug-in's stage for the entry guard to check. Activation,
 * state and reset forward to the PluginInstance. The instance's requests (flush, rescan, dirty,
 * resize, log) go back only through host interfaces that survived init. A dirty mark raised off
 * the main thread is parked in dirty_requested_ and delivered by on_main_thread after the host's
 * callback.
 */
#include "clap_plugin.hpp"

#include <cstdio>
#include <string_view>

#include "clap_binding.hpp"
#include "sorto/plugin/state_envelope.hpp"
#include "state_stream.hpp"

namespace sorto {
namespace {

template <class Extension>
const Extension* host_extension(const clap::Host* host, const char* id) {
  // A null host or a host without get_extension yields no extension. The returned void pointer is
  // cast to the requested type without any check.
  if (host == nullptr || host->get_extension == nullptr) return nullptr;
  return static_cast<const Extension*>(host->get_extension(host, id));
}

}  // namespace

// Only memory: hosts create every plug-in they scan, so no files, JSON or host calls here.
ClapPlugin::ClapPlugin(const clap::Host* host)
    : plugin_(make_plugin_record(*this)), main_thread_(std::this_thread::get_id()), instance_(*this) {
  // Only the pointer is kept; every host interface stays null until init.
  host_.host = host;
}

// The host's timer and file descriptor go before the window they drive.
ClapPlugin::~ClapPlugin() { release_window_drivers(); }

bool ClapPlugin::init() {
  // Re-recorded here: on_host_main_thread falls back to this id when the host has no thread check,
  // and init runs on the main thread.
  main_thread_ = std::this_thread::get_id();
  instance_.start();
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
  // The release store pairs with the acquire load in admits, so a call that sees Initialized also
  // sees the interfaces set above.
  lifecycle_.store(Lifecycle::Initialized, std::memory_order_release);
  return true;
}

NoteDialect choose_note_dialect(const HostInterfaces& host) {
  if (host.note_ports == nullptr) return NoteDialect::NoteEvents;
  // Example: a host reporting only the MIDI bit gets Midi, while one reporting both MIDI and CLAP,
  // or neither, gets NoteEvents.
  const std::uint32_t dialects = host.note_ports->supported_dialects(host.host);
  const bool midi_only =
      (dialects & clap::NOTE_DIALECT_MIDI) != 0 && (dialects & clap::NOTE_DIALECT_CLAP) == 0;
  return midi_only ? NoteDialect::Midi : NoteDialect::NoteEvents;
}

bool ClapPlugin::activate(double sample_rate) {
  // Asked on the main thread the query needs, never while processing.
  if (!instance_.activate(sample_rate, choose_note_dialect(host_))) return false;
  lifecycle_.store(Lifecycle::Active, std::memory_order_release);
  return true;
}

void ClapPlugin::deactivate() {
  // The state drops before the instance deactivates, so the guard refuses process and reset from
  // this point on.
  lifecycle_.store(Lifecycle::Initialized, std::memory_order_release);
  instance_.deactivate();
}

// Both only move lifecycle_; the instance itself is not told.
void ClapPlugin::start_processing() { lifecycle_.store(Lifecycle::Processing, std::memory_order_release); }
void ClapPlugin::stop_processing() { lifecycle_.store(Lifecycle::Active, std::memory_order_release); }

// Stops like a host transport stop and forgets the transport, so the next block starts afresh.
void ClapPlugin::reset() noexcept { instance_.reset(); }

void ClapPlugin::on_main_thread() {
  // exchange clears the flag even when the host has no state extension, so each request yields at
  // most one mark_dirty.
  if (dirty_requested_.exchange(false) && host_.state != nullptr) host_.state->mark_dirty(host_.host);
}

bool ClapPlugin::save_state(const clap::OStream& stream) {
  // The instance produces the text and writes it through write_stream; their result is the save's
  // result.
  return instance_.save_state([&stream](std::string_view text) { return write_stream(stream, text); });
}

bool ClapPlugin::load_state(const clap::IStream& stream) {
  const std::optional<std::string> text = read_stream(stream, MAX_STATE_BYTES);
  // An empty optional from read_stream fails the load without calling the instance.
  return text && instance_.load_state(*text);
}

void ClapPlugin::request_parameter_flush() {
  if (host_.params != nullptr) host_.params->request_flush(host_.host);
}

void ClapPlugin::parameter_values_changed() {
  if (host_.params != nullptr) host_.params->rescan(host_.host, clap::PARAM_RESCAN_VALUES);
}

// The host takes the mark on its main thread only: from elsewhere it waits for the host's callback.
void ClapPlugin::mark_dirty() {
  if (host_.state == nullptr) return;
  if (on_host_main_thread()) {
    host_.state->mark_dirty(host_.host);
  } else if (host_.host->request_callback != nullptr) {
    // The flag is set before the request, so on_main_thread finds it even if the host calls back
    // at once. With no request_callback, the mark is dropped.
    dirty_requested_.store(true);
    host_.host->request_callback(host_.host);
  }
}

void ClapPlugin::release_window_drivers() {
  // Each driver is unregistered only if it was registered and its host interface survived init.
  // Both optionals are cleared regardless, so a second call does nothing.
  if (timer_ && host_.timer_support != nullptr) host_.timer_support->unregister_timer(host_.host, *timer_);
  if (watched_fd_ && host_.posix_fd_support != nullptr)
    host_.posix_fd_support->unregister_fd(host_.host, *watched_fd_);
  timer_.reset();
  watched_fd_.reset();
}

void ClapPlugin::request_resize(std::uint32_t width, std::uint32_t height) {
  if (host_.gui != nullptr) host_.gui->request_resize(host_.host, width, height);
}

bool ClapPlugin::on_host_main_thread() const {
  // The host's answer wins; otherwise the thread that ran init (or construction, before init)
  // counts as main.
  if (host_.thread_check != nullptr) return host_.thread_check->is_main_thread(host_.host);
  return std::this_thread::get_id() == main_thread_;
}

// A note for developers, in debug builds only: the host's log at debug level, or stderr.
void ClapPlugin::debug_log([[maybe_unused]] const char* message) {
#ifndef NDEBUG
  if (host_.log != nullptr) {
    host_.log->log(host_.host, clap::LOG_DEBUG, message);
  } else {
    std::fprintf(stderr, "Sorto: %s\n", message);
  }
#endif
}

}  // namespace sorto
