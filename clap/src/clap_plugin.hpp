#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <thread>

#include "entry_point.hpp"
#include "sorto/clap/abi.hpp"
#include "sorto/plugin/entry_guard.hpp"
#include "sorto/plugin/instance.hpp"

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

// MIDI only when the host's note-ports extension says it takes MIDI but not CLAP note events.
NoteDialect choose_note_dialect(const HostInterfaces& host);

// The plug-in as a CLAP host sees it: the host's record and interfaces around a PluginInstance,
// CLAP's structs translated to the instance's plain ones and its requests back to the host's.
//
// Threads as CLAP has them: init, activation, state, the gui and on_main_thread on the host's main
// thread; process and reset on the audio thread while active.
class ClapPlugin final : public InstanceHost {
 public:
  explicit ClapPlugin(const clap::Host* host);
  ~ClapPlugin() override;
  ClapPlugin(const ClapPlugin&) = delete;
  ClapPlugin& operator=(const ClapPlugin&) = delete;

  // The record the host holds; its plugin_data points back to this object.
  const clap::Plugin* clap_plugin() const { return &plugin_; }
  static ClapPlugin& from(const clap::Plugin* plugin) {
    return *static_cast<ClapPlugin*>(plugin->plugin_data);
  }

  PluginInstance& instance() { return instance_; }

  // The guard of every entry point (entry_guard.hpp): whether `entry` may run now, with a log
  // line for the host when not, and the report of an exception it stopped.
  bool admits(Entry entry) noexcept;
  void report_exception(Entry entry) noexcept;

  bool init();
  bool activate(double sample_rate);
  void deactivate();
  void start_processing();
  void stop_processing();
  void reset() noexcept;
  std::int32_t process(const clap::Process& process) noexcept;
  void on_main_thread();
  void flush_parameters(const clap::OutputEvents* out) noexcept;
  bool save_state(const clap::OStream& stream);
  bool load_state(const clap::IStream& stream);

  // The editor window's timer and file descriptor, registered with the host while it is open.
  bool gui_create();
  void gui_destroy();
  void on_timer(clap::Id timer_id);
  void on_fd(int fd);

  // InstanceHost: the requests the instance makes, through the host's interfaces.
  void debug_log(const char* message) override;
  void request_parameter_flush() override;
  void parameter_values_changed() override;
  void mark_dirty() override;
  void request_resize(std::uint32_t width, std::uint32_t height) override;

 private:
  // Host buffers translated per call without allocating: ports and events past these are dropped.
  static constexpr std::size_t MAX_OUTPUT_PORTS = 8;
  static constexpr std::size_t MAX_INPUT_EVENTS = 1024;

  // Logs `format` with the entry's name and `detail`, once for each entry and fault.
  void report(Entry entry, Fault fault, const char* format, const char* detail) noexcept;
  bool on_host_main_thread() const;
  // Unregisters the editor window's timer and file descriptor from the host.
  void release_window_drivers();
  std::span<const InputEvent> read_input_events(const clap::InputEvents* in) noexcept;

  clap::Plugin plugin_;
  HostInterfaces host_;
  std::thread::id main_thread_;

  std::atomic<Lifecycle> lifecycle_{Lifecycle::Created};
  FaultMemory<ENTRY_COUNT> reported_;
  std::atomic<bool> dirty_requested_{false};

  // Audio thread only.
  std::array<AudioOutput, MAX_OUTPUT_PORTS> outputs_{};
  std::array<InputEvent, MAX_INPUT_EVENTS> events_{};

  // Main thread only: what drives an open editor window.
  std::optional<clap::Id> timer_;
  std::optional<int> watched_fd_;

  // Last, so that the instance and its editor window go before the host interfaces they use.
  PluginInstance instance_;
};

}  // namespace sorto
