#pragma once

#include <windows.h>

#include <string>
#include <string_view>
// after windows.h
#include <ole2.h>

namespace sorto::window {

// The file dragged out of our window, offered to drop targets the way Explorer offers files:
// CF_HDROP, a DROPFILES record with the wide path. Reference counted like every COM object; it
// starts with one reference, its creator's.
IDataObject* make_file_data_object(std::wstring_view path);

// Whether a drag goes on: Escape cancels it, releasing the button that started it drops.
HRESULT continue_drag(BOOL escape_pressed, DWORD key_state);

enum class DragEnd { Dropped, Canceled, Failed };

// Drags the file at `utf8_path` with OLE's DoDragDrop, which runs its own message loop (our
// window's timer keeps painting meanwhile) until the button is released or Escape is pressed.
// Call on the window's thread while the button that began the drag is held.
DragEnd run_file_drag(const std::string& utf8_path);

}  // namespace sorto::window
