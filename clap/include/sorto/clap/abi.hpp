/*
 * Declares, as plain structs of data and function pointers, the records the plug-in and a CLAP
 * host exchange. These are the entry record and factory the host looks up first, the plug-in
 * record whose functions the host calls, the per-block processing record with its audio buffers
 * and event lists, and the extension tables found by id string. Extensions are matched by
 * comparing the EXT_ strings here, so each must keep its exact text. Nothing holds state; the only
 * function is a version check. Field order and types must stay as they are, since both sides rely
 * on each offset.
 */
#pragma once

// The part of the CLAP plug-in interface this plug-in uses, declared from the interface's
// documented layout. Every record mirrors a C struct of the interface field for field, so the
// field names are the interface's own; the host reads and writes them as plain C memory.

#include <cstddef>
#include <cstdint>

namespace sorto::clap {

using Id = std::uint32_t;
// Marks an id that refers to nothing, such as the in-place partner of a port that has none; it is
// the largest uint32_t, so every valid id lies below it.
inline constexpr Id INVALID_ID = UINT32_MAX;

// Capacities of the fixed char arrays in the info records, terminator included; a name in a
// NAME_SIZE array holds at most 255 characters.
inline constexpr std::size_t NAME_SIZE = 256;
inline constexpr std::size_t PATH_SIZE = 1024;

// Three plain counters; version_is_compatible reads only major.
struct Version {
  std::uint32_t major;
  std::uint32_t minor;
  std::uint32_t revision;
};

// The interface version this plug-in is built against; hosts accept any 1.x.
inline constexpr Version VERSION = {1, 2, 2};

// Only the major number is looked at: {1, 0, 0} and {2, 0, 0} both pass, {0, 9, 0} fails, and
// minor and revision never matter.
constexpr bool version_is_compatible(Version version) { return version.major >= 1; }

// Forward declarations let the function-pointer tables below name each other before their layouts
// appear.
struct Host;
struct Plugin;
struct Process;
struct InputEvents;
struct OutputEvents;

// The pointers are stored, not copied, so every string they point to must stay valid for as long
// as the host may read the descriptor.
struct PluginDescriptor {
  Version clap_version;
  const char* id;
  const char* name;
  const char* vendor;
  const char* url;
  const char* manual_url;
  const char* support_url;
  const char* version;
  const char* description;
  const char* const* features;  // terminated by a null pointer
};

// The record the host holds for one plug-in instance; plugin_data is the plug-in's own pointer,
// handed back through the plugin argument of each call, and each function pointer is one entry the
// host calls.
struct Plugin {
  const PluginDescriptor* desc;
  void* plugin_data;
  bool (*init)(const Plugin* plugin);
  void (*destroy)(const Plugin* plugin);
  // Gives the sample rate and the smallest and largest frame counts a later process call may
  // carry.
  bool (*activate)(const Plugin* plugin, double sample_rate, std::uint32_t min_frames_count,
                   std::uint32_t max_frames_count);
  void (*deactivate)(const Plugin* plugin);
  bool (*start_processing)(const Plugin* plugin);
  void (*stop_processing)(const Plugin* plugin);
  void (*reset)(const Plugin* plugin);
  // Returns one of the PROCESS_ codes below.
  std::int32_t (*process)(const Plugin* plugin, const Process* process);
  // Returns the table whose extension id matches, or null when the plug-in offers nothing under
  // that id.
  const void* (*get_extension)(const Plugin* plugin, const char* id);
  void (*on_main_thread)(const Plugin* plugin);
};

// The host's side: identity strings plus callbacks the plug-in may invoke, with host_data reserved
// for the host's own pointer.
struct Host {
  Version clap_version;
  void* host_data;
  const char* name;
  const char* vendor;
  const char* url;
  const char* version;
  // Looks up a host table such as HostLog by its EXT_ id string.
  const void* (*get_extension)(const Host* host, const char* extension_id);
  void (*request_restart)(const Host* host);
  void (*request_process)(const Host* host);
  void (*request_callback)(const Host* host);
};

// The id passed to PluginEntry::get_factory to obtain a PluginFactory.
inline constexpr const char* PLUGIN_FACTORY_ID = "clap.plugin-factory";

// Plug-ins are listed by index from 0 to the count minus 1, and one is created by the id in its
// descriptor.
struct PluginFactory {
  std::uint32_t (*get_plugin_count)(const PluginFactory* factory);
  const PluginDescriptor* (*get_plugin_descriptor)(const PluginFactory* factory, std::uint32_t index);
  const Plugin* (*create_plugin)(const PluginFactory* factory, const Host* host, const char* plugin_id);
};

// The exported entry record; init and deinit bracket every other use of the module, and
// get_factory picks a table by an id such as PLUGIN_FACTORY_ID.
struct PluginEntry {
  Version clap_version;
  bool (*init)(const char* plugin_path);
  void (*deinit)();
  const void* (*get_factory)(const char* factory_id);
};

// Process results.
inline constexpr std::int32_t PROCESS_ERROR = 0;
// PROCESS_ERROR is 0, so a zero-initialised result reads as failure; the other codes tell the host
// how to keep calling process.
inline constexpr std::int32_t PROCESS_CONTINUE = 1;
inline constexpr std::int32_t PROCESS_CONTINUE_IF_NOT_QUIET = 2;
inline constexpr std::int32_t PROCESS_TAIL = 3;
inline constexpr std::int32_t PROCESS_SLEEP = 4;

// Events.
inline constexpr std::uint16_t CORE_EVENT_SPACE_ID = 0;

// Bits of EventHeader::flags.
inline constexpr std::uint32_t EVENT_IS_LIVE = 1u << 0;
inline constexpr std::uint32_t EVENT_DONT_RECORD = 1u << 1;

// Values of EventHeader::type within CORE_EVENT_SPACE_ID; the type names the struct the header
// begins, e.g. EVENT_NOTE_ON and EVENT_NOTE_OFF use EventNote and EVENT_PARAM_VALUE uses
// EventParamValue.
inline constexpr std::uint16_t EVENT_NOTE_ON = 0;
inline constexpr std::uint16_t EVENT_NOTE_OFF = 1;
inline constexpr std::uint16_t EVENT_NOTE_CHOKE = 2;
inline constexpr std::uint16_t EVENT_NOTE_END = 3;
inline constexpr std::uint16_t EVENT_NOTE_EXPRESSION = 4;
inline constexpr std::uint16_t EVENT_PARAM_VALUE = 5;
inline constexpr std::uint16_t EVENT_PARAM_MOD = 6;
inline constexpr std::uint16_t EVENT_PARAM_GESTURE_BEGIN = 7;
inline constexpr std::uint16_t EVENT_PARAM_GESTURE_END = 8;
inline constexpr std::uint16_t EVENT_TRANSPORT = 9;
inline constexpr std::uint16_t EVENT_MIDI = 10;
inline constexpr std::uint16_t EVENT_MIDI_SYSEX = 11;
inline constexpr std::uint16_t EVENT_MIDI2 = 12;

// Every event struct starts with this header, so a reader checks space_id and type and then casts
// the header pointer to the matching struct; size lets one list hold events of different lengths.
struct EventHeader {
  std::uint32_t size;  // of the whole event, header included
  std::uint32_t time;  // sample offset inside the block
  std::uint16_t space_id;
  std::uint16_t type;
  std::uint32_t flags;
};

// Note on, off, choke and end share this layout; velocity is a double in 0..1, not a MIDI byte.
struct EventNote {
  EventHeader header;
  std::int32_t note_id;  // -1: none
  std::int16_t port_index;
  std::int16_t channel;
  std::int16_t key;
  double velocity;  // 0..1
};

struct EventParamValue {
  EventHeader header;
  Id param_id;
  void* cookie;
  std::int32_t note_id;
  std::int16_t port_index;
  std::int16_t channel;
  std::int16_t key;
  // Expressed in the parameter's own range from ParamInfo, not normalised.
  double value;
};

// Brackets a user's adjustment of one parameter; it carries only the id.
struct EventParamGesture {
  EventHeader header;
  Id param_id;
};

// Bits of EventTransport::flags; each HAS_ bit says whether the fields of that group hold
// meaningful values.
inline constexpr std::uint32_t TRANSPORT_HAS_TEMPO = 1u << 0;
inline constexpr std::uint32_t TRANSPORT_HAS_BEATS_TIMELINE = 1u << 1;
inline constexpr std::uint32_t TRANSPORT_HAS_SECONDS_TIMELINE = 1u << 2;
inline constexpr std::uint32_t TRANSPORT_HAS_TIME_SIGNATURE = 1u << 3;
inline constexpr std::uint32_t TRANSPORT_IS_PLAYING = 1u << 4;
inline constexpr std::uint32_t TRANSPORT_IS_RECORDING = 1u << 5;
inline constexpr std::uint32_t TRANSPORT_IS_LOOP_ACTIVE = 1u << 6;
inline constexpr std::uint32_t TRANSPORT_IS_WITHIN_PRE_ROLL = 1u << 7;

using BeatTime = std::int64_t;  // fixed point, 2^31 per beat
// Divides a BeatTime into beats: 1.5 beats is stored as 3221225472, and 3221225472 /
// BEATTIME_FACTOR gives 1.5; SecTime uses the same scale for seconds.
inline constexpr double BEATTIME_FACTOR = 2147483648.0;
using SecTime = std::int64_t;  // fixed point, 2^31 per second

// Host transport state at the start of a block; positions come in both beats and seconds, each
// meaningful only when the matching TRANSPORT_HAS_ bit is set.
struct EventTransport {
  EventHeader header;
  std::uint32_t flags;
  BeatTime song_pos_beats;
  SecTime song_pos_seconds;
  double tempo;      // beats per minute
  double tempo_inc;  // per sample
  BeatTime loop_start_beats;
  BeatTime loop_end_beats;
  SecTime loop_start_seconds;
  SecTime loop_end_seconds;
  // Beat position where the current bar begins, with bar_number counting bars.
  BeatTime bar_start;
  std::int32_t bar_number;
  std::uint16_t tsig_num;
  std::uint16_t tsig_denom;
};

// One short MIDI message: a status byte and up to two data bytes.
struct EventMidi {
  EventHeader header;
  std::uint16_t port_index;
  std::uint8_t data[3];
};

// A read-only list the host owns; events are fetched by index from 0 to size minus 1, and ctx is
// the host's own pointer for its callbacks.
struct InputEvents {
  void* ctx;
  std::uint32_t (*size)(const InputEvents* list);
  const EventHeader* (*get)(const InputEvents* list, std::uint32_t index);
};

// Events the plug-in sends back go through try_push one at a time.
struct OutputEvents {
  void* ctx;
  // False when the host could not take the event.
  bool (*try_push)(const OutputEvents* list, const EventHeader* event);
};

// One port's channels: data32 or data64 is an array of channel_count sample pointers, and bit n of
// constant_mask set means channel n holds one value for the whole block.
struct AudioBuffer {
  float** data32;
  double** data64;
  std::uint32_t channel_count;
  std::uint32_t latency;
  std::uint64_t constant_mask;
};

// Everything for one block: frames_count samples per channel in each buffer, events timed by
// EventHeader::time within those frames, and the transport at the block's start.
struct Process {
  std::int64_t steady_time;
  std::uint32_t frames_count;
  const EventTransport* transport;  // null when the host has no transport
  const AudioBuffer* audio_inputs;
  AudioBuffer* audio_outputs;
  std::uint32_t audio_inputs_count;
  std::uint32_t audio_outputs_count;
  const InputEvents* in_events;
  const OutputEvents* out_events;
};

// Audio ports.
inline constexpr const char* EXT_AUDIO_PORTS = "clap.audio-ports";
// Port type strings; a stereo port has two channels and a mono port one.
inline constexpr const char* PORT_MONO = "mono";
inline constexpr const char* PORT_STEREO = "stereo";

// Bits of AudioPortInfo::flags.
inline constexpr std::uint32_t AUDIO_PORT_IS_MAIN = 1u << 0;
inline constexpr std::uint32_t AUDIO_PORT_SUPPORTS_64BITS = 1u << 1;
inline constexpr std::uint32_t AUDIO_PORT_PREFERS_64BITS = 1u << 2;
inline constexpr std::uint32_t AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1u << 3;

// Filled by the plug-in into a record the host provides; in_place_pair names the port on the other
// side that may share its buffer, or INVALID_ID.
struct AudioPortInfo {
  Id id;
  char name[NAME_SIZE];
  std::uint32_t flags;
  std::uint32_t channel_count;
  const char* port_type;
  Id in_place_pair;
};

// The host asks count per direction, then get for each index below that count.
struct PluginAudioPorts {
  std::uint32_t (*count)(const Plugin* plugin, bool is_input);
  bool (*get)(const Plugin* plugin, std::uint32_t index, bool is_input, AudioPortInfo* info);
};

inline constexpr const char* EXT_AUDIO_PORTS_CONFIG = "clap.audio-ports-config";

// One selectable port layout, chosen by its id through PluginAudioPortsConfig::select.
struct AudioPortsConfig {
  Id id;
  char name[NAME_SIZE];
  std::uint32_t input_port_count;
  std::uint32_t output_port_count;
  bool has_main_input;
  std::uint32_t main_input_channel_count;
  const char* main_input_port_type;
  bool has_main_output;
  std::uint32_t main_output_channel_count;
  const char* main_output_port_type;
};

struct PluginAudioPortsConfig {
  std::uint32_t (*count)(const Plugin* plugin);
  bool (*get)(const Plugin* plugin, std::uint32_t index, AudioPortsConfig* config);
  bool (*select)(const Plugin* plugin, Id config_id);
};

// Note ports.
inline constexpr const char* EXT_NOTE_PORTS = "clap.note-ports";

// Bits for supported_dialects in NotePortInfo and HostNotePorts; preferred_dialect holds one of
// them.
inline constexpr std::uint32_t NOTE_DIALECT_CLAP = 1u << 0;
inline constexpr std::uint32_t NOTE_DIALECT_MIDI = 1u << 1;
inline constexpr std::uint32_t NOTE_DIALECT_MIDI_MPE = 1u << 2;
inline constexpr std::uint32_t NOTE_DIALECT_MIDI2 = 1u << 3;

struct NotePortInfo {
  Id id;
  std::uint32_t supported_dialects;
  std::uint32_t preferred_dialect;
  char name[NAME_SIZE];
};

struct PluginNotePorts {
  std::uint32_t (*count)(const Plugin* plugin, bool is_input);
  bool (*get)(const Plugin* plugin, std::uint32_t index, bool is_input, NotePortInfo* info);
};

// Flags for HostNotePorts::rescan saying what changed.
inline constexpr std::uint32_t NOTE_PORTS_RESCAN_ALL = 1u << 0;
inline constexpr std::uint32_t NOTE_PORTS_RESCAN_NAMES = 1u << 1;

struct HostNotePorts {
  // The NOTE_DIALECT_ bits the host can take on a plug-in's note ports.
  std::uint32_t (*supported_dialects)(const Host* host);
  void (*rescan)(const Host* host, std::uint32_t flags);
};

// Parameters.
inline constexpr const char* EXT_PARAMS = "clap.params";

// Bits of ParamInfo::flags.
inline constexpr std::uint32_t PARAM_IS_STEPPED = 1u << 0;
inline constexpr std::uint32_t PARAM_IS_PERIODIC = 1u << 1;
inline constexpr std::uint32_t PARAM_IS_HIDDEN = 1u << 2;
inline constexpr std::uint32_t PARAM_IS_READONLY = 1u << 3;
inline constexpr std::uint32_t PARAM_IS_BYPASS = 1u << 4;
inline constexpr std::uint32_t PARAM_IS_AUTOMATABLE = 1u << 5;

// name and module are copied into the fixed arrays; min_value and max_value bound every value
// reported by get_value or carried in value events.
struct ParamInfo {
  Id id;
  std::uint32_t flags;
  void* cookie;
  char name[NAME_SIZE];
  char module[PATH_SIZE];
  double min_value;
  double max_value;
  double default_value;
};

struct PluginParams {
  std::uint32_t (*count)(const Plugin* plugin);
  bool (*get_info)(const Plugin* plugin, std::uint32_t param_index, ParamInfo* param_info);
  bool (*get_value)(const Plugin* plugin, Id param_id, double* out_value);
  // out_buffer_capacity counts the bytes available including the terminator.
  bool (*value_to_text)(const Plugin* plugin, Id param_id, double value, char* out_buffer,
                        std::uint32_t out_buffer_capacity);
  bool (*text_to_value)(const Plugin* plugin, Id param_id, const char* param_value_text, double* out_value);
  // Lets the host exchange parameter events while process is not being called.
  void (*flush)(const Plugin* plugin, const InputEvents* in, const OutputEvents* out);
};

// Flags for HostParams::rescan saying what changed.
inline constexpr std::uint32_t PARAM_RESCAN_VALUES = 1u << 0;
inline constexpr std::uint32_t PARAM_RESCAN_TEXT = 1u << 1;
inline constexpr std::uint32_t PARAM_RESCAN_INFO = 1u << 2;
inline constexpr std::uint32_t PARAM_RESCAN_ALL = 1u << 3;

struct HostParams {
  void (*rescan)(const Host* host, std::uint32_t flags);
  void (*clear)(const Host* host, Id param_id, std::uint32_t flags);
  // Asks for a process or params flush call soon; never from the audio thread.
  void (*request_flush)(const Host* host);
};

// State.
inline constexpr const char* EXT_STATE = "clap.state";

struct IStream {
  void* ctx;
  // Bytes read: 0 at the end of the stream, -1 on error; may return fewer than asked for.
  std::int64_t (*read)(const IStream* stream, void* buffer, std::uint64_t size);
};

struct OStream {
  void* ctx;
  // Bytes written, -1 on error; may write fewer than offered.
  std::int64_t (*write)(const OStream* stream, const void* buffer, std::uint64_t size);
};

// save writes the plug-in's state to an OStream and load reads it back from an IStream.
struct PluginState {
  bool (*save)(const Plugin* plugin, const OStream* stream);
  bool (*load)(const Plugin* plugin, const IStream* stream);
};

struct HostState {
  // Tells the host its saved copy of the plug-in state is out of date.
  void (*mark_dirty)(const Host* host);
};

// Host log.
inline constexpr const char* EXT_LOG = "clap.log";

// Severities for HostLog::log, least severe first.
inline constexpr std::int32_t LOG_DEBUG = 0;
inline constexpr std::int32_t LOG_INFO = 1;
inline constexpr std::int32_t LOG_WARNING = 2;
inline constexpr std::int32_t LOG_ERROR = 3;
inline constexpr std::int32_t LOG_FATAL = 4;
inline constexpr std::int32_t LOG_HOST_MISBEHAVING = 5;
inline constexpr std::int32_t LOG_PLUGIN_MISBEHAVING = 6;

struct HostLog {
  void (*log)(const Host* host, std::int32_t severity, const char* message);
};

// Host thread check.
inline constexpr const char* EXT_THREAD_CHECK = "clap.thread-check";

// Lets the plug-in ask which thread it is being called on.
struct HostThreadCheck {
  bool (*is_main_thread)(const Host* host);
  bool (*is_audio_thread)(const Host* host);
};

// Editor window (gui). Sizes are in the window system's pixels for x11 and win32.
inline constexpr const char* EXT_GUI = "clap.gui";
// Values for Window::api and the api arguments of PluginGui; they are compared as strings.
inline constexpr const char* WINDOW_API_WIN32 = "win32";
inline constexpr const char* WINDOW_API_COCOA = "cocoa";
inline constexpr const char* WINDOW_API_X11 = "x11";
inline constexpr const char* WINDOW_API_WAYLAND = "wayland";

// A native window handle; api says which union member holds it, e.g. x11 for WINDOW_API_X11.
struct Window {
  const char* api;
  union {
    void* cocoa;
    unsigned long x11;  // an X window id
    void* win32;
    void* ptr;
  };
};

// aspect_ratio_width and aspect_ratio_height apply only when preserve_aspect_ratio is set.
struct GuiResizeHints {
  bool can_resize_horizontally;
  bool can_resize_vertically;
  bool preserve_aspect_ratio;
  std::uint32_t aspect_ratio_width;
  std::uint32_t aspect_ratio_height;
};

// create is called first with an api the plug-in accepts, then set_parent or set_transient and
// show; destroy ends the window's life.
struct PluginGui {
  bool (*is_api_supported)(const Plugin* plugin, const char* api, bool is_floating);
  bool (*get_preferred_api)(const Plugin* plugin, const char** api, bool* is_floating);
  bool (*create)(const Plugin* plugin, const char* api, bool is_floating);
  void (*destroy)(const Plugin* plugin);
  bool (*set_scale)(const Plugin* plugin, double scale);
  bool (*get_size)(const Plugin* plugin, std::uint32_t* width, std::uint32_t* height);
  bool (*can_resize)(const Plugin* plugin);
  bool (*get_resize_hints)(const Plugin* plugin, GuiResizeHints* hints);
  bool (*adjust_size)(const Plugin* plugin, std::uint32_t* width, std::uint32_t* height);
  bool (*set_size)(const Plugin* plugin, std::uint32_t width, std::uint32_t height);
  bool (*set_parent)(const Plugin* plugin, const Window* window);
  bool (*set_transient)(const Plugin* plugin, const Window* window);
  void (*suggest_title)(const Plugin* plugin, const char* title);
  bool (*show)(const Plugin* plugin);
  bool (*hide)(const Plugin* plugin);
};

struct HostGui {
  void (*resize_hints_changed)(const Host* host);
  bool (*request_resize)(const Host* host, std::uint32_t width, std::uint32_t height);
  bool (*request_show)(const Host* host);
  bool (*request_hide)(const Host* host);
  // was_destroyed tells the plug-in whether its window is already gone.
  void (*closed)(const Host* host, bool was_destroyed);
};

// Timers the host runs on its main thread.
inline constexpr const char* EXT_TIMER_SUPPORT = "clap.timer-support";

// Called on the main thread each time a timer registered through HostTimerSupport fires, with the
// id that registration returned.
struct PluginTimerSupport {
  void (*on_timer)(const Plugin* plugin, Id timer_id);
};

struct HostTimerSupport {
  // On success the new timer's id is written through timer_id; unregister_timer takes it back.
  bool (*register_timer)(const Host* host, std::uint32_t period_ms, Id* timer_id);
  bool (*unregister_timer)(const Host* host, Id timer_id);
};

// File descriptors the host watches on its main thread.
inline constexpr const char* EXT_POSIX_FD_SUPPORT = "clap.posix-fd-support";

// Bits for fd registration and for the flags passed to PluginPosixFdSupport::on_fd.
inline constexpr std::uint32_t POSIX_FD_READ = 1u << 0;
inline constexpr std::uint32_t POSIX_FD_WRITE = 1u << 1;
inline constexpr std::uint32_t POSIX_FD_ERROR = 1u << 2;

struct PluginPosixFdSupport {
  void (*on_fd)(const Plugin* plugin, int fd, std::uint32_t flags);
};

struct HostPosixFdSupport {
  bool (*register_fd)(const Host* host, int fd, std::uint32_t flags);
  bool (*modify_fd)(const Host* host, int fd, std::uint32_t flags);
  bool (*unregister_fd)(const Host* host, int fd);
};

}  // namespace sorto::clap
