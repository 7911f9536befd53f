#pragma once

// A small CLAP host for the tests: host interfaces that count what the plug-in asks for, an
// output event queue, memory streams that move a few bytes per call, and audio blocks.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sorto/clap/abi.hpp"

namespace sorto::testing {

// One event the plug-in pushed, flattened; fields that do not apply to its type stay zero.
struct RecordedEvent {
  std::uint16_t type = 0;
  std::uint32_t time = 0;
  std::uint32_t size = 0;
  std::int32_t note_id = 0;
  std::int16_t port_index = 0;
  std::int16_t channel = 0;
  std::int16_t key = 0;
  double velocity = 0;
  std::uint8_t midi[3] = {0, 0, 0};
  clap::Id param_id = 0;
  double value = 0;
};

// The host's output event queue. Storage is reserved up front so pushing never allocates while
// it fits; beyond `capacity` events every push fails, as a full host queue does.
class EventQueue {
 public:
  explicit EventQueue(std::size_t capacity = 16384);
  const clap::OutputEvents* output() const { return &output_; }
  void clear() { events.clear(); }

  std::vector<RecordedEvent> events;
  std::size_t capacity;
  std::size_t rejected = 0;  // over the queue's whole life

 private:
  static bool try_push(const clap::OutputEvents* list, const clap::EventHeader* event);
  clap::OutputEvents output_;
};

// A list of incoming events for process and flush calls.
class InputList {
 public:
  InputList();
  const clap::InputEvents* input() const { return &input_; }
  void add(const clap::EventHeader* event) { events_.push_back(event); }

 private:
  static std::uint32_t size(const clap::InputEvents* list);
  static const clap::EventHeader* get(const clap::InputEvents* list, std::uint32_t index);
  std::vector<const clap::EventHeader*> events_;
  clap::InputEvents input_;
};

class TestHost {
 public:
  TestHost();
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  const clap::Host* clap_host() const { return &host_; }

  // Which host extensions the plug-in finds (decided before the plug-in's init).
  bool offer_params = true;
  bool offer_state = true;
  bool offer_log = true;
  bool offer_thread_check = true;
  bool offer_timer_support = true;
  bool offer_posix_fd_support = true;
  // The note-ports extension, offered when set, answers supported_dialects with these bits.
  std::optional<std::uint32_t> note_dialects;

  std::thread::id main_thread = std::this_thread::get_id();
  std::atomic<int> flush_requests{0};
  std::atomic<int> dirty_marks{0};
  std::atomic<int> dirty_marks_off_main_thread{0};
  std::atomic<int> callback_requests{0};
  std::atomic<int> rescans{0};
  std::vector<std::string> log;

  // What the plug-in registered: timers by id with their period in ms, and watched fds with
  // their flags. The host's main thread runs them (see the window tests' loop).
  std::map<clap::Id, std::uint32_t> timers;
  std::map<int, std::uint32_t> fds;
  clap::Id next_timer_id = 1;
  int resize_requests = 0;

  // The thread inside a process call. Not a thread_local flag: mingw-w64 emulates those with a
  // lock on every access, which the real-time test would count against the plug-in.
  static std::atomic<std::thread::id> audio_thread;

 private:
  static TestHost& from(const clap::Host* host) { return *static_cast<TestHost*>(host->host_data); }
  static const void* get_extension(const clap::Host* host, const char* id);

  clap::Host host_;
};

// A plug-in created through an entry's factory and initialised, destroyed with this object.
class Instance {
 public:
  Instance(const clap::PluginEntry& entry, TestHost& host);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  const clap::Plugin* plugin = nullptr;

  template <class Extension>
  const Extension* extension(const char* id) const {
    return static_cast<const Extension*>(plugin->get_extension(plugin, id));
  }

  bool activate(double sample_rate);
  void deactivate();

  // The state through the state extension, written or read `chunk` bytes per stream call.
  std::optional<std::string> save(std::size_t chunk = 1 << 20) const;
  bool load(std::string_view bytes, std::size_t chunk = 1 << 20) const;
  std::optional<double> parameter(clap::Id id) const;

 private:
  bool active_ = false;
};

// One MIDI 1.0 message as a host hands it to the next plug-in.
using MidiMessage = std::array<std::uint8_t, 3>;

// A host that chains a plug-in's output into the next plug-in as MIDI 1.0 messages, as some Linux
// hosts do. It offers only the MIDI dialect and makes its MIDI encoder when the plug-in is
// inserted, and only for one that declares a note input, yet feeds it every MIDI event the
// plug-in outputs: without an encoder that crashes the real host, here it sets `crash`. Its
// conversion of a block's output stops at the first event that is no note and no MIDI message.
class MidiChainHost {
 public:
  // Before the plug-in is created: from then on `host` answers that it takes MIDI only.
  explicit MidiChainHost(TestHost& host);
  // What the host learns of the plug-in's note ports when inserting it.
  void insert(const clap::Plugin* plugin);
  // The messages the next plug-in gets from one block's output.
  std::vector<MidiMessage> pass_on(const std::vector<RecordedEvent>& events);

  std::optional<std::string> crash;

 private:
  bool has_encoder_ = false;
};

// Transport as the host reports it; a block without one passes a null transport.
struct Transport {
  bool playing = false;
  std::optional<double> tempo;
  std::optional<double> position{};  // quarter notes, on a timeline of 4/4 bars
};

// Stereo output buffers and an event queue for process calls of up to `max_frames`.
class Blocks {
 public:
  explicit Blocks(std::uint32_t max_frames = 4096);

  // Runs one process call, the audio thread flag set while it runs. Clears the queue first.
  std::int32_t run(const clap::Plugin* plugin, std::uint32_t frames, std::optional<Transport> transport);
  // Call reset, start_processing and stop_processing with the audio thread flag set.
  static void reset(const clap::Plugin* plugin);
  static bool start_processing(const clap::Plugin* plugin);
  static void stop_processing(const clap::Plugin* plugin);

  std::vector<float> left;
  std::vector<float> right;
  EventQueue events;
  InputList inputs;
  std::int64_t steady_time = 0;

 private:
  float* channels_[2];
  clap::AudioBuffer output_;
  clap::EventTransport transport_;
};

// Memory streams that move at most `chunk` bytes per call and fail at byte `fail_at`.
class ReadStream {
 public:
  ReadStream(std::string_view bytes, std::size_t chunk, std::optional<std::size_t> fail_at = std::nullopt);
  const clap::IStream* stream() const { return &stream_; }

 private:
  static std::int64_t read(const clap::IStream* stream, void* buffer, std::uint64_t size);
  std::string bytes_;
  std::size_t chunk_;
  std::optional<std::size_t> fail_at_;
  std::size_t position_ = 0;
  clap::IStream stream_;
};

class WriteStream {
 public:
  explicit WriteStream(std::size_t chunk, std::optional<std::size_t> fail_at = std::nullopt);
  const clap::OStream* stream() const { return &stream_; }
  const std::string& bytes() const { return bytes_; }

 private:
  static std::int64_t write(const clap::OStream* stream, const void* buffer, std::uint64_t size);
  std::string bytes_;
  std::size_t chunk_;
  std::optional<std::size_t> fail_at_;
  clap::OStream stream_;
};

// The state a host stores for a session, built independently of the plug-in's own writer.
std::string state_envelope(int revision, std::string_view editor, std::string_view session);

// Events of one type, in queue order.
std::vector<RecordedEvent> of_type(const std::vector<RecordedEvent>& events, std::uint16_t type);
bool in_time_order(const std::vector<RecordedEvent>& events);

}  // namespace sorto::testing
