/*
 * Builds a small in-process VST3 host for tests. It uses C-style interface tables whose function
 * pointers lead back to C++ objects through each face's owner pointer, plus helpers that load a
 * plugin module, create and drive a component, run audio blocks and host an editor. HostContext,
 * EventList, ParameterChanges, MemoryStream and HostFrame each own faces whose first field points
 * at a table defined here; a plugin call lands in a free function that casts self back to the
 * owning object and records or serves data there. Vst3Module calls the module's entry before
 * fetching the factory, and Vst3Instance creates, initializes, activates and tears down a
 * component in that order. Vst3Blocks fills one process call's data and sends it, and on POSIX
 * HostFrame::run polls registered descriptors and fires timers until a deadline.
 */
#include "vst3_test_host.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#ifndef _WIN32
#include <poll.h>
#endif

namespace sorto::testing {
namespace {

// Recovers the C++ object behind a face. self is the face pointer handed to the plugin, and its
// owner field points back to the object that built it, so Owner must match that object's type.
template <class Owner>
Owner& owner_of(void* self) {
  return *static_cast<Owner*>(static_cast<HostFace*>(self)->owner);
}

// Each table puts the query/ref/unref triple first and the interface's own functions after it,
// which is the layout a face's first pointer is read through.
struct ApplicationVtable {
  v3_funknown unknown;
  v3_host_application application;
};
struct HandlerVtable {
  v3_funknown unknown;
  v3_component_handler handler;
};
struct Handler2Vtable {
  v3_funknown unknown;
  v3_component_handler2 handler2;
};
struct EventListVtable {
  v3_funknown unknown;
  v3_event_list list;
};
struct ChangesVtable {
  v3_funknown unknown;
  v3_param_changes changes;
};
struct QueueVtable {
  v3_funknown unknown;
  v3_param_value_queue queue;
};
struct StreamVtable {
  v3_funknown unknown;
  v3_bstream stream;
};

// Host objects live on the test's stack: references are counted only where a test looks.
std::uint32_t V3_API no_ref(void*) { return 1; }

// Answers only the base interface, with the object itself; every other id gets a null object and
// NO_INTERFACE.
v3_result V3_API only_unknown(void* self, const v3_tuid iid, void** object) {
  const bool ours = v3_tuid_match(iid, v3_funknown_iid);
  *object = ours ? self : nullptr;
  return ours ? vst3::RESULT_OK : vst3::NO_INTERFACE;
}

// The host context: application, handler and handler2 answer for each other.
v3_result V3_API context_query(void* self, const v3_tuid iid, void** object);

// Both handler faces share the one count on HostContext, which context_query also raises when it
// hands out a handler.
std::uint32_t V3_API handler_ref(void* self) { return ++owner_of<HostContext>(self).references; }
std::uint32_t V3_API handler_unref(void* self) { return --owner_of<HostContext>(self).references; }

// Writes the name and its terminating zero: the 15 characters give i from 0 to 15, so 16 units are
// written.
v3_result V3_API get_name(void*, v3_str_128 name) {
  constexpr std::string_view NAME = "Sorto test host";
  for (std::size_t i = 0; i <= NAME.size(); ++i) name[i] = i < NAME.size() ? NAME[i] : 0;
  return vst3::RESULT_OK;
}
// No host-created objects are offered; the out pointer is cleared so the caller sees null
// alongside the error.
v3_result V3_API host_create_instance(void*, v3_tuid, v3_tuid, void** object) {
  *object = nullptr;
  return vst3::NOT_IMPLEMENTED;
}
// Edits are logged in call order as kind, id and value, with 'b', 'p' and 'e' marking begin,
// perform and end; value is 0 for begin and end.
v3_result V3_API begin_edit(void* self, v3_param_id id) {
  owner_of<HostContext>(self).edits.push_back({'b', id, 0});
  return vst3::RESULT_OK;
}
v3_result V3_API perform_edit(void* self, v3_param_id id, double value) {
  owner_of<HostContext>(self).edits.push_back({'p', id, value});
  return vst3::RESULT_OK;
}
v3_result V3_API end_edit(void* self, v3_param_id id) {
  owner_of<HostContext>(self).edits.push_back({'e', id, 0});
  return vst3::RESULT_OK;
}
// Each restart request's flags are kept in order; nothing is restarted.
v3_result V3_API restart_component(void* self, std::int32_t flags) {
  owner_of<HostContext>(self).restarts.push_back(flags);
  return vst3::RESULT_OK;
}
// Only marking dirty is counted; clearing the flag is accepted without a record.
v3_result V3_API set_dirty(void* self, v3_bool state) {
  if (state != 0) ++owner_of<HostContext>(self).dirty_marks;
  return vst3::RESULT_OK;
}
v3_result V3_API request_open_editor(void*, const char*) { return vst3::NOT_IMPLEMENTED; }
v3_result V3_API group_edit(void*) { return vst3::RESULT_OK; }

// Application references are not counted, while both handler tables share handler_ref and
// handler_unref.
constexpr ApplicationVtable APPLICATION = {{context_query, no_ref, no_ref}, {get_name, host_create_instance}};
constexpr HandlerVtable HANDLER = {{context_query, handler_ref, handler_unref},
                                   {begin_edit, perform_edit, end_edit, restart_component}};
constexpr Handler2Vtable HANDLER2 = {{context_query, handler_ref, handler_unref},
                                     {set_dirty, request_open_editor, group_edit, group_edit}};

// Any of the three faces resolves any of the three ids, so the plugin can reach the handler from
// the application it was initialized with. Only the two handler ids raise references; the
// application and the base interface do not.
v3_result V3_API context_query(void* self, const v3_tuid iid, void** object) {
  HostContext& host = owner_of<HostContext>(self);
  void* found = nullptr;
  if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_host_application_iid)) {
    found = host.context();
  } else if (v3_tuid_match(iid, v3_component_handler_iid)) {
    found = host.handler();
    ++host.references;
  } else if (v3_tuid_match(iid, v3_component_handler2_iid)) {
    found = host.handler2();
    ++host.references;
  }
  *object = found;
  return found != nullptr ? vst3::RESULT_OK : vst3::NO_INTERFACE;
}

// Event lists.
std::uint32_t V3_API event_count(void* self) {
  return static_cast<std::uint32_t>(owner_of<EventList>(self).events.size());
}
// Indices out of range, negative ones included, fail without touching event.
v3_result V3_API get_event(void* self, std::int32_t index, v3_event* event) {
  const EventList& list = owner_of<EventList>(self);
  if (index < 0 || static_cast<std::size_t>(index) >= list.events.size()) return vst3::INVALID_ARGUMENT;
  *event = list.events[static_cast<std::size_t>(index)];
  return vst3::RESULT_OK;
}
// Once the capacity fixed at construction is reached, further events are refused with RESULT_FALSE
// and not stored.
v3_result V3_API add_event(void* self, v3_event* event) {
  EventList& list = owner_of<EventList>(self);
  if (list.events.size() >= list.capacity) return vst3::RESULT_FALSE;
  list.events.push_back(*event);
  return vst3::RESULT_OK;
}
constexpr EventListVtable EVENT_LIST = {{only_unknown, no_ref, no_ref}, {event_count, get_event, add_event}};

// Parameter changes and their queues.
v3_param_id V3_API queue_id(void* self) { return static_cast<ParameterChanges::Queue*>(self)->id; }
std::int32_t V3_API point_count(void*) { return 0; }
v3_result V3_API get_point(void*, std::int32_t, std::int32_t*, double*) { return vst3::INVALID_ARGUMENT; }
// Points are not kept per queue: each one is appended to the owning ParameterChanges' flat points
// list, tagged with the queue's id, so reading back through the queue itself shows no points.
v3_result V3_API add_point(void* self, std::int32_t offset, double value, std::int32_t* index) {
  auto& queue = *static_cast<ParameterChanges::Queue*>(self);
  queue.changes->points.push_back({queue.id, offset, value});
  if (index != nullptr) *index = 0;
  return vst3::RESULT_OK;
}
constexpr QueueVtable QUEUE = {{only_unknown, no_ref, no_ref}, {queue_id, point_count, get_point, add_point}};

std::int32_t V3_API change_count(void* self) {
  return static_cast<std::int32_t>(owner_of<ParameterChanges>(self).queue_count);
}
// Returns the queue's face, whose address is the Queue itself, as queue_id and add_point rely on.
v3_param_value_queue** V3_API get_param_data(void* self, std::int32_t index) {
  ParameterChanges& changes = owner_of<ParameterChanges>(self);
  if (index < 0 || static_cast<std::size_t>(index) >= changes.queue_count) return nullptr;
  return reinterpret_cast<v3_param_value_queue**>(&changes.queues[index].face);
}
// Finds the queue already holding *id or claims the next free slot. With ids 5 and 7 present,
// asking for 7 returns slot 1 and leaves the count at 2. Once MAX_QUEUES distinct ids exist, a new
// id gets null.
v3_param_value_queue** V3_API add_param_data(void* self, v3_param_id* id, std::int32_t* index) {
  ParameterChanges& changes = owner_of<ParameterChanges>(self);
  std::size_t slot = 0;
  while (slot < changes.queue_count && changes.queues[slot].id != *id) ++slot;
  if (slot == changes.queue_count) {
    if (slot == ParameterChanges::MAX_QUEUES) return nullptr;
    changes.queues[slot].id = *id;
    ++changes.queue_count;
  }
  if (index != nullptr) *index = static_cast<std::int32_t>(slot);
  return reinterpret_cast<v3_param_value_queue**>(&changes.queues[slot].face);
}
constexpr ChangesVtable CHANGES = {{only_unknown, no_ref, no_ref},
                                   {change_count, get_param_data, add_param_data}};

// Streams.
v3_result V3_API stream_read(void* self, void* buffer, std::int32_t size, std::int32_t* read) {
  // A read takes no more than size, chunk or the bytes left, and stops short of fail_at. With 10
  // bytes, chunk 4 and fail_at 6, a first read of 8 gives 4 and the next gives 2. Any read from
  // position 6 returns INTERNAL_ERROR.
  MemoryStream& stream = owner_of<MemoryStream>(self);
  *read = 0;
  if (size < 0) return vst3::INVALID_ARGUMENT;
  if (stream.fail_at && stream.position >= *stream.fail_at) return vst3::INTERNAL_ERROR;
  std::size_t count =
      std::min({static_cast<std::size_t>(size), stream.chunk, stream.bytes_.size() - stream.position});
  if (stream.fail_at) count = std::min(count, *stream.fail_at - stream.position);
  std::memcpy(buffer, stream.bytes_.data() + stream.position, count);
  stream.position += count;
  *read = static_cast<std::int32_t>(count);
  return vst3::RESULT_OK;
}
// Writes always append whatever the position, then move position to the end. At most chunk bytes
// go in per call, so a 10-byte write with chunk 4 reports 4 written. Once the stream holds fail_at
// bytes, every write fails.
v3_result V3_API stream_write(void* self, void* buffer, std::int32_t size, std::int32_t* written) {
  MemoryStream& stream = owner_of<MemoryStream>(self);
  *written = 0;
  if (size < 0) return vst3::INVALID_ARGUMENT;
  if (stream.fail_at && stream.bytes_.size() >= *stream.fail_at) return vst3::INTERNAL_ERROR;
  const std::size_t count = std::min(static_cast<std::size_t>(size), stream.chunk);
  stream.bytes_.append(static_cast<const char*>(buffer), count);
  stream.position = stream.bytes_.size();
  *written = static_cast<std::int32_t>(count);
  return vst3::RESULT_OK;
}
// Any mode other than SET or CUR counts from the end. Targets from 0 to the size inclusive are
// accepted; a seek past the end is refused, not extended.
v3_result V3_API stream_seek(void* self, std::int64_t position, std::int32_t mode, std::int64_t* result) {
  MemoryStream& stream = owner_of<MemoryStream>(self);
  const std::int64_t base = mode == V3_SEEK_SET   ? 0
                            : mode == V3_SEEK_CUR ? static_cast<std::int64_t>(stream.position)
                                                  : static_cast<std::int64_t>(stream.bytes_.size());
  const std::int64_t target = base + position;
  if (target < 0 || target > static_cast<std::int64_t>(stream.bytes_.size())) return vst3::INVALID_ARGUMENT;
  stream.position = static_cast<std::size_t>(target);
  if (result != nullptr) *result = target;
  return vst3::RESULT_OK;
}
v3_result V3_API stream_tell(void* self, std::int64_t* position) {
  *position = static_cast<std::int64_t>(owner_of<MemoryStream>(self).position);
  return vst3::RESULT_OK;
}
constexpr StreamVtable STREAM = {{only_unknown, no_ref, no_ref},
                                 {stream_read, stream_write, stream_seek, stream_tell}};

// Asks the object's own query_interface for iid and returns the result, or null on any failure;
// the instance destructor later hands these pointers to release.
template <class Interface>
Interface** query(void* object, const v3_tuid iid) {
  void* found = nullptr;
  auto** unknown = static_cast<v3_funknown**>(object);
  if ((*unknown)->query_interface(object, iid, &found) != vst3::RESULT_OK) return nullptr;
  return static_cast<Interface**>(found);
}

// Null is allowed, so interfaces that were never found need no check.
template <class Interface>
void release(Interface** object) {
  if (object != nullptr) v3_cpp_obj_unref(object);
}

// The frame and its run loop answer for each other, as a host's frame object offers both.
v3_result V3_API frame_query(void* self, const v3_tuid iid, void** object);

// Refuses a null view or rect first. Otherwise it records the requested rect, passes its width and
// height to on_resize, then has the view apply it through on_size and returns that result.
v3_result V3_API resize_view(void* self, v3_plugin_view** view, v3_view_rect* rect) {
  HostFrame& frame = owner_of<HostFrame>(self);
  if (view == nullptr || rect == nullptr) return vst3::INVALID_ARGUMENT;
  frame.resize_requests.push_back(*rect);
  if (frame.on_resize) frame.on_resize(rect->right - rect->left, rect->bottom - rect->top);
  return v3_cpp_obj(view)->on_size(view, rect);
}

// Run-loop references are counted apart from the frame, whose own references are not counted.
std::uint32_t V3_API run_loop_ref(void* self) { return ++owner_of<HostFrame>(self).run_loop_references; }
std::uint32_t V3_API run_loop_unref(void* self) { return --owner_of<HostFrame>(self).run_loop_references; }

// The frame holds a reference to each registered handler until it is unregistered. Registering the
// same handler twice makes two watches, and each unregister removes one.
v3_result V3_API register_event_handler(void* self, v3_event_handler** handler, int fd) {
  if (handler == nullptr || fd < 0) return vst3::INVALID_ARGUMENT;
  v3_cpp_obj_ref(handler);
  owner_of<HostFrame>(self).watches.push_back({handler, fd});
  return vst3::RESULT_OK;
}
v3_result V3_API unregister_event_handler(void* self, v3_event_handler** handler) {
  std::vector<HostFrame::Watch>& watches = owner_of<HostFrame>(self).watches;
  const auto found = std::find_if(watches.begin(), watches.end(), [handler](const HostFrame::Watch& watch) {
    return watch.handler == handler;
  });
  if (found == watches.end()) return vst3::INVALID_ARGUMENT;
  watches.erase(found);
  v3_cpp_obj_unref(handler);
  return vst3::RESULT_OK;
}
// A zero period is refused. A timer's period starts counting from the round in which run first
// sees it.
v3_result V3_API register_timer(void* self, v3_timer_handler** handler, std::uint64_t period_ms) {
  if (handler == nullptr || period_ms == 0) return vst3::INVALID_ARGUMENT;
  v3_cpp_obj_ref(handler);
  owner_of<HostFrame>(self).timers.push_back({handler, period_ms});
  return vst3::RESULT_OK;
}
v3_result V3_API unregister_timer(void* self, v3_timer_handler** handler) {
  std::vector<HostFrame::Timer>& timers = owner_of<HostFrame>(self).timers;
  const auto found = std::find_if(timers.begin(), timers.end(), [handler](const HostFrame::Timer& timer) {
    return timer.handler == handler;
  });
  if (found == timers.end()) return vst3::INVALID_ARGUMENT;
  timers.erase(found);
  v3_cpp_obj_unref(handler);
  return vst3::RESULT_OK;
}

constexpr vst3::FrameVtable FRAME = {{frame_query, no_ref, no_ref}, {resize_view}};
constexpr vst3::RunLoopVtable RUN_LOOP = {
    {frame_query, run_loop_ref, run_loop_unref},
    {register_event_handler, unregister_event_handler, register_timer, unregister_timer}};

// The base interface resolves to the frame. The run loop is reachable only when offer_run_loop is
// set, and only that answer raises a reference.
v3_result V3_API frame_query(void* self, const v3_tuid iid, void** object) {
  HostFrame& frame = owner_of<HostFrame>(self);
  void* found = nullptr;
  if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_plugin_frame_iid)) {
    found = frame.frame();
  } else if (frame.offer_run_loop && v3_tuid_match(iid, v3_run_loop_iid)) {
    found = frame.run_loop();
    ++frame.run_loop_references;
  }
  *object = found;
  return found != nullptr ? vst3::RESULT_OK : vst3::NO_INTERFACE;
}

}  // namespace

// Each face stores this as its owner, so the pointers handed to a plugin stay valid only while
// this object stays at its address.
HostContext::HostContext()
    : application_{&APPLICATION, this}, handler_{&HANDLER, this}, handler2_{&HANDLER2, this} {}

// Reserving the capacity means add_event, which stops at capacity, never reallocates the vector.
EventList::EventList(std::size_t capacity) : capacity(capacity), face_{&EVENT_LIST, this} {
  events.reserve(capacity);
}

// Queue faces carry no owner because the queue callbacks cast self straight to Queue, so face must
// stay Queue's first member; changes points back here for add_point.
ParameterChanges::ParameterChanges() : face_{&CHANGES, this} {
  for (Queue& queue : queues) queue = Queue{{&QUEUE, nullptr}, this, 0};
  points.reserve(64);
}

// Slots keep their old ids but the count drops to zero, so add_param_data overwrites them starting
// from slot 0.
void ParameterChanges::clear() {
  points.clear();
  queue_count = 0;
}

MemoryStream::MemoryStream(std::string bytes, std::size_t chunk, std::optional<std::size_t> fail_at)
    : bytes_(std::move(bytes)), chunk(chunk), fail_at(fail_at), face_{&STREAM, this} {}

// Buffers hold one element past max_frames, and run fills that one with 9 as well, so the value
// just after the last frame is known after a run.
Vst3Blocks::Vst3Blocks(std::uint32_t max_frames)
    : left(max_frames + 1), right(max_frames + 1), left64(max_frames + 1), right64(max_frames + 1) {
  channels_[0] = left.data();
  channels_[1] = right.data();
  channels64_[0] = left64.data();
  channels64_[1] = right64.data();
}

v3_result Vst3Blocks::run(v3_audio_processor** processor, std::uint32_t frames,
                          std::optional<Vst3Transport> transport, bool sixty_four) {
  // Every sample starts at 9 and keeps it wherever the plugin does not write.
  std::fill(left.begin(), left.end(), 9.0f);
  std::fill(right.begin(), right.end(), 9.0f);
  std::fill(left64.begin(), left64.end(), 9.0);
  std::fill(right64.begin(), right64.end(), 9.0);
  // Output events and parameter changes are emptied each block; inputs keeps whatever the test put
  // in.
  events.events.clear();
  parameters.clear();
  output_ = v3_audio_bus_buffers{};
  output_.num_channels = 2;
  // Every channel starts flagged silent, so after process the bitset shows which flags the plugin
  // cleared.
  output_.channel_silence_bitset = ~std::uint64_t{0};
  // Only the buffer set matching the sample size is exposed; the other pointer stays null from the
  // reset.
  if (sixty_four) {
    output_.channel_buffers_64 = channels64_;
  } else {
    output_.channel_buffers_32 = channels_;
  }
  context_ = v3_process_context{};
  if (transport) {
    context_.state = transport->playing ? static_cast<std::uint32_t>(V3_PROCESS_CTX_PLAYING) : 0u;
    if (transport->tempo) {
      context_.state |= V3_PROCESS_CTX_TEMPO_VALID;
      context_.bpm = *transport->tempo;
    }
    if (transport->position) {
      // A position implies 4/4 time and a bar start at the last multiple of 4 quarters: position
      // 9.5 gives floor(2.375) * 4 = 8.
      context_.state |= V3_PROCESS_CTX_PROJECT_TIME_VALID | V3_PROCESS_CTX_BAR_POSITION_VALID |
                        V3_PROCESS_CTX_TIME_SIG_VALID;
      context_.project_time_quarters = *transport->position;
      context_.bar_position_quarters = std::floor(*transport->position / 4) * 4;
      context_.time_sig_numerator = 4;
      context_.time_sig_denom = 4;
    }
  }
  data_ = v3_process_data{};
  data_.process_mode = V3_REALTIME;
  data_.symbolic_sample_size = sixty_four ? V3_SAMPLE_64 : V3_SAMPLE_32;
  data_.nframes = static_cast<std::int32_t>(frames);
  data_.num_output_buses = 1;
  data_.outputs = &output_;
  data_.output_params = parameters.changes();
  data_.input_events = inputs.list();
  data_.output_events = events.list();
  // Without a transport the plugin gets no process context at all.
  data_.ctx = transport ? &context_ : nullptr;
  return v3_cpp_obj(processor)->process(processor, &data_);
}

// What the format has a module export besides the factory.
#ifdef _WIN32
constexpr const char* MODULE_ENTRY = "InitDll";
constexpr const char* MODULE_EXIT = "ExitDll";
using ModuleEntry = bool (*)();
#else
// On POSIX the entry takes one pointer argument, which the constructor passes as null.
constexpr const char* MODULE_ENTRY = "ModuleEntry";
constexpr const char* MODULE_EXIT = "ModuleExit";
using ModuleEntry = bool (*)(void*);
#endif

// On any failure error_ says why and factory_ stays null. The entry must be present and succeed
// before GetPluginFactory is looked up.
Vst3Module::Vst3Module(const std::string& path) : module_(path) {
  if (!module_.loaded()) {
    error_ = module_.error();
    return;
  }
  const auto entry = reinterpret_cast<ModuleEntry>(const_cast<void*>(module_.symbol(MODULE_ENTRY)));
#ifdef _WIN32
  const bool entered = entry != nullptr && entry();
#else
  const bool entered = entry != nullptr && entry(nullptr);
#endif
  if (!entered) {
    error_ = std::string(MODULE_ENTRY) + " is missing or failed";
    return;
  }
  using GetPluginFactory = void* (*)();
  const auto get_factory =
      reinterpret_cast<GetPluginFactory>(const_cast<void*>(module_.symbol("GetPluginFactory")));
  factory_ = get_factory != nullptr ? get_factory() : nullptr;
  if (factory_ == nullptr) error_ = "no factory";
}

// Calls the exit function with no arguments; the result is false if the function is absent or
// reports failure.
bool Vst3Module::exit() const {
  using ModuleExit = bool (*)();
  const auto exit = reinterpret_cast<ModuleExit>(const_cast<void*>(module_.symbol(MODULE_EXIT)));
  return exit != nullptr && exit();
}

// The module is a function-local static, so only the first path given is ever loaded, and it stays
// loaded for the rest of the process. Later calls return that module's factory whatever path they
// pass. Each call that finds no factory prints the path and the error.
void* vst3_factory(const std::string& path) {
  static const Vst3Module module(path);
  if (module.factory() == nullptr) std::fprintf(stderr, "%s: %s\n", path.c_str(), module.error().c_str());
  return module.factory();
}

// Both faces point back here; the run loop is answered only when offer_run_loop is set.
HostFrame::HostFrame(bool offer_run_loop)
    : offer_run_loop(offer_run_loop), frame_{&FRAME, this}, run_loop_{&RUN_LOOP, this} {}

#ifndef _WIN32
// Each round first syncs the due list with timers. It then waits in poll on every watched
// descriptor until the earliest timer deadline or the end, whichever comes first. Ready
// descriptors are dispatched, due timers fire, and each_round runs. With no watches, poll only
// sleeps for the timeout.
void HostFrame::run(int milliseconds, const std::function<void()>& each_round) {
  using Clock = std::chrono::steady_clock;
  struct Due {
    v3_timer_handler** handler;
    Clock::time_point at;
  };
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
  std::vector<Due> due;
  while (Clock::now() < end) {
    // Timers registered since the last round start their period now; unregistered ones go.
    std::erase_if(due, [this](const Due& d) {
      return std::none_of(timers.begin(), timers.end(),
                          [&d](const Timer& t) { return t.handler == d.handler; });
    });
    for (const Timer& timer : timers) {
      if (std::none_of(due.begin(), due.end(), [&timer](const Due& d) { return d.handler == timer.handler; }))
        due.push_back({timer.handler, Clock::now() + std::chrono::milliseconds(timer.period_ms)});
    }
    Clock::time_point next = end;
    for (const Due& d : due) next = std::min(next, d.at);
    std::vector<pollfd> watched;
    for (const Watch& watch : watches) watched.push_back(pollfd{watch.fd, POLLIN, 0});
    // Rounded up: waking before the timer is due would spin until it is.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
    if (poll(watched.data(), watched.size(), static_cast<int>(std::max<long long>(wait, 0))) > 0) {
      const std::vector<Watch> current = watches;  // a handler may unregister
      // Both watched and current follow the order of watches as it stood before any handler ran
      // this round, so index i names the same watch in both.
      for (std::size_t i = 0; i < watched.size() && i < current.size(); ++i) {
        if (watched[i].revents != 0)
          v3_cpp_obj(current[i].handler)->on_fd_is_set(current[i].handler, current[i].fd);
      }
    }
    const Clock::time_point now = Clock::now();
    // A timer fires at most once per round, and its next deadline counts from now: a 50 ms timer
    // firing 3 ms late at 53 ms is next due at 103 ms.
    for (Due& d : due) {
      if (d.at > now) continue;
      const auto timer =
          std::find_if(timers.begin(), timers.end(), [&d](const Timer& t) { return t.handler == d.handler; });
      if (timer == timers.end()) continue;  // unregistered meanwhile
      d.at = now + std::chrono::milliseconds(timer->period_ms);
      v3_cpp_obj(d.handler)->on_timer(d.handler);
    }
    if (each_round) each_round();
  }
}
#endif

int width_of(const v3_view_rect& rect) { return rect.right - rect.left; }
int height_of(const v3_view_rect& rect) { return rect.bottom - rect.top; }

// Asks the controller for its editor view; view_ is whatever create_view returns, null included.
HostView::HostView(const Vst3Instance& instance)
    : view_(instance.controller_calls()->create_view(instance.controller, "editor")) {}

// Nulling after the unref makes a second release do nothing.
void HostView::release() {
  if (view_ != nullptr) v3_cpp_obj_unref(view_);
  view_ = nullptr;
}

v3_view_rect HostView::size() const {
  v3_view_rect rect{};
  v3_cpp_obj(view_)->get_size(view_, &rect);
  return rect;
}

// The frame is set before the view is attached, and on_resize hears the view's current size before
// the attach to parent.
v3_result HostView::open(HostFrame& frame, void* parent) const {
  v3_cpp_obj(view_)->set_frame(view_, frame.frame());
  const v3_view_rect rect = size();
  if (frame.on_resize) frame.on_resize(width_of(rect), height_of(rect));
  return v3_cpp_obj(view_)->attached(view_, parent, V3_VIEW_PLATFORM_TYPE_NATIVE);
}

// Detaches first and clears the frame afterwards, returning the detach result; the result of
// clearing the frame is dropped.
v3_result HostView::close() const {
  const v3_result result = v3_cpp_obj(view_)->removed(view_);
  v3_cpp_obj(view_)->set_frame(view_, nullptr);
  return result;
}

// An optional interface: if the view lacks it, the call returns NO_INTERFACE, and the queried
// reference is dropped after the single call.
v3_result HostView::set_content_scale(float factor) const {
  v3_plugin_view_content_scale** scale = nullptr;
  if (v3_cpp_obj_query_interface(view_, v3_plugin_view_content_scale_iid, &scale) != vst3::RESULT_OK)
    return vst3::NO_INTERFACE;
  const v3_result result = v3_cpp_obj(scale)->set_content_scale_factor(scale, factor);
  v3_cpp_obj_unref(scale);
  return result;
}

// The component is created first, and the processor and controller are queried from it. If
// creation fails, component stays null. The handler is set only after initialize succeeds with the
// host context.
Vst3Instance::Vst3Instance(void* factory, HostContext& host) {
  auto** plugin_factory = static_cast<v3_plugin_factory**>(factory);
  void* created = nullptr;
  if (v3_cpp_obj(plugin_factory)
          ->create_instance(plugin_factory, vst3::CLASS_ID, v3_component_iid, &created) != vst3::RESULT_OK)
    return;
  component = static_cast<v3_component**>(created);
  processor = query<v3_audio_processor>(component, v3_audio_processor_iid);
  controller = query<v3_edit_controller>(component, v3_edit_controller_iid);
  if (v3_cpp_obj_initialize(component, host.context()) != vst3::RESULT_OK) return;
  if (controller != nullptr) controller_calls()->set_component_handler(controller, host.handler());
}

// Teardown runs in reverse order: stop processing, detach the handler, terminate, then drop the
// queried interfaces before the component.
Vst3Instance::~Vst3Instance() {
  if (component == nullptr) return;
  deactivate();
  if (controller != nullptr) controller_calls()->set_component_handler(controller, nullptr);
  v3_cpp_obj_terminate(component);
  release(controller);
  release(processor);
  release(component);
}

// Setup asks for realtime mode with blocks of up to 4096 frames. active_ turns on once set_active
// succeeds, so deactivate still undoes it if set_processing then fails; the return value is
// set_processing's result.
bool Vst3Instance::activate(double sample_rate, std::int32_t sample_size) {
  v3_process_setup setup{V3_REALTIME, sample_size, 4096, sample_rate};
  if (processor_calls()->setup_processing(processor, &setup) != vst3::RESULT_OK) return false;
  if (component_calls()->set_active(component, 1) != vst3::RESULT_OK) return false;
  active_ = true;
  return processor_calls()->set_processing(processor, 1) == vst3::RESULT_OK;
}

void Vst3Instance::deactivate() {
  if (!active_) return;
  processor_calls()->set_processing(processor, 0);
  component_calls()->set_active(component, 0);
  active_ = false;
}

// The state is written through a fresh stream that takes at most chunk bytes per write; the result
// is null if get_state fails.
std::optional<std::string> Vst3Instance::save(std::size_t chunk) const {
  MemoryStream stream({}, chunk);
  if (component_calls()->get_state(component, stream.stream()) != vst3::RESULT_OK) return std::nullopt;
  return stream.bytes();
}

// The stream starts at position 0 over a copy of bytes and gives at most chunk bytes per read.
bool Vst3Instance::load(std::string_view bytes, std::size_t chunk) const {
  MemoryStream stream(std::string(bytes), chunk);
  return component_calls()->set_state(component, stream.stream()) == vst3::RESULT_OK;
}

// Reads the count by adding a reference and returning what the release reports, which leaves the
// count as it was.
std::uint32_t Vst3Instance::references() const {
  v3_cpp_obj_ref(component);
  return v3_cpp_obj_unref(component);
}

// Reads parameter 0 as a normalised value and converts it to its plain value through the
// controller.
double Vst3Instance::revision() const {
  const double normalized = controller_calls()->get_parameter_normalised(controller, 0);
  return controller_calls()->normalised_parameter_to_plain(controller, 0, normalized);
}

}  // namespace sorto::testing
