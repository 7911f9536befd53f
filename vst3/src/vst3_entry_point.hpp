#pragma once

#include <cstddef>
#include <cstdint>

namespace sorto {

// The functions of the VST3 interfaces that reach the plug-in instance, each with the lifecycle
// state it may come in (the rules in vst3_plugin.cpp). FUnknown's and the parameter queries, which need
// nothing but the object, are not guarded. The editor's view and the handlers the host's run loop
// calls come on the main thread only.
enum class Vst3Entry : std::uint8_t {
  Initialize,
  Terminate,
  SetActive,
  SetupProcessing,
  SetProcessing,
  Process,
  GetState,
  SetState,
  ControllerState,
  SetComponentHandler,
  CreateView,
  ViewPlatformType,
  ViewAttached,
  ViewRemoved,
  ViewInput,
  ViewGetSize,
  ViewOnSize,
  ViewCanResize,
  ViewCheckSize,
  ViewSetFrame,
  ViewContentScale,
  ViewTimer,
  ViewEventFd,
};
inline constexpr std::size_t VST3_ENTRY_COUNT = static_cast<std::size_t>(Vst3Entry::ViewEventFd) + 1;

}  // namespace sorto
