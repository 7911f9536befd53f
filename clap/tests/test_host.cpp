/*
 * Acts as the CLAP host for tests and records what a plug-in does through it. TestHost answers
 * extension queries with static tables whose callbacks recover the TestHost from host_data and
 * count or store each request. Instance builds a plug-in from a module's factory and wraps
 * activation, state saving and loading, and parameter reads. Blocks assembles each process call
 * from stereo output buffers, an optional transport event, an InputList and an EventQueue. It
 * makes the calling thread the audio thread for the length of the call. ReadStream and WriteStream
 * pass state in bounded chunks and can fail at a chosen byte offset.
 */
#include "test_host.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sorto/json_writer.hpp"

namespace sorto::testing {

// One value shared by every TestHost, so is_audio_thread and on_audio_thread compare against and
// swap the same thread id.
std::atomic<std::thread::id> TestHost::audio_thread{};

// Reserving the full capacity lets try_push append up to capacity events without the vector
// reallocating while it runs inside process.
EventQueue::EventQueue(std::size_t capacity) : capacity(capacity), output_{this, try_push} {
  events.reserve(capacity);
}

// Once capacity is reached the push fails and is counted in rejected, so the plug-in sees a full
// queue. Otherwise only the fields the event's type carries are copied, and the rest keep their
// defaults.
bool EventQueue::try_push(const clap::OutputEvents* list, const clap::EventHeader* event) {
  auto& queue = *static_cast<EventQueue*>(list->ctx);
  if (queue.events.size() >= queue.capacity) {
    ++queue.rejected;
    return false;
  }
  RecordedEvent recorded;
  recorded.type = event->type;
  recorded.time = event->time;
  recorded.size = event->size;
  switch (event->type) {
    case clap::EVENT_NOTE_ON:
    case clap::EVENT_NOTE_OFF: {
      const auto* note = reinterpret_cast<const clap::EventNote*>(event);
      recorded.note_id = note->note_id;
      recorded.port_index = note->port_index;
      recorded.channel = note->channel;
      recorded.key = note->key;
      recorded.velocity = note->velocity;
      break;
    }
    case clap::EVENT_MIDI: {
      const auto* midi = reinterpret_cast<const clap::EventMidi*>(event);
      // The MIDI event's port index is narrowed to the recorded 16-bit field.
      recorded.port_index = static_cast<std::int16_t>(midi->port_index);
      std::memcpy(recorded.midi, midi->data, 3);
      break;
    }
    case clap::EVENT_PARAM_VALUE: {
      const auto* param = reinterpret_cast<const clap::EventParamValue*>(event);
      recorded.param_id = param->param_id;
      recorded.value = param->value;
      break;
    }
    case clap::EVENT_PARAM_GESTURE_BEGIN:
    case clap::EVENT_PARAM_GESTURE_END:
      recorded.param_id = reinterpret_cast<const clap::EventParamGesture*>(event)->param_id;
      break;
    // Other event types keep only their type, time and size.
    default:
      break;
  }
  queue.events.push_back(recorded);
  return true;
}

InputList::InputList() : input_{this, size, get} {}

std::uint32_t InputList::size(const clap::InputEvents* list) {
  return static_cast<std::uint32_t>(static_cast<const InputList*>(list->ctx)->events_.size());
}

// Out-of-range indexes give null instead of reading past the list.
const clap::EventHeader* InputList::get(const clap::InputEvents* list, std::uint32_t index) {
  const auto& events = static_cast<const InputList*>(list->ctx)->events_;
  return index < events.size() ? events[index] : nullptr;
}

namespace {

// Serves as both request_restart and request_process in the host table, so both are ignored.
void host_request(const clap::Host*) {}

void host_request_callback(const clap::Host* host) {
  ++static_cast<TestHost*>(host->host_data)->callback_requests;
}

void params_rescan(const clap::Host* host, std::uint32_t) {
  ++static_cast<TestHost*>(host->host_data)->rescans;
}
void params_clear(const clap::Host*, clap::Id, std::uint32_t) {}
void params_request_flush(const clap::Host* host) {
  ++static_cast<TestHost*>(host->host_data)->flush_requests;
}

void state_mark_dirty(const clap::Host* host) {
  auto& self = *static_cast<TestHost*>(host->host_data);
  ++self.dirty_marks;
  // Calls made from any thread other than main_thread are also counted separately, so tests can
  // check where the plug-in marks its state dirty.
  if (std::this_thread::get_id() != self.main_thread) ++self.dirty_marks_off_main_thread;
}

void log_message(const clap::Host* host, std::int32_t, const char* message) {
  static_cast<TestHost*>(host->host_data)->log.emplace_back(message);
}

bool is_main_thread(const clap::Host* host) {
  return std::this_thread::get_id() == static_cast<TestHost*>(host->host_data)->main_thread;
}

bool is_audio_thread(const clap::Host*) {
  return std::this_thread::get_id() == TestHost::audio_thread.load();
}

bool register_timer(const clap::Host* host, std::uint32_t period_ms, clap::Id* timer_id) {
  auto& self = *static_cast<TestHost*>(host->host_data);
  // A null id pointer is refused before an id is taken, so next_timer_id is not used up.
  if (timer_id == nullptr) return false;
  *timer_id = self.next_timer_id++;
  // Ids come from an increasing counter, so a removed timer's id is not handed out again.
  self.timers[*timer_id] = period_ms;
  return true;
}

bool unregister_timer(const clap::Host* host, clap::Id timer_id) {
  return static_cast<TestHost*>(host->host_data)->timers.erase(timer_id) == 1;
}

bool register_fd(const clap::Host* host, int fd, std::uint32_t flags) {
  // emplace fails for an fd that is already registered, so a second registration returns false and
  // leaves the first flags in place.
  return static_cast<TestHost*>(host->host_data)->fds.emplace(fd, flags).second;
}

bool modify_fd(const clap::Host* host, int fd, std::uint32_t flags) {
  auto& fds = static_cast<TestHost*>(host->host_data)->fds;
  const auto found = fds.find(fd);
  if (found == fds.end()) return false;
  found->second = flags;
  return true;
}

bool unregister_fd(const clap::Host* host, int fd) {
  return static_cast<TestHost*>(host->host_data)->fds.erase(fd) == 1;
}

std::uint32_t note_ports_supported_dialects(const clap::Host* host) {
  // get_extension offers this table only when note_dialects holds a value, so the fallback of 0
  // does not reach a plug-in through it.
  return static_cast<TestHost*>(host->host_data)->note_dialects.value_or(0);
}
void note_ports_rescan(const clap::Host*, std::uint32_t) {}

void gui_resize_hints_changed(const clap::Host*) {}
// Each resize request is counted and then refused.
bool gui_request_resize(const clap::Host* host, std::uint32_t, std::uint32_t) {
  ++static_cast<TestHost*>(host->host_data)->resize_requests;
  return false;
}
bool gui_request(const clap::Host*) { return false; }
void gui_closed(const clap::Host*, bool) {}

constexpr clap::HostParams HOST_PARAMS = {params_rescan, params_clear, params_request_flush};
constexpr clap::HostState HOST_STATE = {state_mark_dirty};
constexpr clap::HostLog HOST_LOG = {log_message};
constexpr clap::HostThreadCheck HOST_THREAD_CHECK = {is_main_thread, is_audio_thread};
constexpr clap::HostTimerSupport HOST_TIMER_SUPPORT = {register_timer, unregister_timer};
constexpr clap::HostPosixFdSupport HOST_POSIX_FD_SUPPORT = {register_fd, modify_fd, unregister_fd};
constexpr clap::HostNotePorts HOST_NOTE_PORTS = {note_ports_supported_dialects, note_ports_rescan};
// gui_request fills both the show and hide slots, so both requests are refused.
constexpr clap::HostGui HOST_GUI = {gui_resize_hints_changed, gui_request_resize, gui_request, gui_request,
                                    gui_closed};

// Runs `call` as the host's audio thread, as a host runs its process calls.
template <class Call>
auto on_audio_thread(Call call) {
  // The previous id is saved and restored, so a thread set by the test, such as the one set before
  // reset calls, survives a nested process call.
  const std::thread::id previous = TestHost::audio_thread.exchange(std::this_thread::get_id());
  const auto result = call();
  TestHost::audio_thread.store(previous);
  return result;
}

}  // namespace

// host_data is this object, which every callback casts back from, so the TestHost must outlive the
// plug-ins created with it.
TestHost::TestHost()
    : host_{clap::VERSION, this,          "Sorto test host", "Sorto",      "",
            "0.0.0",       get_extension, host_request,      host_request, host_request_callback} {}

const void* TestHost::get_extension(const clap::Host* host, const char* id) {
  const TestHost& self = from(host);
  const std::string_view name(id);
  // Each extension is offered only while its offer flag is set. The GUI table is always offered,
  // and note ports only when note_dialects has a value.
  if (name == clap::EXT_PARAMS && self.offer_params) return &HOST_PARAMS;
  if (name == clap::EXT_STATE && self.offer_state) return &HOST_STATE;
  if (name == clap::EXT_LOG && self.offer_log) return &HOST_LOG;
  if (name == clap::EXT_THREAD_CHECK && self.offer_thread_check) return &HOST_THREAD_CHECK;
  if (name == clap::EXT_TIMER_SUPPORT && self.offer_timer_support) return &HOST_TIMER_SUPPORT;
  if (name == clap::EXT_POSIX_FD_SUPPORT && self.offer_posix_fd_support) return &HOST_POSIX_FD_SUPPORT;
  if (name == clap::EXT_GUI) return &HOST_GUI;
  if (name == clap::EXT_NOTE_PORTS && self.note_dialects) return &HOST_NOTE_PORTS;
  return nullptr;
}

Instance::Instance(const clap::PluginEntry& entry, TestHost& host) {
  // Only the factory's first descriptor is used. When init fails the plug-in is destroyed and
  // plugin stays null, which callers must check.
  const auto* factory = static_cast<const clap::PluginFactory*>(entry.get_factory(clap::PLUGIN_FACTORY_ID));
  if (factory == nullptr) return;
  const clap::PluginDescriptor* descriptor = factory->get_plugin_descriptor(factory, 0);
  if (descriptor == nullptr) return;
  plugin = factory->create_plugin(factory, host.clap_host(), descriptor->id);
  if (plugin != nullptr && !plugin->init(plugin)) {
    plugin->destroy(plugin);
    plugin = nullptr;
  }
}

Instance::~Instance() {
  if (plugin == nullptr) return;
  // An active plug-in is deactivated before destroy.
  deactivate();
  plugin->destroy(plugin);
}

bool Instance::activate(double sample_rate) {
  // Deactivating first means a second activate goes through deactivate. The plug-in is told blocks
  // range from 1 to 4096 frames.
  deactivate();
  active_ = plugin->activate(plugin, sample_rate, 1, 4096);
  return active_;
}

void Instance::deactivate() {
  if (active_) plugin->deactivate(plugin);
  active_ = false;
}

// The WriteStream accepts at most chunk bytes per write call, so the plug-in's saving has to cope
// with partial writes.
std::optional<std::string> Instance::save(std::size_t chunk) const {
  const auto* state = extension<clap::PluginState>(clap::EXT_STATE);
  WriteStream stream(chunk);
  if (!state->save(plugin, stream.stream())) return std::nullopt;
  return stream.bytes();
}

bool Instance::load(std::string_view bytes, std::size_t chunk) const {
  const auto* state = extension<clap::PluginState>(clap::EXT_STATE);
  ReadStream stream(bytes, chunk);
  return state->load(plugin, stream.stream());
}

std::optional<double> Instance::parameter(clap::Id id) const {
  const auto* params = extension<clap::PluginParams>(clap::EXT_PARAMS);
  double value = 0;
  if (!params->get_value(plugin, id, &value)) return std::nullopt;
  return value;
}

// Makes the host accept notes only as MIDI.
MidiChainHost::MidiChainHost(TestHost& host) { host.note_dialects = clap::NOTE_DIALECT_MIDI; }

void MidiChainHost::insert(const clap::Plugin* plugin) {
  const auto* ports =
      static_cast<const clap::PluginNotePorts*>(plugin->get_extension(plugin, clap::EXT_NOTE_PORTS));
  // The plug-in counts as having an encoder when it reports at least one input note port.
  has_encoder_ = ports != nullptr && ports->count(plugin, true) > 0;
}

// Converts a plug-in's output into MIDI messages for the next plug-in in the chain, stopping at
// the first event that is neither a note nor MIDI. For example, a note-on on channel 2 with key 60
// and velocity 0.5 becomes {0x92, 60, 64}, since lround(63.5) is 64.
std::vector<MidiMessage> MidiChainHost::pass_on(const std::vector<RecordedEvent>& events) {
  std::vector<MidiMessage> messages;
  for (const RecordedEvent& event : events) {
    if (event.type == clap::EVENT_MIDI) {
      if (!has_encoder_) {
        // Sets crash and stops, keeping only the messages converted before this event.
        crash = "a MIDI event reached the MIDI encoder of a plug-in without a note input";
        break;
      }
      messages.push_back({event.midi[0], event.midi[1], event.midi[2]});
    } else if (event.type == clap::EVENT_NOTE_ON || event.type == clap::EVENT_NOTE_OFF) {
      const std::uint8_t status = event.type == clap::EVENT_NOTE_ON ? 0x90 : 0x80;
      messages.push_back({static_cast<std::uint8_t>(status | (event.channel & 0x0F)),
                          static_cast<std::uint8_t>(event.key),
                          static_cast<std::uint8_t>(std::lround(event.velocity * 127.0))});
    } else {
      break;
    }
  }
  return messages;
}

// channels_ points into left and right, so those vectors must not be resized afterwards. output_
// is a two-channel 32-bit buffer with no latency and no constant channels.
Blocks::Blocks(std::uint32_t max_frames)
    : left(max_frames, 0.0f),
      right(max_frames, 0.0f),
      channels_{left.data(), right.data()},
      output_{channels_, nullptr, 2, 0, 0},
      transport_{} {}

std::int32_t Blocks::run(const clap::Plugin* plugin, std::uint32_t frames,
                         std::optional<Transport> transport) {
  events.clear();
  // Stale values in the buffers show a block that was not written.
  std::fill(left.begin(), left.end(), 9.0f);
  std::fill(right.begin(), right.end(), 9.0f);
  if (transport) {
    // When a block has no transport the previous transport_ stays in place, but process.transport
    // is set to null below.
    transport_ = clap::EventTransport{};
    transport_.header = {sizeof(clap::EventTransport), 0, clap::CORE_EVENT_SPACE_ID, clap::EVENT_TRANSPORT,
                         0};
    if (transport->playing) transport_.flags |= clap::TRANSPORT_IS_PLAYING;
    if (transport->tempo) {
      transport_.flags |= clap::TRANSPORT_HAS_TEMPO;
      transport_.tempo = *transport->tempo;
    }
    if (transport->position) {
      transport_.flags |= clap::TRANSPORT_HAS_BEATS_TIMELINE | clap::TRANSPORT_HAS_TIME_SIGNATURE;
      // Positions become beat time, and the bar start is the position floored to a multiple of 4
      // beats in 4/4. For example, block 31 in the safety test is at 9.3 beats, so its bar starts
      // at 8 beats.
      transport_.song_pos_beats = static_cast<clap::BeatTime>(*transport->position * clap::BEATTIME_FACTOR);
      transport_.bar_start =
          static_cast<clap::BeatTime>(std::floor(*transport->position / 4) * 4 * clap::BEATTIME_FACTOR);
      transport_.tsig_num = 4;
      transport_.tsig_denom = 4;
    }
  }
  clap::Process process{};
  // steady_time counts frames and advances after each block, so the next block starts where this
  // one ended. A zero-frame block leaves it unchanged.
  process.steady_time = steady_time;
  process.frames_count = frames;
  process.transport = transport ? &transport_ : nullptr;
  process.audio_inputs = nullptr;
  process.audio_outputs = &output_;
  process.audio_inputs_count = 0;
  process.audio_outputs_count = 1;
  process.in_events = inputs.input();
  process.out_events = events.output();
  steady_time += frames;

  // Returns the plug-in's process status.
  return on_audio_thread([&] { return plugin->process(plugin, &process); });
}

void Blocks::reset(const clap::Plugin* plugin) {
  // The lambda returns true only because on_audio_thread stores and returns a result.
  on_audio_thread([plugin] {
    plugin->reset(plugin);
    return true;
  });
}

bool Blocks::start_processing(const clap::Plugin* plugin) {
  return on_audio_thread([plugin] { return plugin->start_processing(plugin); });
}

void Blocks::stop_processing(const clap::Plugin* plugin) {
  on_audio_thread([plugin] {
    plugin->stop_processing(plugin);
    return true;
  });
}

ReadStream::ReadStream(std::string_view bytes, std::size_t chunk, std::optional<std::size_t> fail_at)
    : bytes_(bytes), chunk_(chunk), fail_at_(fail_at), stream_{this, read} {}

// Fails with -1 once the position reaches fail_at. Otherwise it returns the smallest of chunk, the
// requested size and the bytes left, which is 0 at the end. For example, with 10 bytes, chunk 4
// and fail_at 6, reads give 4, then 2, then -1.
std::int64_t ReadStream::read(const clap::IStream* stream, void* buffer, std::uint64_t size) {
  auto& self = *static_cast<ReadStream*>(stream->ctx);
  if (self.fail_at_ && self.position_ >= *self.fail_at_) return -1;
  std::size_t count = std::min<std::size_t>(
      {self.chunk_, static_cast<std::size_t>(size), self.bytes_.size() - self.position_});
  if (self.fail_at_) count = std::min(count, *self.fail_at_ - self.position_);
  std::memcpy(buffer, self.bytes_.data() + self.position_, count);
  self.position_ += count;
  return static_cast<std::int64_t>(count);
}

WriteStream::WriteStream(std::size_t chunk, std::optional<std::size_t> fail_at)
    : chunk_(chunk), fail_at_(fail_at), stream_{this, write} {}

// Works like read. For example, with chunk 3 and fail_at 5, writes take 3 bytes, then 2, then fail
// with -1.
std::int64_t WriteStream::write(const clap::OStream* stream, const void* buffer, std::uint64_t size) {
  auto& self = *static_cast<WriteStream*>(stream->ctx);
  if (self.fail_at_ && self.bytes_.size() >= *self.fail_at_) return -1;
  std::size_t count = std::min<std::size_t>(self.chunk_, static_cast<std::size_t>(size));
  if (self.fail_at_) count = std::min(count, *self.fail_at_ - self.bytes_.size());
  self.bytes_.append(static_cast<const char*>(buffer), count);
  return static_cast<std::int64_t>(count);
}

// Builds a saved state with the given revision as an i32 parameter. The editor and session texts
// are embedded as JSON strings through append_json_string, which handles their escaping.
std::string state_envelope(int revision, std::string_view editor, std::string_view session) {
  std::string text = R"({"version":"0.4.0","params":{"session-revision":{"i32":)" + std::to_string(revision) +
                     R"(}},"fields":{"editor":)";
  append_json_string(text, editor);
  text += R"(,"story-session-v1":)";
  append_json_string(text, session);
  text += "}}";
  return text;
}

// Matching events are copied in their original order.
std::vector<RecordedEvent> of_type(const std::vector<RecordedEvent>& events, std::uint16_t type) {
  std::vector<RecordedEvent> matching;
  for (const RecordedEvent& event : events) {
    if (event.type == type) matching.push_back(event);
  }
  return matching;
}

// Uses strict less-than, so events that share a time still count as in order.
bool in_time_order(const std::vector<RecordedEvent>& events) {
  return std::is_sorted(events.begin(), events.end(),
                        [](const RecordedEvent& a, const RecordedEvent& b) { return a.time < b.time; });
}

}  // namespace sorto::testing
