#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <thread>

#include "sorto/plugin/entry_guard.hpp"
#include "sorto/plugin/instance.hpp"
#include "sorto/vst3/interfaces.hpp"
#include "vst3_entry_point.hpp"

namespace sorto {

class Vst3Plugin;
class Vst3View;

// One interface of the plug-in object: the host's pointer points here, at the vtable pointer.
struct Vst3Face {
  const void* vtable;
  Vst3Plugin* owner;
};

// The plug-in as a VST3 host sees it: one object that is component, audio processor and edit
// controller at once, its interfaces translated to the PluginInstance's plain calls and the
// instance's requests to the host's component handler.
//
// Threads as VST3 has them: initialisation, activation, state and the controller on the host's
// main thread; process and setProcessing on the audio thread while active.
class Vst3Plugin final : public InstanceHost {
 public:
  Vst3Plugin();
  ~Vst3Plugin() override;
  Vst3Plugin(const Vst3Plugin&) = delete;
  Vst3Plugin& operator=(const Vst3Plugin&) = delete;

  PluginInstance& instance() { return instance_; }

  // FUnknown: the interface asked for, with a reference for the caller; the object goes with
  // its last reference.
  v3_result query_interface(const v3_tuid iid, void** object);
  std::uint32_t ref();
  std::uint32_t unref();
  void* component_interface() { return &component_; }
  static Vst3Plugin* from(void* face) {
    return face != nullptr ? static_cast<Vst3Face*>(face)->owner : nullptr;
  }

  // The guard of every entry (run_guarded): whether `entry` may run in the lifecycle state, with
  // a log line when not, and the report of an exception it stopped.
  bool admits(Vst3Entry entry) noexcept;
  void report_exception(Vst3Entry entry) noexcept;

  v3_result initialize(v3_funknown** context);
  v3_result terminate();
  v3_result setup_processing(const v3_process_setup& setup);
  v3_result set_active(bool active);
  v3_result set_processing(bool processing) noexcept;
  v3_result process(v3_process_data& data) noexcept;
  v3_result get_state(v3_bstream** stream);
  v3_result set_state(v3_bstream** stream);
  v3_result set_component_handler(v3_component_handler** handler);

  // InstanceHost: the requests the instance makes, through the host's component handler.
  void debug_log(const char* message) override;
  void request_parameter_flush() override;
  void parameter_values_changed() override;
  void mark_dirty() override;
  void request_resize(std::uint32_t width, std::uint32_t height) override;

  // The editor's view while one lives (one at a time): it takes the window's resize requests.
  Vst3View* view() const { return view_; }
  void set_view(Vst3View* view) { view_ = view; }

 private:
  static constexpr std::size_t MAX_INPUT_EVENTS = 1024;

  // Logs that `entry` came in `state`, which its rule does not allow.
  void refuse(Vst3Entry entry, Lifecycle state) noexcept;
  // Logs `format` with the entry's name and `detail`, once for each entry and fault.
  void report(Vst3Entry entry, Fault fault, const char* format, const char* detail) noexcept;
  bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }
  void release_handler();
  std::span<const InputEvent> read_input_events(v3_event_list** in) noexcept;

  Vst3Face component_;
  Vst3Face processor_;
  Vst3Face controller_;
  Vst3Face requirements_;
  std::atomic<std::uint32_t> references_{1};

  std::thread::id main_thread_;
  std::atomic<Lifecycle> lifecycle_{Lifecycle::Created};
  int initializations_ = 0;
  FaultMemory<VST3_ENTRY_COUNT> reported_;

  // Main thread only: the host's handler, with its second interface when it has one.
  v3_component_handler** handler_ = nullptr;
  v3_component_handler2** handler2_ = nullptr;
  std::atomic<bool> dirty_pending_{false};
  Vst3View* view_ = nullptr;
  // Set by setupProcessing before activation.
  double sample_rate_ = 0;

  // Audio thread only.
  std::array<InputEvent, MAX_INPUT_EVENTS> events_{};

  // Last, so that the instance and its editor window go before the handler they use.
  PluginInstance instance_;
};

// The component as a host creates it through the factory: a new object answering `iid`, with
// one reference, or vst3::NO_INTERFACE.
v3_result create_plugin(const v3_tuid iid, void** object);

}  // namespace sorto
