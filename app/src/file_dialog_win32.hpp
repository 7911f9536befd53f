#pragma once

#include <windows.h>
// after windows.h
#include <commdlg.h>

#include <memory>

#include "sorto/app/operations.hpp"

namespace sorto::platform {

// The common dialogs' calls, given as pointers so that a test can stand in for them and look at
// the records they are handed.
struct CommonDialogCalls {
  BOOL(WINAPI* open)(OPENFILENAMEW*) = nullptr;
  BOOL(WINAPI* save)(OPENFILENAMEW*) = nullptr;
  DWORD(WINAPI* extended_error)() = nullptr;
};

// The file name buffer, in UTF-16 units: long paths fit.
inline constexpr DWORD DIALOG_BUFFER_UNITS = 32768;
// Saving never asks about overwriting: the writers refuse an existing file themselves.
inline constexpr DWORD SAVE_DIALOG_FLAGS = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
inline constexpr DWORD OPEN_DIALOG_FLAGS = SAVE_DIALOG_FLAGS | OFN_FILEMUSTEXIST;

std::unique_ptr<FileDialogs> make_common_file_dialogs(CommonDialogCalls calls);

}  // namespace sorto::platform
