#pragma once

// A small VST3 host for the tests: a host context with a component handler that counts what the
// plug-in asks for, event lists, output parameter changes, memory streams that move a few bytes
// per call, audio blocks in either sample size, and a plug-in created through a factory.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sorto/testing/module_loader.hpp"
#include "sorto/vst3/interfaces.hpp"

namespace sorto::testing {

// The pointer a host object hands out for one of its interfaces: the vtable pointer first.
struct HostFace {
  const void* vtable;
  void* owner;
};

// The host application and the component handler (with its second interface).
class HostContext {
 public:
  HostContext();
  HostContext(const HostContext&) = delete;
  HostContext& operator=(const HostContext&) = delete;

  v3_funknown** context() { return reinterpret_cast<v3_funknown**>(&application_); }
  v3_component_handler** handler() { return reinterpret_cast<v3_component_handler**>(&handler_); }
  v3_component_handler2** handler2() { return reinterpret_cast<v3_component_handler2**>(&handler2_); }

  struct Edit {
    char kind;  // 'b'egin, 'p'erform, 'e'nd
    v3_param_id id;
    double value;
  };
  std::vector<Edit> edits;
  std::vector<std::int32_t> restarts;
  int dirty_marks = 0;
  int references = 0;  // references the plug-in holds on the handler

 private:
  HostFace application_;
  HostFace handler_;
  HostFace handler2_;
};

// An event list: the plug-in's output, or the events a block hands in. Storage is reserved up
// front so adding never allocates while it fits; beyond `capacity` every add fails.
class EventList {
 public:
  explicit EventList(std::size_t capacity = 16384);
  v3_event_list** list() { return reinterpret_cast<v3_event_list**>(&face_); }

  std::vector<v3_event> events;
  std::size_t capacity;

 private:
  HostFace face_;
};

// Output parameter changes: every point the plug-in adds, in order.
class ParameterChanges {
 public:
  ParameterChanges();
  v3_param_changes** changes() { return reinterpret_cast<v3_param_changes**>(&face_); }
  void clear();

  struct Point {
    v3_param_id id;
    std::int32_t offset;
    double value;
  };
  std::vector<Point> points;

  // One queue per parameter the plug-in asked for in the block.
  struct Queue {
    HostFace face;
    ParameterChanges* changes;
    v3_param_id id;
  };
  static constexpr std::size_t MAX_QUEUES = 4;
  Queue queues[MAX_QUEUES];
  std::size_t queue_count = 0;

 private:
  HostFace face_;
};

// A memory stream that moves at most `chunk` bytes per call and fails at byte `fail_at`.
class MemoryStream {
 public:
  explicit MemoryStream(std::string bytes = {}, std::size_t chunk = 1 << 20,
                        std::optional<std::size_t> fail_at = std::nullopt);
  v3_bstream** stream() { return reinterpret_cast<v3_bstream**>(&face_); }
  const std::string& bytes() const { return bytes_; }

  std::string bytes_;
  std::size_t chunk;
  std::optional<std::size_t> fail_at;
  std::size_t position = 0;

 private:
  HostFace face_;
};

// Transport as the host reports it; a block without one passes no process context.
struct Vst3Transport {
  bool playing = false;
  std::optional<double> tempo;
  std::optional<double> position{};  // quarter notes, on a timeline of 4/4 bars
};

// Stereo output buffers in both sample sizes, output events and parameter changes for process
// calls of up to `max_frames`.
class Vst3Blocks {
 public:
  explicit Vst3Blocks(std::uint32_t max_frames = 4096);

  // One process call with 32-bit or 64-bit buffers. Clears the outputs first and fills the
  // buffers with 9 so that what the plug-in leaves shows.
  v3_result run(v3_audio_processor** processor, std::uint32_t frames, std::optional<Vst3Transport> transport,
                bool sixty_four = false);

  std::vector<float> left;
  std::vector<float> right;
  std::vector<double> left64;
  std::vector<double> right64;
  EventList inputs;
  EventList events;
  ParameterChanges parameters;

 private:
  float* channels_[2];
  double* channels64_[2];
  v3_audio_bus_buffers output_;
  v3_process_context context_;
  v3_process_data data_;
};

// The bundle's module as a host opens it: loaded, entered (ModuleEntry, or InitDll on Windows),
// its factory at hand; exit() is what a host calls before unloading it.
class Vst3Module {
 public:
  explicit Vst3Module(const std::string& path);

  const LoadedModule& module() const { return module_; }
  // Null when loading, the entry or the factory failed (error() says which).
  void* factory() const { return factory_; }
  const std::string& error() const { return error_; }
  bool exit() const;

 private:
  LoadedModule module_;
  void* factory_ = nullptr;
  std::string error_;
};

// The factory of the bundle at `path`, loaded and entered once for the process as hosts keep it;
// null, with the reason on stderr, when that failed.
void* vst3_factory(const std::string& path);

// The host's frame around a plug-in's view, with the run loop Linux hosts offer through it:
// it keeps a reference on each timer and event handler while registered, and answers resizeView
// by resizing its own window (`on_resize`) and calling the view's onSize, as hosts do.
class HostFrame {
 public:
  explicit HostFrame(bool offer_run_loop = true);
  HostFrame(const HostFrame&) = delete;
  HostFrame& operator=(const HostFrame&) = delete;

  v3_plugin_frame** frame() { return reinterpret_cast<v3_plugin_frame**>(&frame_); }
  v3_run_loop** run_loop() { return reinterpret_cast<v3_run_loop**>(&run_loop_); }

  struct Timer {
    v3_timer_handler** handler;
    std::uint64_t period_ms;
  };
  struct Watch {
    v3_event_handler** handler;
    int fd;
  };
  bool offer_run_loop;
  std::vector<Timer> timers;
  std::vector<Watch> watches;
  int run_loop_references = 0;  // references the plug-in holds on the run loop
  std::vector<v3_view_rect> resize_requests;
  std::function<void(int width, int height)> on_resize;

#ifndef _WIN32
  // Runs the host's loop for `milliseconds`: each timer when due, each handler when its fd is
  // readable, then `each_round`, the host's other work (its windows' events).
  void run(int milliseconds, const std::function<void()>& each_round = {});
#endif

 private:
  HostFace frame_;
  HostFace run_loop_;
};

int width_of(const v3_view_rect& rect);
int height_of(const v3_view_rect& rect);

class Vst3Instance;

// The editor's view as a host holds it: created by the controller, released with this object.
class HostView {
 public:
  explicit HostView(const Vst3Instance& instance);
  ~HostView() { release(); }
  HostView(const HostView&) = delete;
  HostView& operator=(const HostView&) = delete;

  explicit operator bool() const { return view_ != nullptr; }
  v3_plugin_view** get() const { return view_; }
  v3_plugin_view* operator->() const { return v3_cpp_obj(view_); }
  void release();

  v3_view_rect size() const;
  // As hosts open an editor: setFrame, the host's window sized to getSize (the frame's
  // on_resize), attached to `parent` as the platform's window type.
  v3_result open(HostFrame& frame, void* parent) const;
  // As hosts close it: removed, then setFrame(nullptr).
  v3_result close() const;
  // Through IPlugViewContentScaleSupport.
  v3_result set_content_scale(float factor) const;

 private:
  v3_plugin_view** view_;
};

// A plug-in created through a factory, initialised with `host`, and torn down with this object
// the way a host does: processing off, inactive, terminated, released.
class Vst3Instance {
 public:
  Vst3Instance(void* factory, HostContext& host);
  ~Vst3Instance();
  Vst3Instance(const Vst3Instance&) = delete;
  Vst3Instance& operator=(const Vst3Instance&) = delete;

  v3_component** component = nullptr;
  v3_audio_processor** processor = nullptr;
  v3_edit_controller** controller = nullptr;

  v3_component* component_calls() const { return v3_cpp_obj(component); }
  v3_audio_processor* processor_calls() const { return v3_cpp_obj(processor); }
  v3_edit_controller* controller_calls() const { return v3_cpp_obj(controller); }

  // setupProcessing, setActive and setProcessing.
  bool activate(double sample_rate, std::int32_t sample_size = V3_SAMPLE_32);
  void deactivate();

  // The component's state, written or read `chunk` bytes per stream call.
  std::optional<std::string> save(std::size_t chunk = 1 << 20) const;
  bool load(std::string_view bytes, std::size_t chunk = 1 << 20) const;
  // The references on the plug-in object: the host's and its views'.
  std::uint32_t references() const;
  // The session revision's plain value, as the controller reports it.
  double revision() const;

 private:
  bool active_ = false;
};

}  // namespace sorto::testing
