// Sorto.clap's editor in a real Win32 window: opened through the gui extension inside a host's
// top-level window, driven by the window messages a host's message loop dispatches, checked by
// its pixels. Run under wine with an X display (scripts/wine-window-run.sh); with
// --screenshots DIR it writes the welcome screen and the demo as PNG files instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio_thread.hpp"
#include "image_probes.hpp"
#include "sorto/clap/abi.hpp"
#include "sorto/testing/module_loader.hpp"
#include "sorto/testing/png_writer.hpp"
#include "sorto/testing/support.hpp"
#include "test_host.hpp"
#include "win32_drop_target.hpp"
#include "win32_test_window.hpp"
// After our headers: windows.h defines `near` and `far` as nothing.
// clang-format off
#include <windows.h>
#include <GL/gl.h>
// clang-format on

namespace sorto {
namespace {

using testing::ACCENT;
using testing::AudioThread;
using testing::Box;
using testing::central_area;
using testing::count_near;
using testing::find_color;
using testing::find_demo_button;
using testing::HostWindow;
using testing::Image;
using testing::Rgb;
using testing::ROLE_COLORS;
using testing::run_message_loop;
using testing::TEXT_BRIGHT;
using testing::TEXT_DIM;
using testing::TEXT_TOLERANCE;

constexpr int SETTLE_MS = 800;  // a few frames on software GL under wine

const clap::PluginEntry& entry() {
  static const testing::LoadedModule module(SORTO_CLAP_PATH);
  static const clap::PluginEntry* loaded = [] {
    const auto* found = static_cast<const clap::PluginEntry*>(module.symbol("clap_entry"));
    return found != nullptr && found->init(SORTO_CLAP_PATH) ? found : nullptr;
  }();
  if (loaded == nullptr) std::abort();
  return *loaded;
}

// One plug-in instance with its host and the gui extension; a host without timer support,
// which Windows editors do not need.
struct PluginUnderTest {
  PluginUnderTest() {
    host.offer_timer_support = false;
    instance = std::make_unique<testing::Instance>(entry(), host);
    gui = instance->extension<clap::PluginGui>(clap::EXT_GUI);
  }
  const clap::Plugin* plugin() const { return instance->plugin; }

  bool open_editor(HostWindow& window) {
    if (gui == nullptr || !gui->create(plugin(), clap::WINDOW_API_WIN32, false)) return false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!gui->get_size(plugin(), &width, &height)) return false;
    window.resize(static_cast<int>(width), static_cast<int>(height));
    clap::Window parent{};
    parent.api = clap::WINDOW_API_WIN32;
    parent.win32 = window.handle();
    return gui->set_parent(plugin(), &parent) && gui->show(plugin());
  }

  testing::TestHost host;
  std::unique_ptr<testing::Instance> instance;
  const clap::PluginGui* gui = nullptr;
};

void expect_accent_mark(const Image& image) {
  const testing::Found mark = find_color(image, ACCENT, Box{0, 0, 80, 60});
  ASSERT_GT(mark.count, 0) << "no accent mark in the header";
  EXPECT_NEAR(mark.box.width(), 4, 1);
  EXPECT_NEAR(mark.box.height(), 24, 2);
}

// How many pixels' worth of the accent over the panel background `area` holds, judged by the
// red channel (the background's 14 against the accent's 255).
double accent_coverage(const Image& image, Box area) {
  constexpr double PANEL_RED = 14;
  double total = 0;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      total += (image.at(x, y).r - PANEL_RED) / (ACCENT.r - PANEL_RED);
    }
  }
  return total;
}

void click_demo_button(const HostWindow& window) {
  const auto button = find_demo_button(window.capture());
  ASSERT_TRUE(button) << "no \"Load the demo\" button in the central area";
  window.click((button->left + button->right) / 2, (button->top + button->bottom) / 2);
  run_message_loop(SETTLE_MS);
}

// The name the editor's window class carries: the module's address keeps copies apart.
std::wstring editor_class_name() {
  wchar_t name[64];
  std::swprintf(
      name, 64, L"SortoEditor-%llx",
      static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(GetModuleHandleW(L"Sorto.clap"))));
  return name;
}

bool editor_class_registered() {
  WNDCLASSEXW description{};
  description.cbSize = sizeof description;
  return GetClassInfoExW(GetModuleHandleW(L"Sorto.clap"), editor_class_name().c_str(), &description) != FALSE;
}

TEST(Win32EditorWindow, WelcomeScreenThenTheDemoOnTheTimeline) {
  HostWindow window(1100, 850);
  PluginUnderTest sorto;
  ASSERT_TRUE(sorto.open_editor(window));
  run_message_loop(SETTLE_MS);

  const Image welcome = window.capture();
  ASSERT_EQ(welcome.width, 1100);
  ASSERT_EQ(welcome.height, 850);
  expect_accent_mark(welcome);
  const Box central = central_area(welcome);
  const Box welcome_texts{central.left, welcome.height / 4, central.right, welcome.height / 2};
  EXPECT_GT(count_near(welcome, TEXT_BRIGHT, TEXT_TOLERANCE, welcome_texts), 100);
  EXPECT_GT(count_near(welcome, TEXT_DIM, TEXT_TOLERANCE, welcome_texts), 100);

  click_demo_button(window);
  const Image demo = window.capture();
  expect_accent_mark(demo);
  const auto [row, strips] = testing::find_card_strips(demo, ROLE_COLORS, 4);
  ASSERT_GE(row, 0) << "no row with four role-coloured card strips";
  for (std::size_t i = 0; i < strips.size(); ++i) EXPECT_EQ(strips[i].color, ROLE_COLORS[i]) << "card " << i;
  sorto.gui->destroy(sorto.plugin());
}

// Opens the editor at `scale` (the host's when given, else the screen's) and checks that the
// window is sized and painted in pixels: the header's 4 × 24 point accent mark covers 4 × 24
// times the scale, drawn sharp, not a stretched smaller picture.
void expect_painted_at_scale(std::optional<double> host_scale, double scale) {
  const auto width = static_cast<int>(std::lround(1100 * scale));
  const auto height = static_cast<int>(std::lround(850 * scale));
  HostWindow window(width, height);
  PluginUnderTest sorto;
  if (host_scale) {
    ASSERT_TRUE(sorto.gui->set_scale(sorto.plugin(), *host_scale));
  }
  ASSERT_TRUE(sorto.open_editor(window));
  std::uint32_t size_width = 0;
  std::uint32_t size_height = 0;
  ASSERT_TRUE(sorto.gui->get_size(sorto.plugin(), &size_width, &size_height));
  EXPECT_EQ(size_width, static_cast<std::uint32_t>(width));
  EXPECT_EQ(size_height, static_cast<std::uint32_t>(height));
  run_message_loop(SETTLE_MS);

  const Image image = window.capture();
  ASSERT_EQ(image.width, width);
  ASSERT_EQ(image.height, height);
  const testing::Found mark = find_color(image, ACCENT, Box{0, 0, 120, 90});
  ASSERT_GT(mark.count, 0) << "no accent mark in the header";
  // Across the mark's middle and down its centre: the accent's coverage adds up to the mark's
  // size in pixels, with a core of the exact colour and edges one pixel of smoothing wide.
  const int middle_x = (mark.box.left + mark.box.right) / 2;
  const int middle_y = (mark.box.top + mark.box.bottom) / 2;
  const Box row{mark.box.left - 3, middle_y, mark.box.right + 3, middle_y + 1};
  const Box column{middle_x, mark.box.top - 3, middle_x + 1, mark.box.bottom + 3};
  EXPECT_NEAR(accent_coverage(image, row), 4 * scale, 0.5);
  EXPECT_NEAR(accent_coverage(image, column), 24 * scale, 0.5);
  EXPECT_GE(find_color(image, ACCENT, row).count, std::lround(4 * scale) - 2);
  EXPECT_GE(find_color(image, ACCENT, column).count, std::lround(24 * scale) - 3);
  const Box welcome_texts{static_cast<int>(214 * scale), image.height / 4,
                          image.width - static_cast<int>(296 * scale), image.height / 2};
  EXPECT_GT(count_near(image, TEXT_BRIGHT, TEXT_TOLERANCE, welcome_texts), 100 * scale * scale);
  sorto.gui->destroy(sorto.plugin());
}

TEST(Win32EditorWindow, PaintsAtPixelSizeWhenTheHostScales) { expect_painted_at_scale(1.5, 1.5); }

// Without a scale from the host the editor takes the screen's DPI. The window tests run at 96;
// a second run sets the screen to 144 (150 %) for this test alone.
TEST(Win32EditorWindow, TakesTheScreensDpiWhenTheHostGivesNoScale) {
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  expect_painted_at_scale(std::nullopt, dpi / 96.0);
}

// Hosts paint with GL on the same thread: their context is current again after our frames.
// Where the header's "Drag MIDI" sits at scale 1 in a window 1100 points wide.
constexpr int DRAG_HANDLE_X = 1046;
constexpr int DRAG_HANDLE_Y = 20;

// The storyboard dragged from the header's handle with the real pointer lands, as a MIDI file, in
// a window that takes dropped files; the editor goes on taking clicks afterwards.
TEST(Win32EditorWindow, DragsTheStoryboardIntoAWindowThatTakesFiles) {
  ASSERT_EQ(OleInitialize(nullptr), S_OK);
  HostWindow window(1100, 850);
  PluginUnderTest sorto;
  ASSERT_TRUE(sorto.open_editor(window));
  run_message_loop(SETTLE_MS);
  click_demo_button(window);

  WNDCLASSW description{};
  description.lpfnWndProc = DefWindowProcW;
  description.lpszClassName = L"SortoTestPlaylist";
  RegisterClassW(&description);
  const HWND playlist = CreateWindowExW(WS_EX_TOPMOST, L"SortoTestPlaylist", L"", WS_POPUP | WS_VISIBLE, 1300,
                                        100, 400, 300, nullptr, nullptr, nullptr, nullptr);
  testing::FileDropTarget target;
  ASSERT_EQ(RegisterDragDrop(playlist, &target), S_OK);

  POINT handle{DRAG_HANDLE_X, DRAG_HANDLE_Y};
  ClientToScreen(window.child(), &handle);
  testing::send_pointer(handle.x, handle.y);
  run_message_loop(SETTLE_MS);
  testing::send_pointer(handle.x, handle.y, MOUSEEVENTF_LEFTDOWN);
  run_message_loop(SETTLE_MS);
  // The rest is done by a hand of its own: the drag's loop holds this thread from the start.
  std::thread hand([handle] {
    for (int step = 1; step <= 8; ++step) {
      testing::send_pointer(handle.x + step, handle.y + 1);
      Sleep(100);
    }
    Sleep(2 * SETTLE_MS);  // the file is written and the drag begins
    for (int step = 1; step <= 10; ++step) {
      testing::send_pointer(handle.x + step * (1500 - handle.x) / 10,
                            handle.y + step * (250 - handle.y) / 10);
      Sleep(100);
    }
    Sleep(300);
    testing::send_pointer(1500, 250, MOUSEEVENTF_LEFTUP);
  });
  run_message_loop(6000);
  hand.join();
  run_message_loop(SETTLE_MS);

  EXPECT_GT(target.entered, 0);
  const std::filesystem::path dropped(target.dropped);
  EXPECT_EQ(dropped.filename().wstring().rfind(L"Sorto story 140 BPM", 0), 0u) << dropped;
  EXPECT_EQ(dropped.extension(), ".mid");
  const std::string bytes = testing::read_file(dropped.string());
  EXPECT_EQ(bytes.substr(0, 4), "MThd");
  EXPECT_GT(bytes.size(), 200u);

  // Nobody holds the pointer afterwards.
  EXPECT_EQ(GetCapture(), nullptr);
  RevokeDragDrop(playlist);
  DestroyWindow(playlist);
  sorto.gui->destroy(sorto.plugin());
  OleUninitialize();
}

// A file dragged from another program (a host's browser, Explorer) through OLE, by the real
// pointer: refused when it is no MIDI file, imported when it is one and lands on the welcome screen.
using Win32EditorWindowDrop = testing::TempDirTest;

TEST_F(Win32EditorWindowDrop, AMidiFileDroppedOnTheWelcomeScreenBecomesTheMotifInTheBin) {
  ASSERT_EQ(OleInitialize(nullptr), S_OK);
  HostWindow window(1100, 850);
  PluginUnderTest sorto;
  ASSERT_TRUE(sorto.open_editor(window));
  run_message_loop(SETTLE_MS);
  POINT welcome{640, 420};
  ClientToScreen(window.child(), &welcome);
  WNDCLASSW description{};
  description.lpfnWndProc = DefWindowProcW;
  description.lpszClassName = L"SortoTestBrowser";
  RegisterClassW(&description);
  const HWND browser = CreateWindowExW(WS_EX_TOPMOST, L"SortoTestBrowser", L"", WS_POPUP | WS_VISIBLE, 1300,
                                       200, 200, 200, nullptr, nullptr, nullptr, nullptr);
  // Pressed on a file in another program's window, moved onto the welcome screen, released.
  const auto drag = [&welcome](const std::string& file) {
    testing::send_pointer(1400, 300);
    run_message_loop(200);
    testing::send_pointer(1400, 300, MOUSEEVENTF_LEFTDOWN);
    run_message_loop(200);
    std::thread hand([welcome] {
      for (int step = 1; step <= 10; ++step) {
        Sleep(100);
        testing::send_pointer(1400 + step * (welcome.x - 1400) / 10, 300 + step * (welcome.y - 300) / 10);
      }
      Sleep(SETTLE_MS);  // a frame outlines the zone under the file
      testing::send_pointer(welcome.x, welcome.y, MOUSEEVENTF_LEFTUP);
    });
    std::wstring path;
    for (const char c : file) path += static_cast<wchar_t>(c);
    testing::FileDataObject data(path);
    testing::ButtonDropSource source;
    DWORD effect = DROPEFFECT_NONE;
    DoDragDrop(&data, &source, DROPEFFECT_COPY, &effect);
    hand.join();
    run_message_loop(2 * SETTLE_MS);
    return effect;
  };

  EXPECT_EQ(drag(make_file("notes.txt", "not music")), static_cast<DWORD>(DROPEFFECT_NONE));
  EXPECT_TRUE(find_demo_button(window.capture())) << "the welcome screen went";
  EXPECT_EQ(drag(make_file("take.MID", testing::midi_with_tracks(1))), static_cast<DWORD>(DROPEFFECT_COPY));
  // A motif card heads the bin, selected.
  const Image imported = window.capture();
  EXPECT_GT(find_color(imported, testing::CARD, Box{8, 118, 206, 180}).count, 2000);
  EXPECT_GT(find_color(imported, ACCENT, Box{6, 116, 208, 182}).count, 100);
  DestroyWindow(browser);
  sorto.gui->destroy(sorto.plugin());
  OleUninitialize();
}

TEST(Win32EditorWindow, LeavesTheHostsGlContextCurrent) {
  HostWindow window(1100, 850);
  ASSERT_TRUE(window.make_host_gl_current());
  PluginUnderTest sorto;
  ASSERT_TRUE(sorto.open_editor(window));
  EXPECT_TRUE(window.host_gl_is_current());
  run_message_loop(SETTLE_MS);
  EXPECT_TRUE(window.host_gl_is_current());
  sorto.gui->destroy(sorto.plugin());
  EXPECT_TRUE(window.host_gl_is_current());
}

// A click takes the keyboard: Space then plays and stops, Control+Z undoes the demo.
TEST(Win32EditorWindow, KeysReachTheEditorAfterAClick) {
  HostWindow window(1100, 850);
  PluginUnderTest sorto;
  ASSERT_TRUE(sorto.instance->activate(48000));
  const AudioThread audio(sorto.plugin());
  ASSERT_TRUE(sorto.open_editor(window));
  run_message_loop(SETTLE_MS);
  click_demo_button(window);
  EXPECT_EQ(GetFocus(), window.child());
  window.move_pointer(10, 500);  // off the button, which comes back after the undo
  run_message_loop(SETTLE_MS);
  const Image stopped = window.capture();
  const Box transport{stopped.width / 2, 0, stopped.width, 50};
  const int play_fill = find_color(stopped, ACCENT, transport).count;
  EXPECT_GT(play_fill, 500);

  window.tap_key(VK_SPACE, L' ');
  run_message_loop(SETTLE_MS);
  EXPECT_LT(find_color(window.capture(), ACCENT, transport).count, play_fill / 2)
      << "Space did not start playback";
  window.tap_key(VK_SPACE, L' ');
  run_message_loop(SETTLE_MS);
  EXPECT_GT(find_color(window.capture(), ACCENT, transport).count, play_fill / 2)
      << "Space did not stop playback";

  // Control+Z as the system sends it: the key state says Control is down, WM_CHAR carries 0x1A.
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_CONTROL] = 0x80;
  SetKeyboardState(keys);
  window.tap_key('Z', 0x1A);
  run_message_loop(100);
  keys[VK_CONTROL] = 0;
  SetKeyboardState(keys);
  run_message_loop(SETTLE_MS);
  EXPECT_TRUE(find_demo_button(window.capture())) << "Control+Z did not undo the demo";
  sorto.gui->destroy(sorto.plugin());
}

// The host parameter "session-revision": it advances with every change the editor commits.
double session_revision(const PluginUnderTest& sorto) { return sorto.instance->parameter(0).value_or(-1); }

// Dispatches messages in short steps until the editor committed a change, for at most
// `milliseconds`; whether it did.
bool run_until_committed(const PluginUnderTest& sorto, int milliseconds) {
  constexpr int STEP_MS = 20;
  const double before = session_revision(sorto);
  for (int waited = 0; waited < milliseconds; waited += STEP_MS) {
    run_message_loop(STEP_MS);
    if (session_revision(sorto) != before) return true;
  }
  return false;
}

// A host that takes the keyboard back to its own window once it is activated, after the click
// that activated it reached the editor: the editor loses the focus between press and release.
constexpr UINT MESSAGE_TAKE_FOCUS = WM_APP + 1;
LRESULT CALLBACK focus_taking_host(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_ACTIVATE && LOWORD(wparam) != WA_INACTIVE) PostMessageW(window, MESSAGE_TAKE_FOCUS, 0, 0);
  if (message != MESSAGE_TAKE_FOCUS) return DefWindowProcW(window, message, wparam, lparam);
  SetFocus(window);
  return 0;
}

// A click through the system's input into the editor while another window has the keyboard
// focus acts, every time: the press and release sent at once (both within one timer tick) or
// the button held for a moment, while the click activates the host's window and moves the focus
// into the editor, and with a host that then takes the focus away again. Loading the empty
// session's state returns to the welcome screen for the next round.
TEST(Win32EditorWindow, AClickActsWithoutTheKeyboardFocus) {
  HostWindow window(1100, 850);
  WNDCLASSW description{};
  description.lpfnWndProc = DefWindowProcW;
  description.lpszClassName = L"SortoTestElsewhere";
  RegisterClassW(&description);
  const HWND elsewhere =
      CreateWindowExW(0, L"SortoTestElsewhere", L"Elsewhere", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 1300, 100,
                      300, 200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(elsewhere, nullptr);
  PluginUnderTest sorto;
  const std::optional<std::string> welcome_state = sorto.instance->save();
  ASSERT_TRUE(welcome_state);
  ASSERT_TRUE(sorto.open_editor(window));
  run_message_loop(SETTLE_MS);
  const auto button = find_demo_button(window.capture());
  ASSERT_TRUE(button);
  POINT centre{(button->left + button->right) / 2, (button->top + button->bottom) / 2};
  ClientToScreen(window.child(), &centre);
  for (int round = 0; round < 20; ++round) {
    const bool button_held = round % 2 == 1;
    const bool host_takes_focus = round % 4 >= 2;
    SCOPED_TRACE("round " + std::to_string(round) +
                 (button_held ? ", button held" : ", press and release at once") +
                 (host_takes_focus ? ", host takes the focus back" : ""));
    SetWindowLongPtrW(window.handle(), GWLP_WNDPROC,
                      reinterpret_cast<LONG_PTR>(host_takes_focus ? focus_taking_host : DefWindowProcW));
    testing::send_pointer(1450, 200);
    SetForegroundWindow(elsewhere);
    SetFocus(elsewhere);
    run_message_loop(50);
    ASSERT_EQ(GetFocus(), elsewhere);
    testing::send_pointer(centre.x, centre.y);
    testing::send_pointer(centre.x, centre.y, MOUSEEVENTF_LEFTDOWN);
    if (button_held) run_message_loop(100);
    testing::send_pointer(centre.x, centre.y, MOUSEEVENTF_LEFTUP);
    ASSERT_TRUE(run_until_committed(sorto, 3000)) << "the click did not load the demo";
    EXPECT_EQ(GetFocus(), host_takes_focus ? window.handle() : window.child());
    if (round == 0) {
      run_message_loop(SETTLE_MS);
      ASSERT_GE(testing::find_card_strips(window.capture(), ROLE_COLORS, 4).row, 0) << "no demo";
    }
    ASSERT_TRUE(sorto.instance->load(*welcome_state));
    run_message_loop(100);
  }
  SetWindowLongPtrW(window.handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcW));
  sorto.gui->destroy(sorto.plugin());
  DestroyWindow(elsewhere);
}

// Destroying the editor while frames are due leaves no window, timer or window class behind;
// a second editor registers the class again, and two open editors share it.
TEST(Win32EditorWindow, ClosingLeavesNothingBehind) {
  HostWindow window(1100, 850);
  HostWindow other(1100, 850);
  for (int round = 0; round < 3; ++round) {
    PluginUnderTest sorto;
    PluginUnderTest second;
    ASSERT_TRUE(sorto.open_editor(window));
    ASSERT_TRUE(second.open_editor(other));
    EXPECT_TRUE(editor_class_registered());
    run_message_loop(100);
    window.click(500, 400);  // input waiting for the next frame
    sorto.gui->destroy(sorto.plugin());
    EXPECT_EQ(window.child(), nullptr);
    EXPECT_TRUE(editor_class_registered()) << "the other editor still uses the class";
    run_message_loop(100);
    expect_accent_mark(other.capture());
    second.gui->destroy(second.plugin());
    EXPECT_EQ(other.child(), nullptr);
    EXPECT_FALSE(editor_class_registered());
    run_message_loop(50);  // no timer message reaches a window that is gone
  }
}

TEST(Win32EditorWindow, SurvivesTheHostDestroyingItsWindowFirst) {
  auto window = std::make_unique<HostWindow>(1100, 850);
  PluginUnderTest sorto;
  ASSERT_TRUE(sorto.open_editor(*window));
  run_message_loop(200);
  window->destroy();
  run_message_loop(200);
  EXPECT_TRUE(sorto.gui->set_size(sorto.plugin(), 1000, 700));
  EXPECT_TRUE(sorto.gui->hide(sorto.plugin()));
  sorto.gui->destroy(sorto.plugin());
  EXPECT_FALSE(editor_class_registered());
}

int take_screenshots(const std::string& folder) {
  HostWindow window(1100, 850);
  PluginUnderTest sorto;
  if (!sorto.open_editor(window)) {
    std::fprintf(stderr, "the editor did not open\n");
    return 1;
  }
  run_message_loop(SETTLE_MS);
  const auto save = [&](const char* name) {
    const Image image = window.capture();
    const std::string path = folder + "/" + name + ".png";
    const bool written = testing::write_png(path, image.width, image.height, image.rgb);
    std::printf("%s %s\n", written ? "wrote" : "could not write", path.c_str());
    return written;
  };
  bool written = save("welcome");
  if (const auto button = find_demo_button(window.capture())) {
    window.click((button->left + button->right) / 2, (button->top + button->bottom) / 2);
  }
  run_message_loop(SETTLE_MS);
  written = save("demo") && written;
  sorto.gui->destroy(sorto.plugin());
  return written ? 0 : 1;
}

}  // namespace
}  // namespace sorto

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--screenshots") == 0) return sorto::take_screenshots(argv[i + 1]);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
