#pragma once

#include <cstddef>
#include <cstdint>

namespace sorto {

// The functions of the VST3 interfaces that reach the plug-in instance, each with the lifecycle
// state it may come in (the rules in vst3_plugin.cpp). FUnknown's and the parameter queries, which need
// nothing but the object, are not guarded.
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
};
inline constexpr std::size_t VST3_ENTRY_COUNT = static_cast<std::size_t>(Vst3Entry::SetComponentHandler) + 1;

}  // namespace sorto
