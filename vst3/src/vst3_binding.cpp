// The interfaces of the plug-in object: each function finds the Vst3Plugin behind the pointer the
// host passes and forwards to it, past the guard where the instance is reached.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "sorto/plugin/entry_guard.hpp"
#include "sorto/plugin/parameters.hpp"
#include "vst3_parameter.hpp"
#include "vst3_plugin.hpp"
#include "vst3_vtables.hpp"
#ifdef SORTO_WITH_EDITOR
#include "vst3_view.hpp"
#endif

namespace sorto {
namespace {

// Hidden keeps the revision out of host parameter lists, and read-only keeps hosts from writing
// it.
constexpr std::int32_t SESSION_REVISION_FLAGS = V3_PARAM_READ_ONLY | V3_PARAM_IS_HIDDEN;

// Every guarded entry answers a result code; `failure` is the one it gives when refused.
template <class Call>
v3_result guarded(void* self, Vst3Entry entry, v3_result failure, Call&& call) noexcept {
  // The face pointer the host passes is mapped back to its Vst3Plugin before the guard sees it.
  return run_guarded(Vst3Plugin::from(self), entry, failure,
                     [&call](Vst3Plugin& plugin) -> v3_result { return call(plugin); });
}

// FUnknown, the same for every interface of the object.
v3_result V3_API query_interface(void* self, const v3_tuid iid, void** object) {
  // Unguarded, so these answer in every lifecycle state; every face reaches the same object, so
  // all share one reference count.
  return Vst3Plugin::from(self)->query_interface(iid, object);
}
std::uint32_t V3_API ref(void* self) { return Vst3Plugin::from(self)->ref(); }
std::uint32_t V3_API unref(void* self) { return Vst3Plugin::from(self)->unref(); }
// Shared by all four vtables, so a host may query any interface from any face it holds.
constexpr v3_funknown UNKNOWN = {query_interface, ref, unref};

// Initialize is the one guarded entry here whose refusal answers INTERNAL_ERROR rather than
// RESULT_FALSE.
v3_result V3_API initialize(void* self, v3_funknown** context) {
  return guarded(self, Vst3Entry::Initialize, vst3::INTERNAL_ERROR,
                 [context](Vst3Plugin& plugin) { return plugin.initialize(context); });
}
v3_result V3_API terminate(void* self) {
  return guarded(self, Vst3Entry::Terminate, vst3::RESULT_FALSE,
                 [](Vst3Plugin& plugin) { return plugin.terminate(); });
}
// Shared by component and controller, so a host initialising both reaches one
// Vst3Plugin::initialize, which counts the calls and starts the instance once.
constexpr v3_plugin_base BASE = {initialize, terminate};

// Buses: a stereo main output, and one event bus each way. Nothing that arrives on the event
// input is used yet; it is there because hosts route a plug-in's notes out only when it takes
// notes in.
struct Bus {
  std::int32_t media_type;
  std::int32_t direction;
  std::int32_t channel_count;
  const char* name;
};
// There is one bus per media type and direction, so a bus's index is always 0; there is no audio
// input.
constexpr Bus BUSES[] = {
    {V3_AUDIO, V3_OUTPUT, 2, "Output"},
    {V3_EVENT, V3_INPUT, vst3::MIDI_CHANNELS, "Note Input"},
    {V3_EVENT, V3_OUTPUT, vst3::MIDI_CHANNELS, "Note Output"},
};

// The first match wins: (V3_EVENT, V3_OUTPUT, 0) gives Note Output, while (V3_AUDIO, V3_INPUT, 0)
// or any nonzero index gives null.
const Bus* find_bus(std::int32_t media_type, std::int32_t direction, std::int32_t index) {
  if (index != 0) return nullptr;
  for (const Bus& bus : BUSES) {
    if (bus.media_type == media_type && bus.direction == direction) return &bus;
  }
  return nullptr;
}

// One object is component and controller: no separate controller class.
v3_result V3_API get_controller_class_id(void*, v3_tuid) { return vst3::NOT_IMPLEMENTED; }
// Any I/O mode is accepted and none changes behaviour.
v3_result V3_API set_io_mode(void*, std::int32_t) { return vst3::RESULT_OK; }
// The count is 1 where find_bus finds the pair and 0 otherwise, as for audio inputs.
std::int32_t V3_API get_bus_count(void*, std::int32_t media_type, std::int32_t direction) {
  return find_bus(media_type, direction, 0) != nullptr ? 1 : 0;
}
v3_result V3_API get_bus_info(void*, std::int32_t media_type, std::int32_t direction, std::int32_t index,
                              v3_bus_info* info) {
  const Bus* bus = find_bus(media_type, direction, index);
  // An unknown bus and a null info are refused alike with INVALID_ARGUMENT.
  if (bus == nullptr || info == nullptr) return vst3::INVALID_ARGUMENT;
  *info = v3_bus_info{};
  info->media_type = bus->media_type;
  info->direction = bus->direction;
  info->channel_count = bus->channel_count;
  vst3::copy_utf16(info->bus_name, bus->name);
  info->bus_type = V3_MAIN;
  info->flags = V3_DEFAULT_ACTIVE;
  return vst3::RESULT_OK;
}
v3_result V3_API get_routing_info(void*, v3_routing_info*, v3_routing_info*) { return vst3::NOT_IMPLEMENTED; }
v3_result V3_API activate_bus(void*, std::int32_t media_type, std::int32_t direction, std::int32_t index,
                              v3_bool) {
  // Activating or deactivating an existing bus is accepted and changes nothing; unknown buses are
  // refused.
  return find_bus(media_type, direction, index) != nullptr ? vst3::RESULT_OK : vst3::INVALID_ARGUMENT;
}
v3_result V3_API set_active(void* self, v3_bool state) {
  return guarded(self, Vst3Entry::SetActive, vst3::RESULT_FALSE,
                 [state](Vst3Plugin& plugin) { return plugin.set_active(state != 0); });
}
v3_result V3_API set_state(void* self, v3_bstream** stream) {
  return guarded(self, Vst3Entry::SetState, vst3::RESULT_FALSE,
                 [stream](Vst3Plugin& plugin) { return plugin.set_state(stream); });
}
v3_result V3_API get_state(void* self, v3_bstream** stream) {
  return guarded(self, Vst3Entry::GetState, vst3::RESULT_FALSE,
                 [stream](Vst3Plugin& plugin) { return plugin.get_state(stream); });
}

v3_result V3_API set_bus_arrangements(void*, v3_speaker_arrangement*, std::int32_t input_count,
                                      v3_speaker_arrangement* outputs, std::int32_t output_count) {
  // Only no inputs with one stereo output is agreed; a mono output or an extra bus gets
  // RESULT_FALSE, and the inputs array is never read.
  const bool ours = input_count == 0 && output_count == 1 && outputs != nullptr && outputs[0] == vst3::STEREO;
  return ours ? vst3::RESULT_TRUE : vst3::RESULT_FALSE;
}
v3_result V3_API get_bus_arrangement(void*, std::int32_t direction, std::int32_t index,
                                     v3_speaker_arrangement* arrangement) {
  // Only the single output bus has an arrangement; inputs or other indices are invalid.
  if (direction != V3_OUTPUT || index != 0 || arrangement == nullptr) return vst3::INVALID_ARGUMENT;
  *arrangement = vst3::STEREO;
  return vst3::RESULT_OK;
}
v3_result V3_API can_process_sample_size(void*, std::int32_t size) {
  return size == V3_SAMPLE_32 || size == V3_SAMPLE_64 ? vst3::RESULT_OK : vst3::RESULT_FALSE;
}
std::uint32_t V3_API get_latency_samples(void*) { return 0; }
v3_result V3_API setup_processing(void* self, v3_process_setup* setup) {
  // The null check runs inside the guard, so a call in the wrong state is refused with
  // RESULT_FALSE before its argument is looked at.
  return guarded(self, Vst3Entry::SetupProcessing, vst3::RESULT_FALSE, [setup](Vst3Plugin& plugin) {
    return setup != nullptr ? plugin.setup_processing(*setup) : vst3::INVALID_ARGUMENT;
  });
}
v3_result V3_API set_processing(void* self, v3_bool state) {
  return guarded(self, Vst3Entry::SetProcessing, vst3::RESULT_FALSE,
                 [state](Vst3Plugin& plugin) { return plugin.set_processing(state != 0); });
}
v3_result V3_API process(void* self, v3_process_data* data) {
  // As with setup_processing, the guard is checked before the null data pointer.
  return guarded(self, Vst3Entry::Process, vst3::RESULT_FALSE, [data](Vst3Plugin& plugin) {
    return data != nullptr ? plugin.process(*data) : vst3::INVALID_ARGUMENT;
  });
}
// Notes end when their note-off goes out: nothing rings on.
std::uint32_t V3_API get_tail_samples(void*) { return 0; }

// The controller's own state is empty: the component's holds everything, and it is one object.
v3_result V3_API set_component_state(void* self, v3_bstream**) {
  // Checked against the ControllerState rule but does nothing: the stream is neither read nor
  // written.
  return guarded(self, Vst3Entry::ControllerState, vst3::RESULT_FALSE,
                 [](Vst3Plugin&) { return vst3::RESULT_OK; });
}
// Fills both the controller's set_state and get_state slots, answering OK without touching the
// stream.
v3_result V3_API controller_state(void* self, v3_bstream**) {
  return guarded(self, Vst3Entry::ControllerState, vst3::RESULT_FALSE,
                 [](Vst3Plugin&) { return vst3::RESULT_OK; });
}

// One parameter, the session revision: hidden and read-only for the host, never automated; it
// only tells the host the project changed.
std::int32_t V3_API get_parameter_count(void*) { return 1; }
v3_result V3_API get_parameter_info(void*, std::int32_t index, v3_param_info* info) {
  if (index != 0 || info == nullptr) return vst3::INVALID_ARGUMENT;
  *info = v3_param_info{};
  // A step_count of SESSION_REVISION_MAX makes the host see the discrete plain values 0 through
  // SESSION_REVISION_MAX, with 0 as the default.
  info->param_id = SESSION_REVISION_ID;
  vst3::copy_utf16(info->title, SESSION_REVISION_NAME);
  vst3::copy_utf16(info->short_title, "Revision");
  vst3::copy_utf16(info->units, "");
  info->step_count = static_cast<std::int32_t>(SESSION_REVISION_MAX);
  info->default_normalised_value = 0;
  info->unit_id = 0;  // the root unit
  info->flags = SESSION_REVISION_FLAGS;
  return vst3::RESULT_OK;
}
v3_result V3_API get_parameter_string_for_value(void*, v3_param_id id, double normalized, v3_str_128 output) {
  // Non-finite values are refused here because plain_revision's clamping would otherwise turn NaN
  // into 0.
  if (id != SESSION_REVISION_ID || output == nullptr || !std::isfinite(normalized))
    return vst3::INVALID_ARGUMENT;
  char text[16];
  // plain_revision clamps to 0..1 and rounds, so normalised 0 prints 0 and normalised 1 prints
  // SESSION_REVISION_MAX in decimal.
  std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(vst3::plain_revision(normalized)));
  // Each byte is widened to one UTF-16 unit, and the copy stops after the terminator, at most 16
  // units.
  for (std::size_t i = 0; i < sizeof text; ++i) {
    output[i] = static_cast<unsigned char>(text[i]);
    if (text[i] == 0) break;
  }
  return vst3::RESULT_OK;
}
v3_result V3_API get_parameter_value_for_string(void*, v3_param_id id, std::int16_t* input, double* output) {
  if (id != SESSION_REVISION_ID || input == nullptr || output == nullptr) return vst3::INVALID_ARGUMENT;
  // ascii_of reads at most 128 units and turns anything non-ASCII into '?', which the digit check
  // below then rejects.
  const std::string text = vst3::ascii_of(input, 128);
  // Only one to seven plain digits pass, so stoul cannot throw; 0042 is read as 42 before the
  // range check, while +5, a trailing space or 12345678 are refused.
  if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string::npos)
    return vst3::RESULT_FALSE;
  const unsigned long number = std::stoul(text);
  if (number > SESSION_REVISION_MAX) return vst3::RESULT_FALSE;
  *output = vst3::normalized_revision(static_cast<double>(number));
  return vst3::RESULT_OK;
}
// The id is not checked: every id converts on the revision's scale.
double V3_API normalised_parameter_to_plain(void*, v3_param_id, double normalized) {
  return vst3::plain_revision(normalized);
}
double V3_API plain_parameter_to_normalised(void*, v3_param_id, double plain) {
  // Plain is clamped to 0..SESSION_REVISION_MAX first, so plain -3 gives 0.0 and anything above
  // the maximum gives 1.0.
  return vst3::normalized_revision(
      std::fmin(std::fmax(plain, 0.0), static_cast<double>(SESSION_REVISION_MAX)));
}
double V3_API get_parameter_normalised(void* self, v3_param_id id) {
  // Unguarded; the instance is asked by id, and an id it does not know answers 0.0.
  const std::optional<double> value = Vst3Plugin::from(self)->instance().parameter_value(id);
  return value ? vst3::normalized_revision(*value) : 0.0;
}
// The host sets nothing here: what it passes back is the value the plug-in announced.
v3_result V3_API set_parameter_normalised(void*, v3_param_id id, double) {
  // The revision id is acknowledged and its value dropped; any other id is invalid.
  return id == SESSION_REVISION_ID ? vst3::RESULT_OK : vst3::INVALID_ARGUMENT;
}
v3_result V3_API set_component_handler(void* self, v3_component_handler** handler) {
  // The plug-in drops any earlier handler and takes its own reference to the new one; null only
  // clears it.
  return guarded(self, Vst3Entry::SetComponentHandler, vst3::RESULT_FALSE,
                 [handler](Vst3Plugin& plugin) { return plugin.set_component_handler(handler); });
}
// The editor, where the build has one.
v3_plugin_view** V3_API create_view(void* self, [[maybe_unused]] const char* name) {
#ifdef SORTO_WITH_EDITOR
  // Guarded, so a call off the main thread or outside the started states gets null instead of a
  // view.
  return run_guarded(Vst3Plugin::from(self), Vst3Entry::CreateView, static_cast<v3_plugin_view**>(nullptr),
                     [name](Vst3Plugin& plugin) { return create_editor_view(plugin, name); });
#else
  // Still guarded, so misplaced calls are reported the same way, but the answer is always null.
  return run_guarded(Vst3Plugin::from(self), Vst3Entry::CreateView, static_cast<v3_plugin_view**>(nullptr),
                     [](Vst3Plugin&) { return static_cast<v3_plugin_view**>(nullptr); });
#endif
}

// What the process context must carry: the transport's state, the tempo, and the position with
// its bar and time signature (a recording starts at the host's bar line).
std::uint32_t V3_API get_process_context_requirements(void*) {
  return V3_PROCESS_CTX_NEED_TEMPO | V3_PROCESS_CTX_NEED_TRANSPORT_STATE | V3_PROCESS_CTX_NEED_PROJECT_TIME |
         V3_PROCESS_CTX_NEED_BAR_POSITION | V3_PROCESS_CTX_NEED_TIME_SIG;
}

}  // namespace

// Outside the anonymous namespace so Vst3Plugin's constructor can point its faces at these tables;
// initialisers are positional, so each list must follow the slot order of its interface's struct.
const vst3::ComponentVtable COMPONENT_VTABLE = {
    UNKNOWN,
    BASE,
    {get_controller_class_id, set_io_mode, get_bus_count, get_bus_info, get_routing_info, activate_bus,
     set_active, set_state, get_state},
};
const vst3::ProcessorVtable PROCESSOR_VTABLE = {
    UNKNOWN,
    {set_bus_arrangements, get_bus_arrangement, can_process_sample_size, get_latency_samples,
     setup_processing, set_processing, process, get_tail_samples},
};
// controller_state fills two consecutive slots: the controller's own set_state and get_state.
const vst3::ControllerVtable CONTROLLER_VTABLE = {
    UNKNOWN,
    BASE,
    {set_component_state, controller_state, controller_state, get_parameter_count, get_parameter_info,
     get_parameter_string_for_value, get_parameter_value_for_string, normalised_parameter_to_plain,
     plain_parameter_to_normalised, get_parameter_normalised, set_parameter_normalised, set_component_handler,
     create_view},
};
// Reached through the requirements face, which query_interface hands out for the process-context
// requirements interface.
const vst3::RequirementsVtable REQUIREMENTS_VTABLE = {UNKNOWN, {get_process_context_requirements}};

}  // namespace sorto
