#pragma once

// A window's side of a file drop, as a host's playlist takes files from Explorer, and the real
// pointer moved through the system's input queue: what the Windows drag tests drive.
#include <windows.h>
// after windows.h
#include <ole2.h>
#include <shellapi.h>

#include <string>

namespace sorto::testing {

// The first file of a CF_HDROP, or a note of what went wrong.
inline std::wstring dropped_file(IDataObject& data) {
  FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  if (FAILED(data.GetData(&format, &medium))) return L"(no data)";
  auto drop = static_cast<HDROP>(medium.hGlobal);
  std::wstring path;
  if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) == 1) {
    path.resize(DragQueryFileW(drop, 0, nullptr, 0));
    DragQueryFileW(drop, 0, path.data(), static_cast<UINT>(path.size() + 1));
  }
  ReleaseStgMedium(&medium);
  return path;
}

// Takes every file dropped on the window it is registered for (RegisterDragDrop).
class FileDropTarget final : public IDropTarget {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    *object = IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDropTarget) ? this : nullptr;
    return *object != nullptr ? S_OK : E_NOINTERFACE;
  }
  // Lives on the test's stack.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override {
    ++entered;
    *effect = DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
    *effect = DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    dropped = dropped_file(*data);
    *effect = DROPEFFECT_COPY;
    return S_OK;
  }

  int entered = 0;
  std::wstring dropped;
};

// Moves the real pointer to (x, y) on the screen, pressing or releasing buttons on the way.
inline void send_pointer(int x, int y, DWORD buttons = 0) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dx = x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1);
  input.mi.dy = y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1);
  input.mi.dwFlags = buttons | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
  SendInput(1, &input, sizeof input);
}

}  // namespace sorto::testing
