/*
 * Tests the Win32 common file dialogs built by make_common_file_dialogs, which receives the open,
 * save and extended-error functions to call. fake_open and fake_save copy each OPENFILENAMEW they
 * get into the global calls, along with the filter text up to its double NUL. They also check that
 * the file buffer is all zero and that the calling thread is already in a single-threaded COM
 * apartment. Each answer and its path come from the global script, and SetUp resets both globals
 * before every test. The interrupt tests run ask on a worker thread and close a dialog that is
 * still waiting for its window to close.
 */
#include "file_dialog_win32.hpp"

#include <gtest/gtest.h>
#include <objbase.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "sorto/testing/support.hpp"

namespace sorto::platform {
namespace {

// What the stand-in dialog saw, and how it answers.
struct DialogCall {
  bool save = false;
  // The text behind the record's pointers is copied into filter and default_extension during the
  // call. Later checks compare only the pointer values, against nullptr.
  OPENFILENAMEW record{};
  std::wstring filter;  // up to and with the double NUL
  std::wstring default_extension;
  bool buffer_zeroed = false;
  bool com_apartment = false;
};

struct Script {
  BOOL answer = FALSE;
  DWORD error = 0;
  std::wstring chosen;
};

std::vector<DialogCall> calls;
Script script;

BOOL answer(OPENFILENAMEW* record, bool save) {
  DialogCall call;
  call.save = save;
  call.record = *record;
  // The filter is pairs of NUL-terminated strings. The walk stops only at a NUL whose predecessor
  // is also NUL, so single NULs between entries are kept, and so are both final terminators.
  for (const wchar_t* at = record->lpstrFilter; at != nullptr; ++at) {
    call.filter.push_back(*at);
    if (*at == L'\0' && call.filter.size() >= 2 && call.filter[call.filter.size() - 2] == L'\0') break;
  }
  if (record->lpstrDefExt != nullptr) call.default_extension = record->lpstrDefExt;
  call.buffer_zeroed = true;
  // Every one of the nMaxFile characters is checked, so leftover text anywhere in the buffer fails
  // the test.
  for (DWORD i = 0; i < record->nMaxFile; ++i)
    call.buffer_zeroed = call.buffer_zeroed && record->lpstrFile[i] == 0;
  // Already a single-threaded apartment: joining it again answers S_FALSE.
  const HRESULT joined = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  call.com_apartment = joined == S_FALSE;
  // Only a successful join is undone. S_FALSE also counts as success and needs its own
  // CoUninitialize.
  if (SUCCEEDED(joined)) CoUninitialize();
  calls.push_back(call);
  // Copies the scripted path without a terminator. The buffer was all zero, so the character after
  // the path ends the string.
  script.chosen.copy(record->lpstrFile, script.chosen.size());
  return script.answer;
}

BOOL WINAPI fake_open(OPENFILENAMEW* record) { return answer(record, false); }
BOOL WINAPI fake_save(OPENFILENAMEW* record) { return answer(record, true); }
DWORD WINAPI fake_error() { return script.error; }

class CommonDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    script = {};
  }
  DialogOutcome ask(DialogPurpose purpose) { return dialogs_->ask(purpose); }

  // Each test gets its own dialogs object, built on the recording functions.
  std::unique_ptr<FileDialogs> dialogs_ = make_common_file_dialogs({fake_open, fake_save, fake_error});
};

TEST_F(CommonDialogsTest, EachPurposeGetsItsCallRecordFilterAndFlags) {
  using namespace std::string_literals;
  struct Case {
    DialogPurpose purpose;
    bool save;
    std::wstring filter;
    std::wstring extension;
    DWORD flags;
  };
  // Open records differ from save records only by 0x1000 in Flags. The s suffix keeps the embedded
  // NULs of each filter in the expected string.
  const Case cases[] = {
      {DialogPurpose::SaveSession, true, L"Storyboard session\0*.json\0\0"s, L"json", 0x80808},
      {DialogPurpose::LoadSession, false, L"Storyboard session\0*.json\0\0"s, L"json", 0x81808},
      {DialogPurpose::ExportMidi, true, L"MIDI file\0*.mid;*.midi\0\0"s, L"mid", 0x80808},
      {DialogPurpose::ImportMidi, false, L"MIDI file\0*.mid;*.midi\0\0"s, L"mid", 0x81808},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.purpose));
    calls.clear();
    ask(c.purpose);
    ASSERT_EQ(calls.size(), 1u);
    const DialogCall& call = calls[0];
    EXPECT_EQ(call.save, c.save);
    EXPECT_EQ(call.record.lStructSize, 152u);
    EXPECT_EQ(call.record.Flags, c.flags);
    EXPECT_EQ(call.filter, c.filter);
    EXPECT_EQ(call.default_extension, c.extension);
    EXPECT_EQ(call.record.nMaxFile, 32768u);
    EXPECT_TRUE(call.buffer_zeroed);
    EXPECT_TRUE(call.com_apartment);
    EXPECT_EQ(call.record.hwndOwner, nullptr);
    EXPECT_EQ(call.record.hInstance, nullptr);
    EXPECT_EQ(call.record.lpstrTitle, nullptr);
    EXPECT_EQ(call.record.lpstrInitialDir, nullptr);
    EXPECT_EQ(call.record.lpstrCustomFilter, nullptr);
    EXPECT_EQ(call.record.lpfnHook, nullptr);
  }
}

TEST_F(CommonDialogsTest, FalseIsCanceledOnlyWithoutAnExtendedError) {
  // A FALSE answer means cancel only when the extended error is zero. Any other code becomes a
  // Failure that gives the code in decimal: 0x3002 is 12290.
  script.error = 0;
  EXPECT_TRUE(std::holds_alternative<DialogCanceled>(ask(DialogPurpose::LoadSession)));

  script.error = 0x3002;  // FNERR_INVALIDFILENAME
  const DialogOutcome failed = ask(DialogPurpose::ExportMidi);
  ASSERT_TRUE(std::holds_alternative<Failure>(failed));
  EXPECT_EQ(std::get<Failure>(failed).message, "File dialog failed (12290). Enter a path instead.");
}

TEST_F(CommonDialogsTest, ChosenPathArrivesAsUtf8WithoutLoss) {
  script.answer = TRUE;
  // The path holds an accented letter, a symbol from the Basic Multilingual Plane and a character
  // beyond it, which takes a surrogate pair in UTF-16 and four bytes in UTF-8.
  script.chosen = L"C:\\Users\\Zo\u00e9\\\u266f \U0001F3B5 hook.mid";
  const DialogOutcome chosen = ask(DialogPurpose::ImportMidi);
  ASSERT_TRUE(std::holds_alternative<DialogChoice>(chosen));
  EXPECT_EQ(std::get<DialogChoice>(chosen).path,
            "C:\\Users\\Zo\xc3\xa9\\\xe2\x99\xaf \xf0\x9f\x8e\xb5 hook.mid");
}

// Wine without a display has no window system; the run on a virtual display insists on one.
#define SKIP_WITHOUT_WINDOW_SYSTEM()                                                         \
  do {                                                                                       \
    if (std::getenv("SORTO_REQUIRE_WINDOW_SYSTEM") != nullptr) FAIL() << "no window system"; \
    GTEST_SKIP() << "no window system to open a dialog in";                                  \
  } while (false)

// A dialog that stays open until its window is closed, as a user's dialog does.
std::atomic<DWORD> open_dialog_thread{0};
// Wine without a display has no window system to open one in.
constexpr DWORD WINDOW_SYSTEM_MISSING = ~DWORD{0};

// WM_CLOSE destroys the window and posts WM_QUIT, which ends the GetMessageW loop in waiting_open.
// Every other message gets the default handling.
LRESULT CALLBACK dialog_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_CLOSE) {
    DestroyWindow(window);
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

// Shows a plain window and pumps messages until WM_QUIT, then returns FALSE, which ask reports as
// canceled while the extended error is zero. open_dialog_thread tells the test either which thread
// holds the window or that no window could be made.
BOOL WINAPI waiting_open(OPENFILENAMEW*) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = dialog_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"SortoTestDialog";
  RegisterClassW(&window_class);
  HWND window = CreateWindowExW(0, L"SortoTestDialog", L"Open", WS_OVERLAPPED, 0, 0, 100, 100, nullptr,
                                nullptr, window_class.hInstance, nullptr);
  if (window == nullptr) {
    open_dialog_thread = WINDOW_SYSTEM_MISSING;
    return FALSE;
  }
  open_dialog_thread = GetCurrentThreadId();
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  UnregisterClassW(L"SortoTestDialog", window_class.hInstance);
  return FALSE;
}

TEST(CommonDialogsInterrupt, ClosesAnOpenDialogAndCancelsEveryLaterAsk) {
  std::unique_ptr<FileDialogs> dialogs = make_common_file_dialogs({waiting_open, fake_save, fake_error});
  script = {};
  DialogOutcome outcome = DialogChoice{};
  std::thread worker([&] { outcome = dialogs->ask(DialogPurpose::LoadSession); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Waits up to 20 seconds for waiting_open to report, then interrupts either way; the checks
  // after join decide whether to skip or fail.
  while (open_dialog_thread == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const bool opened = open_dialog_thread != 0;
  dialogs->interrupt();
  worker.join();
  // The skip comes only after join, so the worker never outlives the dialogs object and the
  // outcome it writes to.
  if (open_dialog_thread == WINDOW_SYSTEM_MISSING) SKIP_WITHOUT_WINDOW_SYSTEM();
  ASSERT_TRUE(opened) << "the stand-in dialog did not open";
  EXPECT_TRUE(std::holds_alternative<DialogCanceled>(outcome));

  calls.clear();
  // After an interrupt, ask returns DialogCanceled at once without calling the dialog function, so
  // calls stays empty.
  EXPECT_TRUE(std::holds_alternative<DialogCanceled>(dialogs->ask(DialogPurpose::SaveSession)));
  EXPECT_TRUE(calls.empty());
}

// EnumThreadWindows callback: records that the thread has a window and returns FALSE to stop at
// the first one.
BOOL CALLBACK note_window(HWND, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return FALSE;
}

// The system's own dialog takes our record and closes when interrupted.
TEST(CommonDialogsInterrupt, ClosesTheSystemDialog) {
  // A throwaway STATIC window shows whether a window system exists before the system dialog is
  // tried.
  HWND probe =
      CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  if (probe == nullptr) SKIP_WITHOUT_WINDOW_SYSTEM();
  DestroyWindow(probe);

  std::unique_ptr<FileDialogs> dialogs = make_system_file_dialogs();
  DialogOutcome outcome = DialogChoice{};
  std::atomic<DWORD> thread{0};
  std::thread worker([&] {
    thread = GetCurrentThreadId();
    outcome = dialogs->ask(DialogPurpose::ImportMidi);
  });
  bool shown = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!shown && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Every 20 ms, checks the worker's thread for a top-level window, which means the dialog is
    // showing.
    EnumThreadWindows(thread, note_window, reinterpret_cast<LPARAM>(&shown));
  }
  dialogs->interrupt();
  worker.join();
  EXPECT_TRUE(shown);
  EXPECT_TRUE(std::holds_alternative<DialogCanceled>(outcome));
}

}  // namespace
}  // namespace sorto::platform
