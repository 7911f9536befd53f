/*
 * Turns the plug-in's ClapPlugin object into the C function tables a CLAP host calls:
 * make_plugin_record fills a clap::Plugin whose plugin_data points at the ClapPlugin, and
 * get_extension hands out constant tables for audio ports, port configurations, note ports,
 * parameters, state and, with SORTO_WITH_EDITOR, the editor's extensions. Each callback passes its
 * work to guarded as a lambda on ClapPlugin, together with an Entry tag and, where it returns
 * something, a default of the return type. The port, configuration and parameter descriptions are
 * fixed and built by helpers that never touch the ClapPlugin.
 */
#include "clap_binding.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>

#include "clap_plugin.hpp"
#include "descriptor.hpp"
#include "entry_guard.hpp"
#ifdef SORTO_WITH_EDITOR
#include "clap_gui.hpp"
#endif
#include "sorto/plugin/parameters.hpp"

namespace sorto {
namespace {

// Ids of the single output port and single configuration; the info helpers write them and select
// compares against STEREO_CONFIG_ID.
constexpr clap::Id MAIN_OUTPUT_ID = 0;
constexpr clap::Id STEREO_CONFIG_ID = 0;
constexpr clap::Id NOTE_OUTPUT_ID = 0;
// Ids are per direction, so 0 would do; a distinct one keeps the output apart in hosts that
// look ports up by id alone.
constexpr clap::Id NOTE_INPUT_ID = 1;

// Hidden and read-only for the host, never automated: it only tells the host the project changed.
constexpr std::uint32_t SESSION_REVISION_FLAGS =
    clap::PARAM_IS_STEPPED | clap::PARAM_IS_HIDDEN | clap::PARAM_IS_READONLY;

template <std::size_t N>
void copy_text(char (&target)[N], const char* text) {
  // Formats through %s so text is never read as a format string; snprintf keeps at most N minus 1
  // characters and always adds the terminator, so a 300-character text in a NAME_SIZE array keeps
  // its first 255.
  std::snprintf(target, N, "%s", text);
}

bool plugin_init(const clap::Plugin* plugin) {
  return guarded(plugin, Entry::Init, false, [](ClapPlugin& self) { return self.init(); });
}

void plugin_destroy(const clap::Plugin* plugin) {
  // The ClapPlugin is deleted inside the lambda, so it must have been allocated with new, and the
  // record's plugin_data points at freed memory from here on.
  guarded(plugin, Entry::Destroy, [](ClapPlugin& self) { delete &self; });
}

// The minimum and maximum frame counts are unnamed and ignored; only the sample rate reaches
// ClapPlugin.
bool plugin_activate(const clap::Plugin* plugin, double sample_rate, std::uint32_t, std::uint32_t) {
  return guarded(plugin, Entry::Activate, false,
                 [&](ClapPlugin& self) { return self.activate(sample_rate); });
}

void plugin_deactivate(const clap::Plugin* plugin) {
  guarded(plugin, Entry::Deactivate, [](ClapPlugin& self) { self.deactivate(); });
}

bool plugin_start_processing(const clap::Plugin* plugin) {
  // start_processing returns nothing, so success is reported whenever the lambda runs.
  return guarded(plugin, Entry::StartProcessing, false, [](ClapPlugin& self) {
    self.start_processing();
    return true;
  });
}

void plugin_stop_processing(const clap::Plugin* plugin) {
  guarded(plugin, Entry::StopProcessing, [](ClapPlugin& self) { self.stop_processing(); });
}

void plugin_reset(const clap::Plugin* plugin) {
  guarded(plugin, Entry::Reset, [](ClapPlugin& self) { self.reset(); });
}

std::int32_t plugin_process(const clap::Plugin* plugin, const clap::Process* process) {
  return guarded(plugin, Entry::Process, clap::PROCESS_ERROR, [process](ClapPlugin& self) {
    // A null process pointer yields PROCESS_ERROR without reaching ClapPlugin.
    return process != nullptr ? self.process(*process) : clap::PROCESS_ERROR;
  });
}

void plugin_on_main_thread(const clap::Plugin* plugin) {
  guarded(plugin, Entry::OnMainThread, [](ClapPlugin& self) { self.on_main_thread(); });
}

// Audio: one stereo main output, nothing in.
std::uint32_t audio_ports_count(const clap::Plugin* plugin, bool is_input) {
  // Zero inputs and one output, matching audio_port_info.
  return guarded(plugin, Entry::AudioPortsCount, 0u, [is_input](ClapPlugin&) { return is_input ? 0u : 1u; });
}

bool audio_port_info(std::uint32_t index, bool is_input, clap::AudioPortInfo* info) {
  // Only output index 0 exists; any other index or a null info fails, and the record is zeroed
  // before filling so fields left unset hold zero.
  if (is_input || index != 0 || info == nullptr) return false;
  *info = clap::AudioPortInfo{};
  info->id = MAIN_OUTPUT_ID;
  copy_text(info->name, "Output");
  info->flags = clap::AUDIO_PORT_IS_MAIN;
  info->channel_count = 2;
  info->port_type = clap::PORT_STEREO;
  // There is no input port to share a buffer with, so the in-place pair is INVALID_ID.
  info->in_place_pair = clap::INVALID_ID;
  return true;
}

bool audio_ports_get(const clap::Plugin* plugin, std::uint32_t index, bool is_input,
                     clap::AudioPortInfo* info) {
  return guarded(plugin, Entry::AudioPortsGet, false,
                 [&](ClapPlugin&) { return audio_port_info(index, is_input, info); });
}

constexpr clap::PluginAudioPorts AUDIO_PORTS = {audio_ports_count, audio_ports_get};

std::uint32_t audio_ports_config_count(const clap::Plugin* plugin) {
  // A single configuration, described by audio_ports_config_info at index 0.
  return guarded(plugin, Entry::AudioPortsConfigCount, 0u, [](ClapPlugin&) { return 1u; });
}

bool audio_ports_config_info(std::uint32_t index, clap::AudioPortsConfig* config) {
  if (index != 0 || config == nullptr) return false;
  *config = clap::AudioPortsConfig{};
  config->id = STEREO_CONFIG_ID;
  copy_text(config->name, "Stereo output");
  config->input_port_count = 0;
  config->output_port_count = 1;
  config->has_main_input = false;
  config->main_input_channel_count = 0;
  // Null is allowed for "no main input", but some hosts and info tools read it as a string.
  config->main_input_port_type = "";
  config->has_main_output = true;
  config->main_output_channel_count = 2;
  config->main_output_port_type = clap::PORT_STEREO;
  return true;
}

bool audio_ports_config_get(const clap::Plugin* plugin, std::uint32_t index, clap::AudioPortsConfig* config) {
  return guarded(plugin, Entry::AudioPortsConfigGet, false,
                 [&](ClapPlugin&) { return audio_ports_config_info(index, config); });
}

bool audio_ports_config_select(const clap::Plugin* plugin, clap::Id config_id) {
  // Selecting succeeds only for the one stereo configuration; any other id returns false and
  // nothing changes.
  return guarded(plugin, Entry::AudioPortsConfigSelect, false,
                 [config_id](ClapPlugin&) { return config_id == STEREO_CONFIG_ID; });
}

constexpr clap::PluginAudioPortsConfig AUDIO_PORTS_CONFIG = {audio_ports_config_count, audio_ports_config_get,
                                                             audio_ports_config_select};

// Notes: one port each way, speaking both dialects and preferring note events. Nothing that
// arrives on the input is used yet; it is declared because some hosts set up their MIDI path
// for a plug-in's note output only when the plug-in takes notes in.
std::uint32_t note_ports_count(const clap::Plugin* plugin, bool) {
  // The direction argument is ignored, so one input and one output note port are reported.
  return guarded(plugin, Entry::NotePortsCount, 0u, [](ClapPlugin&) { return 1u; });
}

bool note_port_info(std::uint32_t index, bool is_input, clap::NotePortInfo* info) {
  if (index != 0 || info == nullptr) return false;
  *info = clap::NotePortInfo{};
  info->id = is_input ? NOTE_INPUT_ID : NOTE_OUTPUT_ID;
  // Both dialects are accepted on either port, with note events preferred over MIDI.
  info->supported_dialects = clap::NOTE_DIALECT_CLAP | clap::NOTE_DIALECT_MIDI;
  info->preferred_dialect = clap::NOTE_DIALECT_CLAP;
  copy_text(info->name, is_input ? "Note Input" : "Note Output");
  return true;
}

bool note_ports_get(const clap::Plugin* plugin, std::uint32_t index, bool is_input,
                    clap::NotePortInfo* info) {
  return guarded(plugin, Entry::NotePortsGet, false,
                 [&](ClapPlugin&) { return note_port_info(index, is_input, info); });
}

constexpr clap::PluginNotePorts NOTE_PORTS = {note_ports_count, note_ports_get};

std::uint32_t params_count(const clap::Plugin* plugin) {
  return guarded(plugin, Entry::ParamsCount, 0u, [](ClapPlugin&) { return 1u; });
}

bool param_info(std::uint32_t index, clap::ParamInfo* info) {
  // Only index 0 exists; the record is zeroed first and module is written as an empty string.
  if (index != 0 || info == nullptr) return false;
  *info = clap::ParamInfo{};
  info->id = SESSION_REVISION_ID;
  info->flags = SESSION_REVISION_FLAGS;
  info->cookie = nullptr;
  copy_text(info->name, SESSION_REVISION_NAME);
  copy_text(info->module, "");
  info->min_value = 0;
  // The range 0 to SESSION_REVISION_MAX is the same one value_text clamps to and text_value
  // checks.
  info->max_value = SESSION_REVISION_MAX;
  info->default_value = 0;
  return true;
}

bool params_get_info(const clap::Plugin* plugin, std::uint32_t index, clap::ParamInfo* info) {
  return guarded(plugin, Entry::ParamsGetInfo, false, [&](ClapPlugin&) { return param_info(index, info); });
}

bool params_get_value(const clap::Plugin* plugin, clap::Id id, double* value) {
  return guarded(plugin, Entry::ParamsGetValue, false, [&](ClapPlugin& self) {
    if (value == nullptr) return false;
    // An id the instance does not know yields no value, and the call fails.
    const std::optional<double> current = self.instance().parameter_value(id);
    if (!current) return false;
    *value = *current;
    return true;
  });
}

bool value_text(clap::Id id, double value, char* text, std::uint32_t capacity) {
  // Only the revision parameter has text; null, zero-capacity, NaN and infinite inputs fail before
  // formatting.
  if (id != SESSION_REVISION_ID || text == nullptr || capacity == 0 || !std::isfinite(value)) return false;
  // Rounds, then clamps into 0..SESSION_REVISION_MAX: 41.6 becomes 42 and -3.2 becomes 0, so the
  // unsigned cast never sees a negative value.
  const double clamped =
      std::fmin(std::fmax(std::round(value), 0.0), static_cast<double>(SESSION_REVISION_MAX));
  const int written = std::snprintf(text, capacity, "%u", static_cast<unsigned>(clamped));
  // snprintf returns the full length even when it truncates, so text that did not fit fails: "42"
  // needs capacity 3 for its terminator, and with capacity 2 written is 2 and the call returns
  // false.
  return written > 0 && static_cast<std::uint32_t>(written) < capacity;
}

bool params_value_to_text(const clap::Plugin* plugin, clap::Id id, double value, char* text,
                          std::uint32_t capacity) {
  return guarded(plugin, Entry::ParamsValueToText, false,
                 [&](ClapPlugin&) { return value_text(id, value, text, capacity); });
}

bool text_value(clap::Id id, const char* text, double* value) {
  if (id != SESSION_REVISION_ID || text == nullptr || value == nullptr) return false;
  const std::string_view digits(text);
  std::uint32_t number = 0;
  // from_chars reads only decimal digits for an unsigned type, so a sign or a leading space makes
  // it fail, and a value beyond uint32 range sets an error.
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // The whole text must be consumed and within range: "42" passes, "42x" stops early and fails,
  // and any number above SESSION_REVISION_MAX fails.
  if (error != std::errc() || end != digits.data() + digits.size() || number > SESSION_REVISION_MAX)
    return false;
  *value = number;
  return true;
}

// The host does not set this read-only parameter, so incoming events are ignored; outgoing
// ones carry a pending announcement.
bool params_text_to_value(const clap::Plugin* plugin, clap::Id id, const char* text, double* value) {
  return guarded(plugin, Entry::ParamsTextToValue, false,
                 [&](ClapPlugin&) { return text_value(id, text, value); });
}

void params_flush(const clap::Plugin* plugin, const clap::InputEvents*, const clap::OutputEvents* out) {
  // Input events are dropped unread; only the output list reaches flush_parameters.
  guarded(plugin, Entry::ParamsFlush, [out](ClapPlugin& self) { self.flush_parameters(out); });
}

constexpr clap::PluginParams PARAMS = {params_count,         params_get_info,      params_get_value,
                                       params_value_to_text, params_text_to_value, params_flush};

bool state_save(const clap::Plugin* plugin, const clap::OStream* stream) {
  // A null stream fails without calling save_state, since && stops before it; state_load does the
  // same for load_state.
  return guarded(plugin, Entry::StateSave, false,
                 [stream](ClapPlugin& self) { return stream != nullptr && self.save_state(*stream); });
}

bool state_load(const clap::Plugin* plugin, const clap::IStream* stream) {
  return guarded(plugin, Entry::StateLoad, false,
                 [stream](ClapPlugin& self) { return stream != nullptr && self.load_state(*stream); });
}

constexpr clap::PluginState STATE = {state_save, state_load};

// Compares id with each extension's string; the returned tables are namespace-scope constants, so
// their addresses stay valid for as long as the module is loaded. Editor extensions exist only
// when SORTO_WITH_EDITOR is defined; otherwise those ids, like any unknown or null one, get null.
const void* extension(const char* id) {
  if (id == nullptr) return nullptr;
  const std::string_view name(id);
  if (name == clap::EXT_AUDIO_PORTS) return &AUDIO_PORTS;
  if (name == clap::EXT_AUDIO_PORTS_CONFIG) return &AUDIO_PORTS_CONFIG;
  if (name == clap::EXT_NOTE_PORTS) return &NOTE_PORTS;
  if (name == clap::EXT_PARAMS) return &PARAMS;
  if (name == clap::EXT_STATE) return &STATE;
#ifdef SORTO_WITH_EDITOR
  if (name == clap::EXT_GUI) return gui_extension();
  if (name == clap::EXT_TIMER_SUPPORT) return timer_support_extension();
  if (name == clap::EXT_POSIX_FD_SUPPORT) return posix_fd_support_extension();
#endif
  return nullptr;
}

const void* plugin_get_extension(const clap::Plugin* plugin, const char* id) {
  // nullptr is cast so the default has type const void*, the same type extension returns.
  return guarded(plugin, Entry::GetExtension, static_cast<const void*>(nullptr),
                 [id](ClapPlugin&) { return extension(id); });
}

}  // namespace

// Returns the record by value; it points at plugin and at PLUGIN_DESCRIPTOR, so plugin must
// outlive every host call made through the record, the last of which is plugin_destroy deleting
// it.
clap::Plugin make_plugin_record(ClapPlugin& plugin) {
  clap::Plugin record{};
  record.desc = &PLUGIN_DESCRIPTOR;
  record.plugin_data = &plugin;
  record.init = plugin_init;
  record.destroy = plugin_destroy;
  record.activate = plugin_activate;
  record.deactivate = plugin_deactivate;
  record.start_processing = plugin_start_processing;
  record.stop_processing = plugin_stop_processing;
  record.reset = plugin_reset;
  record.process = plugin_process;
  record.get_extension = plugin_get_extension;
  record.on_main_thread = plugin_on_main_thread;
  return record;
}

}  // namespace sorto
