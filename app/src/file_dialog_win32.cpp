// The open and save dialogs of Windows, shown by the worker thread that asks. They have no owner
// window: the host's window belongs to another thread, which keeps running while one is open.
#include "file_dialog_win32.hpp"

#include <objbase.h>

#include <atomic>
#include <chrono>
#include <cwchar>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "sorto/app/win32_text.hpp"
#include "sorto/text.hpp"

namespace sorto::platform {
namespace {

static_assert(sizeof(OPENFILENAMEW) == 152, "the dialogs expect the record of 64-bit Windows 2000 and later");
static_assert(SAVE_DIALOG_FLAGS == 0x80808 && OPEN_DIALOG_FLAGS == 0x81808);

// How long an interrupt keeps asking an open dialog to close before it gives up waiting.
constexpr auto CLOSE_PATIENCE = std::chrono::seconds(10);
constexpr auto CLOSE_RETRY = std::chrono::milliseconds(20);

struct DialogText {
  bool save;
  std::wstring_view filter;  // description, NUL, pattern, NUL (and the literal's own final NUL)
  const wchar_t* default_extension;
};

DialogText text_for(DialogPurpose purpose) {
  static constexpr wchar_t SESSION_FILTER[] = L"Storyboard session\0*.json\0";
  static constexpr wchar_t MIDI_FILTER[] = L"MIDI file\0*.mid;*.midi\0";
  const std::wstring_view session(SESSION_FILTER, std::size(SESSION_FILTER));
  const std::wstring_view midi(MIDI_FILTER, std::size(MIDI_FILTER));
  switch (purpose) {
    case DialogPurpose::SaveSession:
      return {true, session, L"json"};
    case DialogPurpose::LoadSession:
      return {false, session, L"json"};
    case DialogPurpose::ExportMidi:
      return {true, midi, L"mid"};
    case DialogPurpose::ImportMidi:
      break;
  }
  return {false, midi, L"mid"};
}

// The dialogs use COM on the thread that shows them.
class ComApartment {
 public:
  ComApartment()
      : initialized_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
  ~ComApartment() {
    if (initialized_) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool initialized_;
};

BOOL CALLBACK close_window(HWND window, LPARAM) {
  PostMessageW(window, WM_CLOSE, 0, 0);  // a common dialog takes closing as cancel
  return TRUE;
}

class CommonDialogs final : public FileDialogs {
 public:
  explicit CommonDialogs(CommonDialogCalls calls) : calls_(calls) {}

  DialogOutcome ask(DialogPurpose purpose) override {
    {
      std::lock_guard lock(mutex_);
      if (interrupted_) return DialogCanceled{};
      asking_thread_ = GetCurrentThreadId();
    }
    const DialogText text = text_for(purpose);
    std::vector<wchar_t> buffer(DIALOG_BUFFER_UNITS, L'\0');
    OPENFILENAMEW record{};
    record.lStructSize = sizeof(record);
    record.lpstrFilter = text.filter.data();
    record.nFilterIndex = 1;
    record.lpstrFile = buffer.data();
    record.nMaxFile = DIALOG_BUFFER_UNITS;
    record.Flags = text.save ? SAVE_DIALOG_FLAGS : OPEN_DIALOG_FLAGS;
    record.lpstrDefExt = text.default_extension;

    BOOL chosen = FALSE;
    DWORD error = 0;
    {
      const ComApartment apartment;
      chosen = (text.save ? calls_.save : calls_.open)(&record);
      if (!chosen) error = calls_.extended_error();
    }
    {
      std::lock_guard lock(mutex_);
      asking_thread_ = 0;
      if (interrupted_) return DialogCanceled{};
    }
    if (!chosen) {
      if (error == 0) return DialogCanceled{};
      return fail(fill(messages::DIALOG_FAILED, static_cast<unsigned long>(error)));
    }
    const std::wstring_view path(buffer.data(), std::wcslen(buffer.data()));  // the buffer ends in NUL
    if (path.empty()) return DialogCanceled{};
    return DialogChoice{utf8_from_wide(path)};
  }

  // Closes a dialog that is open, and keeps closing it until the asking thread is out of the
  // call: the window may not exist yet when this first looks.
  void interrupt() override {
    const auto give_up = std::chrono::steady_clock::now() + CLOSE_PATIENCE;
    for (;;) {
      DWORD thread = 0;
      {
        std::lock_guard lock(mutex_);
        interrupted_ = true;
        thread = asking_thread_;
      }
      if (thread == 0 || std::chrono::steady_clock::now() > give_up) return;
      EnumThreadWindows(thread, close_window, 0);
      std::this_thread::sleep_for(CLOSE_RETRY);
    }
  }

 private:
  const CommonDialogCalls calls_;
  std::mutex mutex_;
  bool interrupted_ = false;
  DWORD asking_thread_ = 0;
};

}  // namespace

std::unique_ptr<FileDialogs> make_common_file_dialogs(CommonDialogCalls calls) {
  return std::make_unique<CommonDialogs>(calls);
}

}  // namespace sorto::platform

namespace sorto {

std::unique_ptr<FileDialogs> make_system_file_dialogs() {
  return platform::make_common_file_dialogs({GetOpenFileNameW, GetSaveFileNameW, CommDlgExtendedError});
}

}  // namespace sorto
