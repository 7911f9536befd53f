#pragma once

// A host's top-level Win32 window for the real-window tests of the Windows editor, with the
// host's message loop, posted input and the editor's pixels read back.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "image_probes.hpp"
// After our headers: windows.h defines `near` and `far` as nothing.
// clang-format off
#include <windows.h>
#include <GL/gl.h>
// clang-format on

namespace sorto::testing {

// Dispatches the thread's messages for `milliseconds`, as a host's message loop does.
inline void run_message_loop(int milliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left.count()), QS_ALLINPUT);
  }
}

// A host's top-level window; the plug-in's window goes inside it.
class HostWindow {
 public:
  HostWindow(int width, int height) {
    WNDCLASSW description{};
    description.lpfnWndProc = DefWindowProcW;
    description.hInstance = GetModuleHandleW(nullptr);
    description.lpszClassName = L"SortoTestHost";
    RegisterClassW(&description);  // fails harmlessly when registered already
    window_ = CreateWindowExW(0, L"SortoTestHost", L"Sorto test host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                              width, height, nullptr, nullptr, description.hInstance, nullptr);
    resize(width, height);
  }
  ~HostWindow() { destroy(); }
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  HWND handle() const { return window_; }
  void destroy() {
    if (gl_context_ != nullptr) {
      if (wglGetCurrentContext() == gl_context_) wglMakeCurrent(nullptr, nullptr);
      wglDeleteContext(gl_context_);
      gl_context_ = nullptr;
    }
    if (window_ != nullptr) DestroyWindow(window_);
    window_ = nullptr;
  }

  // A GL context of the host's own, current on this thread on this window, as hosts that paint
  // with GL leave it; and whether it still is the current one.
  bool make_host_gl_current() {
    const HDC device = GetDC(window_);
    PIXELFORMATDESCRIPTOR wanted{};
    wanted.nSize = sizeof wanted;
    wanted.nVersion = 1;
    wanted.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    wanted.iPixelType = PFD_TYPE_RGBA;
    wanted.cColorBits = 32;
    const int format = ChoosePixelFormat(device, &wanted);
    if (format == 0 || SetPixelFormat(device, format, &wanted) == FALSE) return false;
    gl_context_ = wglCreateContext(device);
    gl_device_ = device;
    return gl_context_ != nullptr && wglMakeCurrent(device, gl_context_) != FALSE;
  }
  bool host_gl_is_current() const {
    return wglGetCurrentContext() == gl_context_ && wglGetCurrentDC() == gl_device_;
  }
  // The client area becomes width × height.
  void resize(int width, int height) {
    RECT frame{0, 0, width, height};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOZORDER | SWP_NOMOVE);
  }
  HWND child() const { return window_ != nullptr ? GetWindow(window_, GW_CHILD) : nullptr; }

  // The plug-in window's last painted frame, read from its GL drawable with a context of the
  // test's own: wine renders GL in child windows off screen, out of reach of GDI and the X
  // server's screen, and the swap leaves the frame in the back buffer.
  Image capture() const {
    Image image;
    const HWND target = child();
    RECT client{};
    if (target == nullptr || GetClientRect(target, &client) == FALSE) return image;
    image.width = client.right;
    image.height = client.bottom;
    const HDC device = GetDC(target);
    const HGLRC reader = wglCreateContext(device);
    if (reader == nullptr || wglMakeCurrent(device, reader) == FALSE) {
      if (reader != nullptr) wglDeleteContext(reader);
      ReleaseDC(target, device);
      return Image{};
    }
    std::vector<std::uint8_t> bottom_up(static_cast<std::size_t>(image.width) * image.height * 3);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, image.width, image.height, GL_RGB, GL_UNSIGNED_BYTE, bottom_up.data());
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(reader);
    ReleaseDC(target, device);
    const std::size_t row = static_cast<std::size_t>(image.width) * 3;
    image.rgb.resize(bottom_up.size());
    for (int y = 0; y < image.height; ++y) {
      std::copy_n(bottom_up.begin() + static_cast<std::ptrdiff_t>((image.height - 1 - y) * row), row,
                  image.rgb.begin() + static_cast<std::ptrdiff_t>(y * row));
    }
    return image;
  }

  void move_pointer(int x, int y) const { PostMessageW(child(), WM_MOUSEMOVE, 0, MAKELPARAM(x, y)); }
  // A left click at (x, y) of the plug-in's window, as the system posts it.
  void click(int x, int y) const {
    const HWND target = child();
    move_pointer(x, y);
    run_message_loop(50);
    PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    run_message_loop(50);
    PostMessageW(target, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  }
  // A key press and release with its character, to whichever window has the keyboard.
  void tap_key(UINT virtual_key, wchar_t character) const {
    const HWND target = GetFocus();
    PostMessageW(target, WM_KEYDOWN, virtual_key, 1);
    if (character != 0) PostMessageW(target, WM_CHAR, character, 1);
    PostMessageW(target, WM_KEYUP, virtual_key, static_cast<LPARAM>(0xC0000001u));
  }

 private:
  HWND window_ = nullptr;
  HGLRC gl_context_ = nullptr;
  HDC gl_device_ = nullptr;
};

}  // namespace sorto::testing
