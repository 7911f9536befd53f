/*
 * Lets the window take MIDI files dragged in from other programs. When a drag enters, the COM
 * target reads the first MIDI file name of its list; at each position it asks the shell core
 * whether the editor's zone there takes it, and on a drop it hands the file to the core at client
 * coordinates. Win32DropTarget registers the target for the window and, when destroyed, detaches
 * it from the core before revoking, so later calls from OLE reach no editor.
 */
#include "win32_drop_target.hpp"

#include <shellapi.h>

#include <atomic>
#include <new>
#include <utility>

#include "midi_file_name.hpp"
#include "shell_core.hpp"
#include "sorto/app/win32_text.hpp"

namespace sorto::window {

std::optional<std::string> first_midi_file(IDataObject& data) {
  FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  if (FAILED(data.GetData(&format, &medium))) return std::nullopt;
  std::optional<std::string> found;
  if (medium.tymed == TYMED_HGLOBAL) {
    auto drop = static_cast<HDROP>(medium.hGlobal);
    // 0xFFFFFFFF asks DragQueryFileW for the number of files instead of a name.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count && !found; ++i) {
      // A query with no buffer returns the name's length without its terminator; the string holds
      // that many characters and the next call writes the terminator into its spare end, hence
      // size + 1.
      std::wstring path(DragQueryFileW(drop, i, nullptr, 0), L'\0');
      if (path.empty()) continue;
      DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size() + 1));
      std::string utf8 = platform::utf8_from_wide(path);
      if (is_midi_file_name(utf8)) found = std::move(utf8);
    }
  }
  ReleaseStgMedium(&medium);
  return found;
}

class Win32DropTarget::Target final : public IDropTarget {
 public:
  Target(HWND window, ShellCore& core) : window_(window), core_(&core) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDropTarget)) {
      *object = static_cast<IDropTarget*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL point, DWORD* effect) override {
    file_.reset();
    // The file list is read once per drag; while our own drag runs, or with no core, file_ stays
    // empty and every position is refused.
    if (data != nullptr && core_ != nullptr && !refusing_) file_ = first_midi_file(*data);
    return DragOver(0, point, effect);
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL point, DWORD* effect) override {
    if (effect == nullptr) return E_INVALIDARG;
    // The source must allow copying, since copy is the only effect taken.
    const bool taken = file_ && core_ != nullptr && (*effect & DROPEFFECT_COPY) != 0 &&
                       core_->drag_over(client_x(point), client_y(point));
    *effect = taken ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override {
    // The core hears of the leave only when a MIDI file was found, the only case in which it heard
    // of the drag.
    if (std::exchange(file_, std::nullopt) && core_ != nullptr) core_->drag_left();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject*, DWORD, POINTL point, DWORD* effect) override {
    DragOver(0, point, effect);
    // DragOver answers copy only when file_ holds a file and the core is attached, so both are
    // there when the file is moved out.
    if (*effect == DROPEFFECT_COPY) {
      core_->drop(client_x(point), client_y(point), std::move(*file_));
      file_.reset();
    } else {
      DragLeave();
    }
    return S_OK;
  }

  void detach() { core_ = nullptr; }
  void refuse(bool refusing) { refusing_ = refusing; }

 private:
  ~Target() = default;

  POINT client(POINTL screen) const {
    POINT point{screen.x, screen.y};
    ScreenToClient(window_, &point);
    return point;
  }
  float client_x(POINTL screen) const { return static_cast<float>(client(screen).x); }
  float client_y(POINTL screen) const { return static_cast<float>(client(screen).y); }

  std::atomic<ULONG> references_{1};
  HWND window_;
  ShellCore* core_;
  bool refusing_ = false;
  std::optional<std::string> file_;  // the MIDI file of the drag over the window
};

Win32DropTarget::Win32DropTarget(HWND window, ShellCore& core) : window_(window) {
  if (!ole_.usable()) return;
  target_ = new (std::nothrow) Target(window, core);
  // On failure the constructor's own reference is released, which deletes the target, and
  // registered() then reports false.
  if (target_ != nullptr && FAILED(RegisterDragDrop(window, target_))) {
    target_->Release();
    target_ = nullptr;
  }
}

Win32DropTarget::~Win32DropTarget() {
  if (target_ == nullptr) return;
  target_->detach();  // a drag still in OLE's hands reaches no editor
  RevokeDragDrop(window_);
  target_->Release();
}

void Win32DropTarget::refuse_own_drag(bool refusing) {
  if (target_ != nullptr) target_->refuse(refusing);
}

}  // namespace sorto::window
