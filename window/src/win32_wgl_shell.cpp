// The window shell on Windows: a child window of the host's window, painted with WGL. The
// host's message loop delivers its messages; a timer on the window paces the frames.

// clang-format off
#include "gl_api.hpp"
// clang-format on

#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "extension_list.hpp"
#include "shell_core.hpp"
#include "sorto/editor/editor.hpp"
#include "sorto/window/window_shell.hpp"
#include "win32_drag_source.hpp"
#include "win32_drop_target.hpp"
#include "win32_input.hpp"

// The module's own base address, which the linker provides.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace sorto::window {
namespace {

using editor::InputEvent;
using editor::InputKind;

constexpr UINT_PTR FRAME_TIMER_ID = 1;
// Messages newer than the compiler's headers may know.
constexpr UINT MESSAGE_DPI_CHANGED = 0x02E0;
constexpr UINT MESSAGE_DPI_CHANGED_AFTER_PARENT = 0x02E3;

HINSTANCE module_instance() { return reinterpret_cast<HINSTANCE>(&__ImageBase); }

// GetDpiForWindow exists from Windows 10 1607 on: looked up, not imported.
std::optional<UINT> window_dpi(HWND window) {
  using GetDpiForWindow = UINT(WINAPI*)(HWND);
  static const auto get_dpi = [] {
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    const FARPROC address = user32 != nullptr ? GetProcAddress(user32, "GetDpiForWindow") : nullptr;
    return reinterpret_cast<GetDpiForWindow>(reinterpret_cast<void (*)()>(address));
  }();
  if (get_dpi == nullptr || window == nullptr) return std::nullopt;
  const UINT dpi = get_dpi(window);
  if (dpi == 0) return std::nullopt;
  return dpi;
}

// The screen's DPI where no window tells its own.
std::optional<UINT> screen_dpi() {
  const HDC screen = GetDC(nullptr);
  if (screen == nullptr) return std::nullopt;
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  if (dpi <= 0) return std::nullopt;
  return static_cast<UINT>(dpi);
}

// One window class per loaded module, registered by the first open window and unregistered by
// the last, so that two copies of the plug-in (or an unloaded and reloaded one) never share it.
class WindowClass {
 public:
  static const wchar_t* acquire(WNDPROC procedure) {
    const std::lock_guard lock(mutex());
    if (users() == 0) {
      WNDCLASSEXW description{};
      description.cbSize = sizeof description;
      description.style = CS_OWNDC | CS_DBLCLKS;
      description.lpfnWndProc = procedure;
      description.hInstance = module_instance();
      description.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
      description.lpszClassName = name();
      if (RegisterClassExW(&description) == 0) return nullptr;
    }
    ++users();
    return name();
  }

  static void release() {
    const std::lock_guard lock(mutex());
    if (users() == 0) return;
    if (--users() == 0) UnregisterClassW(name(), module_instance());
  }

 private:
  static const wchar_t* name() {
    static const std::wstring text = [] {
      wchar_t buffer[64];
      std::swprintf(buffer, std::size(buffer), L"SortoEditor-%llx",
                    static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(module_instance())));
      return std::wstring(buffer);
    }();
    return text.c_str();
  }
  static std::mutex& mutex() {
    static std::mutex instance;
    return instance;
  }
  static int& users() {
    static int count = 0;
    return count;
  }
};

class Win32WglShell final : public WindowShell, private GlSurface {
 public:
  ~Win32WglShell() override {
    *alive_ = false;
    close_window();
  }

  std::optional<float> system_scale() const override {
    if (const auto dpi = window_dpi(window_)) return scale_of_dpi(*dpi);
    if (const auto dpi = screen_dpi()) return scale_of_dpi(*dpi);
    return std::nullopt;
  }

  int event_fd() const override { return -1; }

  bool open(NativeParent parent, editor::Editor& editor, std::uint32_t width, std::uint32_t height) override {
    if (window_ != nullptr || parent == 0) return false;
    core_.set_size(width, height);
    class_name_ = WindowClass::acquire(&Win32WglShell::procedure);
    if (class_name_ == nullptr) return false;
    window_alive_ = true;
    window_ = CreateWindowExW(0, class_name_, L"", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                              static_cast<int>(core_.width()), static_cast<int>(core_.height()),
                              reinterpret_cast<HWND>(parent), nullptr, module_instance(), this);
    if (window_ == nullptr || !create_context()) {
      close_window();
      return false;
    }
    if (!core_.start(editor) || SetTimer(window_, FRAME_TIMER_ID, FRAME_TIMER_MS, nullptr) == 0) {
      close_window();
      return false;
    }
    timer_running_ = true;
    drop_ = std::make_unique<Win32DropTarget>(window_, core_);
    // The editor was made before the window existed, for the screen's DPI; the host's window
    // may be on a screen with another.
    follow_dpi();
    return true;
  }

  bool is_open() const override { return window_ != nullptr; }

  void resize(std::uint32_t width, std::uint32_t height) override {
    if (window_ == nullptr || !window_alive_) return;
    core_.set_size(width, height);
    SetWindowPos(window_, nullptr, 0, 0, static_cast<int>(core_.width()), static_cast<int>(core_.height()),
                 SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    core_.force_repaint();
  }

  void show() override {
    if (window_ == nullptr || !window_alive_) return;
    ShowWindow(window_, SW_SHOWNA);
    core_.force_repaint();
  }

  void hide() override {
    if (window_ == nullptr || !window_alive_) return;
    ShowWindow(window_, SW_HIDE);
  }

  void set_scale(float scale) override {
    core_.set_scale(scale);
    host_scaled_ = true;
    core_.force_repaint();
  }

  void pump(double now_seconds) override {
    if (context_ == nullptr || core_.editor() == nullptr || IsWindowVisible(window_) == FALSE) return;
    if (!core_.run_due_frame(now_seconds, true)) return;
    // A press that became a drag out of the window, with its file written.
    if (const std::optional<std::string> file = core_.take_drag_file()) drag_file(*file);
  }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
      static_cast<Win32WglShell*>(creation->lpCreateParams)->window_ = window;
    }
    auto* shell = reinterpret_cast<Win32WglShell*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCDESTROY) {
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      // The handle may name another window from now on.
      if (shell != nullptr) shell->window_alive_ = false;
      return DefWindowProcW(window, message, wparam, lparam);
    }
    if (shell != nullptr) {
      if (const auto handled = shell->handle(message, wparam, lparam)) return *handled;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  bool create_context() {
    device_ = GetDC(window_);  // the class's own device context, kept for the window's life
    if (device_ == nullptr) return false;
    PIXELFORMATDESCRIPTOR wanted{};
    wanted.nSize = sizeof wanted;
    wanted.nVersion = 1;
    wanted.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    wanted.iPixelType = PFD_TYPE_RGBA;
    wanted.cColorBits = 32;
    wanted.cAlphaBits = 8;
    wanted.iLayerType = PFD_MAIN_PLANE;
    const int format = ChoosePixelFormat(device_, &wanted);
    if (format == 0 || SetPixelFormat(device_, format, &wanted) == FALSE) return false;
    context_ = wglCreateContext(device_);
    return context_ != nullptr;
  }

  bool make_current() override {
    previous_device_ = wglGetCurrentDC();
    previous_context_ = wglGetCurrentContext();
    return wglMakeCurrent(device_, context_) == TRUE;
  }

  void restore_previous() override {
    if (previous_context_ != nullptr) {
      wglMakeCurrent(previous_device_, previous_context_);
    } else {
      wglMakeCurrent(nullptr, nullptr);
    }
  }

  void swap_buffers() override { SwapBuffers(device_); }

  void set_swap_interval(int interval) override {
    using GetExtensions = const char*(WINAPI*)();
    using SwapInterval = BOOL(WINAPI*)(int);
    const auto get_extensions = reinterpret_cast<GetExtensions>(
        reinterpret_cast<void (*)()>(wglGetProcAddress("wglGetExtensionsStringEXT")));
    if (get_extensions == nullptr || !has_extension(get_extensions(), "WGL_EXT_swap_control")) return;
    const auto swap_interval =
        reinterpret_cast<SwapInterval>(reinterpret_cast<void (*)()>(wglGetProcAddress("wglSwapIntervalEXT")));
    if (swap_interval != nullptr) swap_interval(interval);
  }

  bool load_gl_functions() override { return window::load_gl_functions(); }

  // Stops the frames and frees the GL side while the window still exists: also when the host
  // destroys its window, and ours with it, before closing the editor.
  void release_gl() {
    if (timer_running_) KillTimer(window_, FRAME_TIMER_ID);
    timer_running_ = false;
    core_.stop_renderer();
    if (context_ != nullptr) wglDeleteContext(context_);
    context_ = nullptr;
    // A class device context belongs to the window; releasing it does nothing but is harmless.
    if (device_ != nullptr) ReleaseDC(window_, device_);
    device_ = nullptr;
  }

  void close_window() {
    drop_.reset();
    core_.detach_editor();  // the messages destroying the window brings go to no editor
    release_gl();
    if (window_ != nullptr && window_alive_) DestroyWindow(window_);
    window_ = nullptr;
    if (class_name_ != nullptr) WindowClass::release();
    class_name_ = nullptr;
  }

  void push(const InputEvent& event) { core_.push(event); }

  void push_pointer(LPARAM lparam) {
    const auto x = static_cast<short>(LOWORD(lparam));
    const auto y = static_cast<short>(HIWORD(lparam));
    core_.push_pointer(static_cast<float>(x), static_cast<float>(y));
  }

  void push_modifiers() {
    const auto held = [](int key) { return (GetKeyState(key) & 0x8000) != 0; };
    push(InputEvent::modifiers(held(VK_CONTROL), held(VK_SHIFT), held(VK_MENU),
                               held(VK_LWIN) || held(VK_RWIN)));
  }

  // The message's result when the shell handled it; none to leave it to the default procedure.
  std::optional<LRESULT> handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
      case WM_TIMER:
        if (wparam == FRAME_TIMER_ID) pump(seconds_now());
        return 0;
      case WM_ERASEBKGND:
        return 1;  // every frame paints the whole window
      case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(window_, &paint);
        EndPaint(window_, &paint);
        core_.force_repaint();
        return 0;
      }
      case WM_SIZE:
        core_.set_size(LOWORD(lparam), HIWORD(lparam));
        core_.force_repaint();
        return 0;
      case WM_DESTROY:
        drop_.reset();  // while the window still exists to revoke it from
        release_gl();
        return 0;
      case MESSAGE_DPI_CHANGED:
      case MESSAGE_DPI_CHANGED_AFTER_PARENT:
        follow_dpi();
        return std::nullopt;
      case WM_GETDLGCODE:
        return DLGC_WANTALLKEYS | DLGC_WANTCHARS;  // hosts' dialog navigation keeps no key from us
      default:
        break;
    }
    if (core_.editor() == nullptr) return std::nullopt;
    return handle_input(message, wparam, lparam);
  }

  std::optional<LRESULT> handle_input(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
      case WM_MOUSEMOVE:
        if (!tracking_leave_) {
          TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, window_, 0};
          tracking_leave_ = TrackMouseEvent(&track) != FALSE;
        }
        push_pointer(lparam);
        return 0;
      case WM_MOUSELEAVE:
        tracking_leave_ = false;
        push(InputEvent::of(InputKind::PointerLeave));
        return 0;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        return button(lparam, 0, true);
      case WM_RBUTTONDOWN:
      case WM_RBUTTONDBLCLK:
        return button(lparam, 1, true);
      case WM_MBUTTONDOWN:
      case WM_MBUTTONDBLCLK:
        return button(lparam, 2, true);
      case WM_LBUTTONUP:
        return button(lparam, 0, false);
      case WM_RBUTTONUP:
        return button(lparam, 1, false);
      case WM_MBUTTONUP:
        return button(lparam, 2, false);
      case WM_MOUSEWHEEL:
      case WM_MOUSEHWHEEL: {
        // Wheel messages carry screen coordinates.
        POINT point{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
        ScreenToClient(window_, &point);
        push_pointer(MAKELPARAM(point.x, point.y));
        push(wheel_for_delta(GET_WHEEL_DELTA_WPARAM(wparam), message == WM_MOUSEHWHEEL));
        return 0;
      }
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
      case WM_KEYUP:
      case WM_SYSKEYUP: {
        const bool pressed = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
        push_modifiers();
        if (const auto key = key_for_virtual_key(static_cast<unsigned int>(wparam))) {
          push(pressed ? InputEvent::key_down(*key) : InputEvent::key_up(*key));
        }
        // System keys (Alt and F10 combinations) still reach the host's menus.
        if (message == WM_SYSKEYDOWN || message == WM_SYSKEYUP) return std::nullopt;
        return 0;
      }
      case WM_CHAR: {
        const std::string text = typed_text_.feed(static_cast<std::uint16_t>(wparam));
        if (!text.empty()) push(InputEvent::typed(text));
        return 0;
      }
      case WM_KILLFOCUS:
        push(InputEvent::of(InputKind::FocusLost));
        return std::nullopt;
      case WM_CAPTURECHANGED:
        // Another window took the mouse while buttons were held: their releases go there.
        for (int index = 0; index < 3; ++index) {
          if ((buttons_held_ & (1u << index)) != 0) push(InputEvent::button_up(index));
        }
        buttons_held_ = 0;
        return 0;
      default:
        return std::nullopt;
    }
  }

  LRESULT button(LPARAM lparam, int index, bool pressed) {
    push_pointer(lparam);
    push_modifiers();
    if (pressed) {
      // Hosts keep the keyboard on their own windows; a click brings it to the editor.
      SetFocus(window_);
      if (buttons_held_ == 0) SetCapture(window_);
      buttons_held_ |= 1u << index;
      push(InputEvent::button_down(index));
    } else {
      push(InputEvent::button_up(index));
      buttons_held_ &= ~(1u << index);
      if (buttons_held_ == 0 && GetCapture() == window_) ReleaseCapture();
    }
    return 0;
  }

  // The host moved the window to a screen with another DPI. A host that sets the scale itself
  // follows with set_scale; otherwise the editor takes the window's DPI and keeps its size.
  void follow_dpi() {
    if (host_scaled_ || core_.editor() == nullptr) return;
    const auto dpi = window_dpi(window_);
    if (!dpi || scale_of_dpi(*dpi) == core_.scale()) return;
    core_.set_scale(scale_of_dpi(*dpi));
    core_.editor()->set_scale(core_.scale());
    own_scale_changed();
  }

  // OLE's drag loop runs here until the drop; our timer keeps the frames going meanwhile. The
  // loop holds the mouse, so the editor never saw the button come up: it gets that afterwards.
  void drag_file(const std::string& path) {
    const std::shared_ptr<bool> alive = alive_;
    buttons_held_ = 0;  // the loop takes the mouse from us without a release of its own
    if (drop_ != nullptr) drop_->refuse_own_drag(true);
    run_file_drag(path);
    if (!*alive) return;  // the host closed the editor during the drag
    if (drop_ != nullptr) drop_->refuse_own_drag(false);
    if (core_.editor() == nullptr) return;
    POINT point{};
    GetCursorPos(&point);
    ScreenToClient(window_, &point);
    push_pointer(MAKELPARAM(point.x, point.y));
    push(InputEvent::button_up(0));
  }

  const wchar_t* class_name_ = nullptr;
  HWND window_ = nullptr;
  bool window_alive_ = true;
  HDC device_ = nullptr;
  HGLRC context_ = nullptr;
  // The thread's context while ours is current.
  HDC previous_device_ = nullptr;
  HGLRC previous_context_ = nullptr;
  bool timer_running_ = false;
  bool tracking_leave_ = false;
  unsigned int buttons_held_ = 0;
  // Cleared by the destructor: a drag's loop learns whether the shell outlived it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool host_scaled_ = false;
  TypedTextDecoder typed_text_;
  ShellCore core_{*this};
  std::unique_ptr<Win32DropTarget> drop_;
};

}  // namespace

std::unique_ptr<WindowShell> create_window_shell() { return std::make_unique<Win32WglShell>(); }

}  // namespace sorto::window
