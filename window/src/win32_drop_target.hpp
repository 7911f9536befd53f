#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
// after windows.h
#include <ole2.h>

#include "win32_ole_scope.hpp"

namespace sorto::window {

class ShellCore;

// The first MIDI file (by its name) of a CF_HDROP, as UTF-8; none when the data has no file list
// or no MIDI file in it.
std::optional<std::string> first_midi_file(IDataObject& data);

// Our window as an OLE drop target, the way hosts and Explorer drag files (hosts such as FL
// Studio send no WM_DROPFILES): a drag whose CF_HDROP names a MIDI file is accepted where the
// editor has a zone that takes it, anything else is refused. The editor hears of the drag and the
// drop through the shell core. Registered for the window's life, on the window's thread.
class Win32DropTarget {
 public:
  Win32DropTarget(HWND window, ShellCore& core);
  ~Win32DropTarget();
  Win32DropTarget(const Win32DropTarget&) = delete;
  Win32DropTarget& operator=(const Win32DropTarget&) = delete;

  bool registered() const { return target_ != nullptr; }
  // While our own drag out of the window runs, the window takes nothing: its file is the editor's.
  void refuse_own_drag(bool refusing);

 private:
  class Target;
  OleScope ole_;
  HWND window_;
  Target* target_ = nullptr;  // one reference ours, one the registration's
};

}  // namespace sorto::window
