// The host reads our records as the interface's C structs: every size and offset we rely on must
// match the 64-bit x86 layout exactly.
#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>

#include "sorto/clap/abi.hpp"

namespace sorto::clap {
namespace {

#if defined(__x86_64__) || defined(_M_X64)

// One measured size or offset, labelled with the type and member it belongs to.
struct Case {
  const char* what;
  std::size_t actual;
  std::size_t expected;
};

// The macros stringize the type and member into the label, so a failure names its record, such as
// "Plugin.process".
#define SIZE_OF(T, n) \
  Case { #T, sizeof(T), n }
#define OFFSET_OF(T, field, n) \
  Case { #T "." #field, offsetof(T, field), n }

TEST(ClapLayout, SizesAndOffsetsMatchTheInterface) {
  // As a worked check, PluginDescriptor's 12-byte version is padded to 16 for the first pointer,
  // id; offsets 16 through 80 leave nine 8-byte slots, giving a size of 88. AudioPortInfo's name
  // runs from 4 to 260, 256 bytes, and ParamInfo's name from 16 to 272.
  const Case cases[] = {
      SIZE_OF(Version, 12),
      SIZE_OF(PluginEntry, 40),
      OFFSET_OF(PluginEntry, init, 16),
      OFFSET_OF(PluginEntry, get_factory, 32),
      SIZE_OF(PluginFactory, 24),
      OFFSET_OF(PluginFactory, create_plugin, 16),
      SIZE_OF(PluginDescriptor, 88),
      OFFSET_OF(PluginDescriptor, id, 16),
      OFFSET_OF(PluginDescriptor, version, 64),
      OFFSET_OF(PluginDescriptor, description, 72),
      OFFSET_OF(PluginDescriptor, features, 80),
      SIZE_OF(Plugin, 96),
      OFFSET_OF(Plugin, plugin_data, 8),
      OFFSET_OF(Plugin, activate, 32),
      OFFSET_OF(Plugin, reset, 64),
      OFFSET_OF(Plugin, process, 72),
      OFFSET_OF(Plugin, get_extension, 80),
      OFFSET_OF(Plugin, on_main_thread, 88),
      SIZE_OF(Host, 88),
      OFFSET_OF(Host, host_data, 16),
      OFFSET_OF(Host, get_extension, 56),
      OFFSET_OF(Host, request_callback, 80),
      SIZE_OF(EventHeader, 16),
      OFFSET_OF(EventHeader, time, 4),
      OFFSET_OF(EventHeader, space_id, 8),
      OFFSET_OF(EventHeader, type, 10),
      OFFSET_OF(EventHeader, flags, 12),
      SIZE_OF(EventNote, 40),
      OFFSET_OF(EventNote, note_id, 16),
      OFFSET_OF(EventNote, port_index, 20),
      OFFSET_OF(EventNote, channel, 22),
      OFFSET_OF(EventNote, key, 24),
      OFFSET_OF(EventNote, velocity, 32),
      SIZE_OF(EventParamValue, 56),
      OFFSET_OF(EventParamValue, param_id, 16),
      OFFSET_OF(EventParamValue, cookie, 24),
      OFFSET_OF(EventParamValue, note_id, 32),
      OFFSET_OF(EventParamValue, key, 40),
      OFFSET_OF(EventParamValue, value, 48),
      SIZE_OF(EventParamGesture, 20),
      OFFSET_OF(EventParamGesture, param_id, 16),
      SIZE_OF(EventTransport, 104),
      OFFSET_OF(EventTransport, flags, 16),
      OFFSET_OF(EventTransport, song_pos_beats, 24),
      OFFSET_OF(EventTransport, tempo, 40),
      OFFSET_OF(EventTransport, bar_start, 88),
      OFFSET_OF(EventTransport, bar_number, 96),
      OFFSET_OF(EventTransport, tsig_num, 100),
      OFFSET_OF(EventTransport, tsig_denom, 102),
      SIZE_OF(EventMidi, 24),
      OFFSET_OF(EventMidi, port_index, 16),
      OFFSET_OF(EventMidi, data, 18),
      SIZE_OF(InputEvents, 24),
      OFFSET_OF(InputEvents, get, 16),
      SIZE_OF(OutputEvents, 16),
      OFFSET_OF(OutputEvents, try_push, 8),
      SIZE_OF(AudioBuffer, 32),
      OFFSET_OF(AudioBuffer, channel_count, 16),
      OFFSET_OF(AudioBuffer, constant_mask, 24),
      SIZE_OF(Process, 64),
      OFFSET_OF(Process, frames_count, 8),
      OFFSET_OF(Process, transport, 16),
      OFFSET_OF(Process, audio_outputs, 32),
      OFFSET_OF(Process, audio_outputs_count, 44),
      OFFSET_OF(Process, in_events, 48),
      OFFSET_OF(Process, out_events, 56),
      SIZE_OF(AudioPortInfo, 288),
      OFFSET_OF(AudioPortInfo, name, 4),
      OFFSET_OF(AudioPortInfo, flags, 260),
      OFFSET_OF(AudioPortInfo, channel_count, 264),
      OFFSET_OF(AudioPortInfo, port_type, 272),
      OFFSET_OF(AudioPortInfo, in_place_pair, 280),
      SIZE_OF(AudioPortsConfig, 304),
      OFFSET_OF(AudioPortsConfig, input_port_count, 260),
      OFFSET_OF(AudioPortsConfig, has_main_input, 268),
      OFFSET_OF(AudioPortsConfig, main_input_channel_count, 272),
      OFFSET_OF(AudioPortsConfig, main_input_port_type, 280),
      OFFSET_OF(AudioPortsConfig, has_main_output, 288),
      OFFSET_OF(AudioPortsConfig, main_output_channel_count, 292),
      OFFSET_OF(AudioPortsConfig, main_output_port_type, 296),
      SIZE_OF(NotePortInfo, 268),
      OFFSET_OF(NotePortInfo, supported_dialects, 4),
      OFFSET_OF(NotePortInfo, preferred_dialect, 8),
      OFFSET_OF(NotePortInfo, name, 12),
      SIZE_OF(ParamInfo, 1320),
      OFFSET_OF(ParamInfo, cookie, 8),
      OFFSET_OF(ParamInfo, name, 16),
      OFFSET_OF(ParamInfo, module, 272),
      OFFSET_OF(ParamInfo, min_value, 1296),
      OFFSET_OF(ParamInfo, max_value, 1304),
      OFFSET_OF(ParamInfo, default_value, 1312),
      SIZE_OF(PluginAudioPorts, 16),
      SIZE_OF(PluginAudioPortsConfig, 24),
      SIZE_OF(PluginNotePorts, 16),
      SIZE_OF(HostNotePorts, 16),
      OFFSET_OF(HostNotePorts, rescan, 8),
      SIZE_OF(PluginParams, 48),
      OFFSET_OF(PluginParams, flush, 40),
      SIZE_OF(HostParams, 24),
      OFFSET_OF(HostParams, request_flush, 16),
      SIZE_OF(PluginState, 16),
      SIZE_OF(HostState, 8),
      SIZE_OF(HostLog, 8),
      SIZE_OF(HostThreadCheck, 16),
      SIZE_OF(IStream, 16),
      OFFSET_OF(IStream, read, 8),
      SIZE_OF(OStream, 16),
      OFFSET_OF(OStream, write, 8),
      SIZE_OF(Window, 16),
      OFFSET_OF(Window, x11, 8),
      SIZE_OF(GuiResizeHints, 12),
      OFFSET_OF(GuiResizeHints, aspect_ratio_width, 4),
      OFFSET_OF(GuiResizeHints, aspect_ratio_height, 8),
      SIZE_OF(PluginGui, 120),
      OFFSET_OF(PluginGui, create, 16),
      OFFSET_OF(PluginGui, set_scale, 32),
      OFFSET_OF(PluginGui, adjust_size, 64),
      OFFSET_OF(PluginGui, set_parent, 80),
      OFFSET_OF(PluginGui, suggest_title, 96),
      OFFSET_OF(PluginGui, hide, 112),
      SIZE_OF(HostGui, 40),
      OFFSET_OF(HostGui, closed, 32),
      SIZE_OF(PluginTimerSupport, 8),
      SIZE_OF(HostTimerSupport, 16),
      OFFSET_OF(HostTimerSupport, unregister_timer, 8),
      SIZE_OF(PluginPosixFdSupport, 8),
      SIZE_OF(HostPosixFdSupport, 24),
      OFFSET_OF(HostPosixFdSupport, unregister_fd, 16),
  };
  // EXPECT rather than ASSERT: every mismatch in the table is reported, not only the first.
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

#undef SIZE_OF
#undef OFFSET_OF

#endif

// offsetof and copying records as plain memory need these.
TEST(ClapLayout, RecordsArePlainCStructs) {
  // Standard layout makes offsetof defined on these records; trivial copying lets them be copied
  // byte for byte.
  EXPECT_TRUE((std::is_standard_layout_v<Process> && std::is_trivially_copyable_v<Process>));
  EXPECT_TRUE((std::is_standard_layout_v<EventTransport> && std::is_trivially_copyable_v<EventTransport>));
  EXPECT_TRUE((std::is_standard_layout_v<ParamInfo> && std::is_trivially_copyable_v<ParamInfo>));
  EXPECT_TRUE((std::is_standard_layout_v<Plugin> && std::is_trivially_copyable_v<Plugin>));
  // The records' bool members, such as has_main_input, must take one byte for the offsets above to
  // hold.
  EXPECT_EQ(sizeof(bool), 1u);
}

}  // namespace
}  // namespace sorto::clap
