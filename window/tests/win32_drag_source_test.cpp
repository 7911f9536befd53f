/*
 * Tests the Win32 drag source: the data object make_file_data_object builds, the continue_drag
 * decision, the refusal of paths that are not UTF-8, and a whole drag through the system. The
 * helpers in win32_drop_target.hpp read a CF_HDROP back (dropped_file), take the drop on a second
 * window (FileDropTarget) and move the real pointer (send_pointer). The last test needs a window
 * system and OLE on its thread. It is skipped without a window system unless
 * SORTO_REQUIRE_WINDOW_SYSTEM is set.
 */
#include "win32_drag_source.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "win32_drop_target.hpp"

namespace sorto::window {
namespace {

// The one format the data object answers: a CF_HDROP in global memory, for any index (-1).
const FORMATETC FILE_DROP{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};

TEST(FileDataObject, OffersTheFileAsAnExplorerDropOnly) {
  const std::wstring path = L"C:\\Users\\Zo\u00e9\\Sorto motif \u266f \U0001F3B5.mid";
  IDataObject* data = make_file_data_object(path);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(testing::dropped_file(*data), path);
  EXPECT_EQ(testing::dropped_file(*data), path) << "every taker gets a copy of its own";

  FORMATETC file = FILE_DROP;
  EXPECT_EQ(data->QueryGetData(&file), S_OK);
  FORMATETC text{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  // Text formats are refused by both QueryGetData and GetData, so a target finds only the file.
  EXPECT_EQ(data->QueryGetData(&text), DV_E_FORMATETC);
  STGMEDIUM medium{};
  EXPECT_EQ(data->GetData(&text, &medium), DV_E_FORMATETC);

  IEnumFORMATETC* formats = nullptr;
  ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, &formats), S_OK);
  // Room for two entries, so a second listed format would show up in `count`.
  FORMATETC listed[2]{};
  ULONG count = 0;
  formats->Next(2, listed, &count);
  formats->Release();
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(listed[0].cfFormat, CF_HDROP);
  // Zero means the test held the only reference and the object is gone.
  EXPECT_EQ(data->Release(), 0u);
}

TEST(FileDrag, EscapeCancelsReleasingDropsHoldingGoesOn) {
  // Escape cancels even while the button is held. Without the left button the drag drops, with
  // Shift alone as well. With the button down it goes on, whatever the other keys.
  EXPECT_EQ(continue_drag(TRUE, MK_LBUTTON), DRAGDROP_S_CANCEL);
  EXPECT_EQ(continue_drag(FALSE, 0), DRAGDROP_S_DROP);
  EXPECT_EQ(continue_drag(FALSE, MK_SHIFT), DRAGDROP_S_DROP);
  EXPECT_EQ(continue_drag(FALSE, MK_LBUTTON), S_OK);
  EXPECT_EQ(continue_drag(FALSE, MK_LBUTTON | MK_CONTROL), S_OK);
}

TEST(FileDrag, APathThatIsNoUtf8IsNotDragged) {
  // An empty path and a stray 0xFF byte both end as Failed.
  EXPECT_EQ(run_file_drag(""), DragEnd::Failed);
  EXPECT_EQ(run_file_drag("C:\\bad \xff.mid"), DragEnd::Failed);
}

HWND plain_window(int x, int y, int size) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.lpszClassName = L"SortoDragTestWindow";
  RegisterClassW(&window_class);  // a second time fails harmlessly
  return CreateWindowExW(WS_EX_TOPMOST, L"SortoDragTestWindow", L"", WS_POPUP | WS_VISIBLE, x, y, size, size,
                         nullptr, nullptr, nullptr, nullptr);
}

// The whole drag through the system: pressed on one window, moved and released over another.
TEST(FileDrag, LandsInAWindowThatTakesFiles) {
  HWND source = plain_window(0, 0, 60);
  if (source == nullptr) {
    if (std::getenv("SORTO_REQUIRE_WINDOW_SYSTEM") != nullptr) FAIL() << "no window system";
    GTEST_SKIP() << "no window system to drag in";
  }
  // OLE must be initialized on this thread before RegisterDragDrop and the drag.
  ASSERT_EQ(OleInitialize(nullptr), S_OK);
  HWND target_window = plain_window(100, 100, 300);
  testing::FileDropTarget target;
  // FileDropTarget's reference counts are fixed, so this stack object is registered until
  // RevokeDragDrop.
  ASSERT_EQ(RegisterDragDrop(target_window, &target), S_OK);

  testing::send_pointer(20, 20);
  // (20, 20) lies inside the 60-pixel source window at the origin.
  testing::send_pointer(20, 20, MOUSEEVENTF_LEFTDOWN);
  MSG message;
  for (int i = 0; i < 20; ++i) {  // the press reaches the source window, as it reaches the editor
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    Sleep(10);
  }
  // run_file_drag blocks this thread in the drag loop, so the pointer is moved from another
  // thread. Ten 50 ms steps of 20 pixels go from (40, 40) to (220, 220), inside the target's
  // 100..400 square, and the button is released there.
  std::thread hand([] {
    for (int step = 1; step <= 10; ++step) {
      Sleep(50);
      testing::send_pointer(20 + step * 20, 20 + step * 20);
    }
    Sleep(100);
    testing::send_pointer(220, 220, MOUSEEVENTF_LEFTUP);
  });
  const DragEnd end = run_file_drag("C:\\Music\\Sorto story \xe2\x99\xaf 140 BPM.mid");
  hand.join();

  EXPECT_EQ(end, DragEnd::Dropped);
  EXPECT_GT(target.entered, 0);
  // The UTF-8 bytes of the dragged path arrive as the wide path U+266F.
  EXPECT_EQ(target.dropped, L"C:\\Music\\Sorto story \u266f 140 BPM.mid");
  // Revoked before its window is destroyed.
  RevokeDragDrop(target_window);
  DestroyWindow(target_window);
  DestroyWindow(source);
  OleUninitialize();
}

}  // namespace
}  // namespace sorto::window
