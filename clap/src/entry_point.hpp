#pragma once

#include <cstddef>
#include <cstdint>

namespace sorto {

// Every function the host may call on a plug-in, one per extension function, each with the
// thread and the lifecycle state CLAP documents for it (entry_guard.cpp).
enum class Entry : std::uint8_t {
  Init,
  Destroy,
  Activate,
  Deactivate,
  StartProcessing,
  StopProcessing,
  Reset,
  Process,
  GetExtension,
  OnMainThread,
  AudioPortsCount,
  AudioPortsGet,
  AudioPortsConfigCount,
  AudioPortsConfigGet,
  AudioPortsConfigSelect,
  NotePortsCount,
  NotePortsGet,
  ParamsCount,
  ParamsGetInfo,
  ParamsGetValue,
  ParamsValueToText,
  ParamsTextToValue,
  ParamsFlush,
  StateSave,
  StateLoad,
  GuiIsApiSupported,
  GuiGetPreferredApi,
  GuiCreate,
  GuiDestroy,
  GuiSetScale,
  GuiGetSize,
  GuiCanResize,
  GuiGetResizeHints,
  GuiAdjustSize,
  GuiSetSize,
  GuiSetParent,
  GuiSetTransient,
  GuiSuggestTitle,
  GuiShow,
  GuiHide,
  TimerOnTimer,
  PosixFdOnFd,
};
inline constexpr std::size_t ENTRY_COUNT = static_cast<std::size_t>(Entry::PosixFdOnFd) + 1;

}  // namespace sorto
