/*
 * Drags one file out of the window through OLE. run_file_drag converts the UTF-8 path to wide,
 * initializes OLE on the thread, builds a reference-counted data object offering that path as
 * CF_HDROP, and passes it with a drop source kept on its own stack to DoDragDrop. The data object
 * writes a fresh DROPFILES block for each GetData, and the drop source decides through
 * continue_drag when the drag ends. DoDragDrop's result becomes Dropped, Canceled or Failed.
 */
#include "win32_drag_source.hpp"

#include <shlobj.h>

#include <atomic>
#include <cstring>
#include <new>

#include "sorto/app/win32_text.hpp"
#include "win32_ole_scope.hpp"

namespace sorto::window {
namespace {

// DROPFILES, the path, and the empty name that ends the list: the memory a CF_HDROP is.
HGLOBAL drop_files(std::wstring_view path) {
  // Two more wide characters than the path: its terminator and the empty name ending the list,
  // both left zero by GMEM_ZEROINIT since only the path is copied. A 10-character path takes
  // sizeof(DROPFILES) + 24 bytes.
  const SIZE_T bytes = sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  if (memory == nullptr) return nullptr;
  auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
  if (header == nullptr) {
    GlobalFree(memory);
    return nullptr;
  }
  // pFiles is the offset from the header to the first name, right after the record; fWide marks
  // the names as UTF-16.
  header->pFiles = sizeof(DROPFILES);
  header->fWide = TRUE;
  std::memcpy(reinterpret_cast<char*>(header) + sizeof(DROPFILES), path.data(),
              path.size() * sizeof(wchar_t));
  GlobalUnlock(memory);
  return memory;
}

// Accepts only the single shape offered: a file list in global memory, its content aspect, the
// whole data (lindex -1).
bool is_file_drop(const FORMATETC& format) {
  return format.cfFormat == CF_HDROP && (format.tymed & TYMED_HGLOBAL) != 0 &&
         format.dwAspect == DVASPECT_CONTENT && format.lindex == -1;
}

class FileDataObject final : public IDataObject {
 public:
  explicit FileDataObject(std::wstring_view path) : path_(path) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDataObject)) {
      *object = static_cast<IDataObject*>(this);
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

  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (format == nullptr || medium == nullptr) return E_INVALIDARG;
    if (!is_file_drop(*format)) return DV_E_FORMATETC;
    HGLOBAL memory = drop_files(path_);  // each taker owns its own copy
    if (memory == nullptr) return E_OUTOFMEMORY;
    // A null pUnkForRelease tells the taker to free the memory itself through ReleaseStgMedium.
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = memory;
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
    if (format == nullptr) return E_INVALIDARG;
    return is_file_drop(*format) ? S_OK : DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    // The out format's device pointer is nulled so a caller never reads it uninitialised.
    if (out != nullptr) out->ptd = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override {
    if (formats == nullptr) return E_INVALIDARG;
    *formats = nullptr;
    // Only formats for reading are listed; SHCreateStdEnumFmtEtc builds an enumerator over the one
    // offered format.
    if (direction != DATADIR_GET) return E_NOTIMPL;
    FORMATETC offered{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    return SHCreateStdEnumFmtEtc(1, &offered, formats);
  }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

 private:
  ~FileDataObject() = default;

  // Starts at one, the creator's reference; atomic so the count stays right if references are
  // dropped on another thread.
  std::atomic<ULONG> references_{1};
  const std::wstring path_;
};

class DropSource final : public IDropSource {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDropSource)) {
      *object = static_cast<IDropSource*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // Lives on the stack of the drag: DoDragDrop gives back every reference it takes.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape_pressed, DWORD key_state) override {
    return continue_drag(escape_pressed, key_state);
  }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

}  // namespace

// Null when allocation fails, which run_file_drag reports as a failed drag.
IDataObject* make_file_data_object(std::wstring_view path) { return new (std::nothrow) FileDataObject(path); }

HRESULT continue_drag(BOOL escape_pressed, DWORD key_state) {
  if (escape_pressed) return DRAGDROP_S_CANCEL;
  // The left button started the drag; once it is up the target gets the drop.
  if ((key_state & MK_LBUTTON) == 0) return DRAGDROP_S_DROP;
  return S_OK;
}

DragEnd run_file_drag(const std::string& utf8_path) {
  std::wstring path;
  // An empty or unconvertible path would give a file list with no file in it, so no drag starts.
  if (!platform::wide_from_utf8(utf8_path, path) || path.empty()) return DragEnd::Failed;
  const OleScope ole;
  if (!ole.usable()) return DragEnd::Failed;  // a thread of the multithreaded apartment cannot drag
  IDataObject* data = make_file_data_object(path);
  if (data == nullptr) return DragEnd::Failed;
  DropSource source;
  DWORD effect = DROPEFFECT_NONE;
  const HRESULT result = DoDragDrop(data, &source, DROPEFFECT_COPY, &effect);
  // Gives up the creator's reference; any target still holding the object keeps it alive.
  data->Release();
  if (result == DRAGDROP_S_DROP) return DragEnd::Dropped;
  if (result == DRAGDROP_S_CANCEL) return DragEnd::Canceled;
  return DragEnd::Failed;
}

}  // namespace sorto::window
