#pragma once

// The VST3 interfaces as Debian's dpf-source package declares them in plain C (the "travesty"
// headers), and the little our binding and test host add: the vtables of the objects they
// implement, one record per interface as the host sees it.

#include <travesty/audio_processor.h>
#include <travesty/base.h>
#include <travesty/bstream.h>
#include <travesty/component.h>
#include <travesty/edit_controller.h>
#include <travesty/events.h>
#include <travesty/factory.h>
#include <travesty/host.h>
#include <travesty/view.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sorto::vst3 {

// The result codes as v3_result. On Windows they are COM's HRESULTs, which as the enumerators the
// declarations make of them do not fit an int.
inline constexpr v3_result RESULT_OK = static_cast<v3_result>(V3_OK);
inline constexpr v3_result RESULT_TRUE = static_cast<v3_result>(V3_TRUE);
inline constexpr v3_result RESULT_FALSE = static_cast<v3_result>(V3_FALSE);
inline constexpr v3_result NO_INTERFACE = static_cast<v3_result>(V3_NO_INTERFACE);
inline constexpr v3_result INVALID_ARGUMENT = static_cast<v3_result>(V3_INVALID_ARG);
inline constexpr v3_result NOT_IMPLEMENTED = static_cast<v3_result>(V3_NOT_IMPLEMENTED);
inline constexpr v3_result INTERNAL_ERROR = static_cast<v3_result>(V3_INTERNAL_ERR);
inline constexpr v3_result OUT_OF_MEMORY = static_cast<v3_result>(V3_NOMEM);

// Sorto's one class: the component that is its own edit controller.
inline constexpr v3_tuid CLASS_ID = V3_ID(0xB6726FC1, 0x5010438F, 0xA10B47AC, 0x51DE9F6E);

// The category of every processor class, and what hosts read to list an instrument.
inline constexpr const char* AUDIO_MODULE_CLASS = "Audio Module Class";
inline constexpr const char* INSTRUMENT_SUBCATEGORIES = "Instrument|Generator";
inline constexpr const char* SDK_VERSION = "VST 3.7.0";
inline constexpr std::int32_t MANY_INSTANCES = 0x7FFFFFFF;
inline constexpr std::int32_t FACTORY_UNICODE = 1 << 4;
inline constexpr v3_speaker_arrangement STEREO = V3_SPEAKER_L | V3_SPEAKER_R;
inline constexpr std::int32_t MIDI_CHANNELS = 16;

// An interface's functions as they sit in its vtable: FUnknown's first, then each base's.
struct ComponentVtable {
  v3_funknown unknown;
  v3_plugin_base base;
  v3_component component;
};
struct ProcessorVtable {
  v3_funknown unknown;
  v3_audio_processor processor;
};
struct ControllerVtable {
  v3_funknown unknown;
  v3_plugin_base base;
  v3_edit_controller controller;
};
struct RequirementsVtable {
  v3_funknown unknown;
  v3_process_context_requirements requirements;
};
struct ViewVtable {
  v3_funknown unknown;
  v3_plugin_view view;
};
struct ContentScaleVtable {
  v3_funknown unknown;
  v3_plugin_view_content_scale scale;
};
struct TimerHandlerVtable {
  v3_funknown unknown;
  v3_timer_handler timer;
};
struct EventHandlerVtable {
  v3_funknown unknown;
  v3_event_handler handler;
};
struct FrameVtable {
  v3_funknown unknown;
  v3_plugin_frame frame;
};
struct RunLoopVtable {
  v3_funknown unknown;
  v3_run_loop loop;
};
struct FactoryVtable {
  v3_funknown unknown;
  v3_plugin_factory factory;
  v3_plugin_factory_2 factory2;
};

inline bool same_iid(const v3_tuid a, const v3_tuid b) { return v3_tuid_match(a, b); }

// ASCII text into a fixed UTF-16 field, cut to fit and always terminated.
template <std::size_t N>
void copy_utf16(std::int16_t (&target)[N], std::string_view text) {
  std::size_t i = 0;
  for (; i + 1 < N && i < text.size(); ++i)
    target[i] = static_cast<std::int16_t>(static_cast<unsigned char>(text[i]));
  target[i] = 0;
}

// The ASCII of a terminated UTF-16 text, up to `capacity` units; characters past ASCII become '?'.
inline std::string ascii_of(const std::int16_t* text, std::size_t capacity) {
  std::string ascii;
  for (std::size_t i = 0; i < capacity && text[i] != 0; ++i) {
    const auto unit = static_cast<std::uint16_t>(text[i]);
    ascii.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
  }
  return ascii;
}

}  // namespace sorto::vst3
