// The window shell on X11: a child window of the host's window on a display connection of our
// own, painted with GLX. The host's main thread drives it through pump().

// Our headers come first: the X11 headers define macros (Status, None, Bool) that would rename
// names in ours.
// clang-format off
#include "sorto/editor/editor.hpp"
#include "extension_list.hpp"
#include "gl_api.hpp"
#include "shell_core.hpp"
#include "sorto/window/window_shell.hpp"
#include "x11_drag_source.hpp"
#include "x11_drop_target.hpp"
#include "x11_error_scope.hpp"
#include "x11_input.hpp"
// clang-format on

#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sorto::window {
namespace {

using editor::InputEvent;
using editor::InputKind;

// StructureNotifyMask brings the ConfigureNotify, MapNotify, UnmapNotify and DestroyNotify events
// through which handle() tracks the window's size, visibility and end; the other masks feed the
// editor's pointer, keyboard and focus input.
constexpr long EVENT_MASK = ExposureMask | StructureNotifyMask | PointerMotionMask | ButtonPressMask |
                            ButtonReleaseMask | KeyPressMask | KeyReleaseMask | EnterWindowMask |
                            LeaveWindowMask | FocusChangeMask;

// The scale the desktop asks for through Xft.dpi.
std::optional<float> xft_scale(Display* display) {
  // Without a resource string, or without a parsable database, there is no desktop scale.
  const char* resources = XResourceManagerString(display);
  if (resources == nullptr) return std::nullopt;
  XrmInitialize();
  XrmDatabase database = XrmGetStringDatabase(resources);
  if (database == nullptr) return std::nullopt;
  std::optional<float> scale;
  char* type = nullptr;
  XrmValue value{};
  // Xrm needs both the resource name and its class; strtod reads the leading number, and an empty
  // or non-numeric value gives 0, which yields no scale.
  if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) == True && value.addr != nullptr) {
    const double dpi = std::strtod(value.addr, nullptr);
    if (dpi > 0) scale = scale_of_dpi(dpi);
  }
  // value.addr points into the database, so the number is parsed before it is destroyed.
  XrmDestroyDatabase(database);
  return scale;
}

// Owns the connection and the GLX visual for its whole life, and the child window, GL context,
// input method and drag helpers between open() and close_window(). ShellCore renders through the
// GlSurface side, and pump() is the only place X events reach the editor.
class X11GlxShell final : public WindowShell, private GlSurface {
 public:
  X11GlxShell(Display* display, GLXFBConfig config, XVisualInfo* visual)
      : display_(display), config_(config), visual_(visual) {
    // An I/O error on the connection calls lost_connection instead of ending the process; from
    // then on lost_ keeps every method away from the dead connection.
    XSetIOErrorExitHandler(display_, lost_connection, this);
  }

  ~X11GlxShell() override {
    {
      // With the connection lost, nothing on the server can be freed, so close_window is skipped;
      // the visual is client memory and is freed either way.
      const X11ErrorScope errors(display_);
      if (!lost_) close_window();
      XFree(visual_);
    }
    // Closing flushes what is still queued; its errors are ours to swallow too.
    const X11ErrorScope errors(display_);
    XCloseDisplay(display_);
  }

  std::optional<float> system_scale() const override {
    if (lost_) return std::nullopt;
    const X11ErrorScope errors(display_);
    // The desktop scale is read anew on each call.
    return xft_scale(display_);
  }

  // Once the connection is lost there is no socket left to watch, hence -1.
  int event_fd() const override { return lost_ ? -1 : ConnectionNumber(display_); }

  bool open(NativeParent parent, editor::Editor& editor, std::uint32_t width, std::uint32_t height) override {
    // The size is set first because XCreateWindow takes it from core_.width() and core_.height().
    if (window_ != 0 || lost_ || parent == 0) return false;
    core_.set_size(width, height);
    X11ErrorScope errors(display_);
    const int screen = visual_->screen;
    // A window with a visual other than its parent's needs a colormap of that visual and an
    // explicit border pixel, or X refuses it with BadMatch.
    colormap_ = XCreateColormap(display_, RootWindow(display_, screen), visual_->visual, AllocNone);
    XSetWindowAttributes attributes{};
    attributes.colormap = colormap_;
    attributes.border_pixel = 0;
    attributes.background_pixmap = None;  // no server-side clearing between our frames
    attributes.event_mask = EVENT_MASK;
    window_ = XCreateWindow(display_, static_cast<Window>(parent), 0, 0, core_.width(), core_.height(), 0,
                            visual_->depth, InputOutput, visual_->visual,
                            CWColormap | CWBorderPixel | CWBackPixmap | CWEventMask, &attributes);
    context_ = glXCreateNewContext(display_, config_, GLX_RGBA_TYPE, nullptr, True);
    // Errors of the creation requests arrive asynchronously, so a sync is needed to see them;
    // close_window undoes whatever was made and runs inside this scope, as it requires.
    if (context_ == nullptr || !errors.synced_without_error()) {
      close_window();
      return false;
    }
    // A second sync catches errors from the requests that core_.start sent.
    if (!core_.start(editor) || !errors.synced_without_error()) {
      close_window();
      return false;
    }
    open_input_method();
    // The drag helpers are made only once the window exists and the renderer has started;
    // close_window resets them before anything else.
    drag_ = std::make_unique<X11DragSource>(display_, window_);
    drop_ = std::make_unique<X11DropTarget>(display_, window_, core_);
    // Held keys repeat as presses only, without the releases in between.
    XkbSetDetectableAutoRepeat(display_, True, nullptr);
    XFlush(display_);
    return true;
  }

  bool is_open() const override { return window_ != 0; }

  void resize(std::uint32_t width, std::uint32_t height) override {
    if (window_ == 0 || lost_) return;
    core_.set_size(width, height);
    const X11ErrorScope errors(display_);
    XResizeWindow(display_, window_, core_.width(), core_.height());
    XFlush(display_);
    core_.force_repaint();
  }

  void show() override {
    if (window_ == 0 || lost_) return;
    const X11ErrorScope errors(display_);
    XMapWindow(display_, window_);
    XFlush(display_);
    core_.force_repaint();
  }

  void hide() override {
    if (window_ == 0 || lost_) return;
    const X11ErrorScope errors(display_);
    XUnmapWindow(display_, window_);
    XFlush(display_);
    // hide clears mapped_ at once, while show waits for MapNotify to set it; pump renders only
    // while mapped_ is set.
    mapped_ = false;
  }

  void set_scale(float scale) override {
    core_.set_scale(scale);
    core_.force_repaint();
  }

  void pump(double now_seconds) override {
    if (lost_) return;
    const X11ErrorScope errors(display_);
    // Xlib may already have read events off the socket, so ask it, not the descriptor.
    while (XPending(display_) > 0 && !lost_) {
      XEvent event;
      XNextEvent(display_, &event);
      // With None, the input method judges the event by its own window.
      if (XFilterEvent(&event, None) == True) continue;  // the input method consumed it
      handle(event);
    }
    // The drag source gets its tick even when no frame is due.
    if (drag_ != nullptr) drag_->tick();
    if (lost_ || window_ == 0 || !mapped_ || core_.editor() == nullptr) return;
    // The frame runs only on a live connection, with the window mapped and an editor attached.
    if (!core_.run_due_frame(now_seconds, window_alive_)) return;
    // A press that became a drag out of the window, with its file written.
    if (const std::optional<std::string> file = core_.take_drag_file(); file && drag_ != nullptr) {
      drag_->start(*file, input_time_);
    }
    XFlush(display_);
  }

 private:
  // Static because Xlib calls it with the plain pointer given in the constructor.
  static void lost_connection(Display*, void* shell) { static_cast<X11GlxShell*>(shell)->lost_ = true; }

  bool make_current() override {
    // The thread's current context is saved so restore_previous can hand it back once the core's
    // GL work is done.
    previous_ = {glXGetCurrentDisplay(), glXGetCurrentDrawable(), glXGetCurrentReadDrawable(),
                 glXGetCurrentContext()};
    // With the window gone no context of ours can be current: the work then runs with none
    // current (the renderer frees its memory; its GL objects go with the context).
    if (!window_alive_) return glXMakeCurrent(display_, None, nullptr) == True;
    return glXMakeCurrent(display_, window_, context_) == True;
  }

  void restore_previous() override {
    // The saved context is restored only when both its display and its context are known;
    // otherwise ours is simply released.
    if (previous_.context != nullptr && previous_.display != nullptr) {
      glXMakeContextCurrent(previous_.display, previous_.draw, previous_.read, previous_.context);
    } else {
      glXMakeCurrent(display_, None, nullptr);
    }
  }

  void swap_buffers() override { glXSwapBuffers(display_, window_); }

  // The EXT extension sets the interval on our drawable directly; the MESA one is tried only when
  // EXT is missing or its function cannot be found.
  void set_swap_interval(int interval) override {
    const char* extensions = glXQueryExtensionsString(display_, visual_->screen);
    if (has_extension(extensions, "GLX_EXT_swap_control")) {
      using SwapInterval = void (*)(Display*, GLXDrawable, int);
      const auto swap_interval = reinterpret_cast<SwapInterval>(
          glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT")));
      if (swap_interval != nullptr) {
        swap_interval(display_, window_, interval);
        return;
      }
    }
    if (has_extension(extensions, "GLX_MESA_swap_control")) {
      using SwapInterval = int (*)(unsigned int);
      const auto swap_interval = reinterpret_cast<SwapInterval>(
          glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA")));
      if (swap_interval != nullptr) swap_interval(static_cast<unsigned int>(interval));
    }
  }

  void open_input_method() {
    // The input style asks for neither preedit nor status areas: the input method composes by
    // itself and hands over finished text. When it cannot be opened, lookup_text falls back to
    // Latin-1.
    input_method_ = XOpenIM(display_, nullptr, nullptr, nullptr);
    if (input_method_ == nullptr) return;
    input_context_ = XCreateIC(input_method_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing,
                               XNClientWindow, window_, XNFocusWindow, window_, nullptr);
    if (input_context_ == nullptr) {
      XCloseIM(input_method_);
      input_method_ = nullptr;
    }
  }

  // Called inside an error scope.
  void close_window() {
    // The drag helpers go first because they use window_, and the renderer stops while the context
    // it needs still exists.
    drag_.reset();
    drop_.reset();
    core_.stop_renderer();
    if (input_context_ != nullptr) XDestroyIC(input_context_);
    if (input_method_ != nullptr) XCloseIM(input_method_);
    input_context_ = nullptr;
    input_method_ = nullptr;
    if (context_ != nullptr) glXDestroyContext(display_, context_);
    context_ = nullptr;
    // After DestroyNotify the window is already gone, and destroying it again would fail with
    // BadWindow.
    if (window_ != 0 && window_alive_) XDestroyWindow(display_, window_);
    window_ = 0;
    if (colormap_ != 0) XFreeColormap(display_, colormap_);
    colormap_ = 0;
    core_.detach_editor();
    // The sync makes the errors of these requests arrive inside the caller's scope.
    XSync(display_, False);
  }

  void push(const InputEvent& event) { core_.push(event); }
  void push_pointer(int x, int y) { core_.push_pointer(static_cast<float>(x), static_cast<float>(y)); }

  void handle(XEvent& event) {
    // MappingNotify is not tied to our window, so it is handled before any window or editor check.
    if (event.type == MappingNotify) {
      XRefreshKeyboardMapping(&event.xmapping);  // keep XLookupKeysym on the current layout
      return;
    }
    // Without an attached editor, input has nowhere to go.
    if (core_.editor() == nullptr) return;
    if (drag_ != nullptr) {
      const X11DragSource::Step step = drag_->handle(event);
      // A drag that took over the pointer ended without the editor seeing its release, so one is
      // pushed at the point where it ended.
      if (step.released) {
        // The editor saw the press and never its release: it gets one where the pointer is.
        push_pointer(step.released->x, step.released->y);
        push(InputEvent::button_up(0));
      }
      if (step.taken) return;
    }
    // A drag into the top-level we are the drop proxy of comes addressed to that window.
    if (drop_ != nullptr && drop_->handle(event)) return;
    // Events of other windows that neither drag helper took are ignored.
    if (event.xany.window != window_) return;
    remember_time(event);
    switch (event.type) {
      case Expose:
        // A count of 0 marks the last Expose of a series, so a series gives a single repaint.
        if (event.xexpose.count == 0) core_.force_repaint();
        break;
      case ConfigureNotify:
        if (static_cast<std::uint32_t>(event.xconfigure.width) != core_.width() ||
            static_cast<std::uint32_t>(event.xconfigure.height) != core_.height()) {
          // The size is clamped to at least 1 in each dimension, so a zero size never reaches the
          // core.
          core_.set_size(static_cast<std::uint32_t>(std::max(event.xconfigure.width, 1)),
                         static_cast<std::uint32_t>(std::max(event.xconfigure.height, 1)));
          core_.force_repaint();
        }
        break;
      case MapNotify:
        mapped_ = true;
        core_.force_repaint();
        break;
      case UnmapNotify:
        mapped_ = false;
        // The pointer grab of a held button ends with the window: its release goes elsewhere.
        for (int button = 0; button < 3; ++button) push(InputEvent::button_up(button));
        break;
      case DestroyNotify:
        // The host destroyed its window, and ours with it.
        window_alive_ = false;
        mapped_ = false;
        break;
      case MotionNotify:
        push_pointer(event.xmotion.x, event.xmotion.y);
        break;
      case EnterNotify:
        push_pointer(event.xcrossing.x, event.xcrossing.y);
        break;
      case LeaveNotify:
        // Crossings caused by grabs (NotifyGrab and NotifyUngrab) do not mean the pointer left.
        if (event.xcrossing.mode == NotifyNormal) push(InputEvent::of(InputKind::PointerLeave));
        break;
      case ButtonPress:
      case ButtonRelease:
        handle_button(event.xbutton);
        break;
      case KeyPress:
      case KeyRelease:
        handle_key(event.xkey);
        break;
      case FocusIn:
        if (input_context_ != nullptr) XSetICFocus(input_context_);
        break;
      case FocusOut:
        if (input_context_ != nullptr) XUnsetICFocus(input_context_);
        push(InputEvent::of(InputKind::FocusLost));
        break;
      default:
        break;
    }
  }

  // Only events that carry a server time update it.
  void remember_time(const XEvent& event) {
    if (event.type == MotionNotify) input_time_ = event.xmotion.time;
    if (event.type == ButtonPress || event.type == ButtonRelease) input_time_ = event.xbutton.time;
    if (event.type == KeyPress || event.type == KeyRelease) input_time_ = event.xkey.time;
  }

  void handle_button(const XButtonEvent& button) {
    const bool pressed = button.type == ButtonPress;
    push_pointer(button.x, button.y);
    // X sends a press and a release for each wheel notch, so only the press counts: button 4
    // pressed gives wheel(0, 1), and its release is dropped.
    if (const auto wheel = wheel_for_button(button.button)) {
      if (pressed) push(*wheel);  // each notch is a press and a release
      return;
    }
    const auto index = editor_button(button.button);
    if (!index) return;
    if (pressed) {
      // Hosts keep the keyboard on their own windows; a click brings it to the editor.
      XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
      // Passing NoSymbol keeps the button's state exactly as given, so the editor sees, for
      // example, a Shift-click with shift already held.
      push(modifiers_after(button.state, NoSymbol, true));
      push(InputEvent::button_down(*index));
    } else {
      push(InputEvent::button_up(*index));
    }
  }

  void handle_key(XKeyEvent& key) {
    const bool pressed = key.type == KeyPress;
    // Index 0 is the unshifted symbol, so Ctrl+Shift+Z still maps to Key::Z.
    const KeySym keysym = XLookupKeysym(&key, 0);
    push(modifiers_after(key.state, keysym, pressed));
    if (const auto mapped = key_for_keysym(keysym)) {
      push(pressed ? InputEvent::key_down(*mapped) : InputEvent::key_up(*mapped));
    }
    if (!pressed) return;
    // Text comes only from presses; typed_text drops it while Control or Alt is held.
    const std::string text = typed_text(lookup_text(key), key.state);
    if (!text.empty()) push(InputEvent::typed(text));
  }

  // The key's text through the input method (dead keys, compose, any layout), else Latin-1.
  std::string lookup_text(XKeyEvent& key) {
    char buffer[64];
    KeySym keysym = 0;
    if (input_context_ != nullptr) {
      Status status = 0;
      int length = Xutf8LookupString(input_context_, &key, buffer, sizeof buffer, &keysym, &status);
      // On overflow the returned length is the size needed, for example 80 bytes from a compose
      // sequence; the second call fills a string of exactly that size.
      if (status == XBufferOverflow) {
        std::string large(static_cast<std::size_t>(length), '\0');
        length = Xutf8LookupString(input_context_, &key, large.data(), length, &keysym, &status);
        return status == XLookupChars || status == XLookupBoth
                   ? large.substr(0, static_cast<std::size_t>(length))
                   : std::string();
      }
      if (status == XLookupChars || status == XLookupBoth)
        return std::string(buffer, static_cast<std::size_t>(length));
      return {};
    }
    // Without an input method, XLookupString returns Latin-1 bytes, converted here to UTF-8.
    const int length = XLookupString(&key, buffer, sizeof buffer, &keysym, nullptr);
    return latin1_to_utf8(buffer, length);
  }

  Display* display_;
  GLXFBConfig config_;
  XVisualInfo* visual_;
  bool lost_ = false;

  Window window_ = 0;
  // Becomes false once DestroyNotify reports that the host took our window down with its own.
  bool window_alive_ = true;
  bool mapped_ = false;
  Colormap colormap_ = 0;
  GLXContext context_ = nullptr;
  XIM input_method_ = nullptr;
  XIC input_context_ = nullptr;
  struct CurrentContext {
    Display* display = nullptr;
    GLXDrawable draw = None;
    GLXDrawable read = None;
    GLXContext context = nullptr;
  };
  CurrentContext previous_;  // the thread's context while ours is current

  ShellCore core_{*this};
  std::unique_ptr<X11DragSource> drag_;
  std::unique_ptr<X11DropTarget> drop_;
  // Stays CurrentTime until the first input event arrives.
  Time input_time_ = CurrentTime;  // of the last input event: grabs and selections need one
};

// A double-buffered true-colour configuration that can draw into windows.
std::optional<GLXFBConfig> choose_config(Display* display, int screen) {
  // The list is attribute and value pairs, ended by None.
  const int attributes[] = {GLX_X_RENDERABLE,
                            True,
                            GLX_DRAWABLE_TYPE,
                            GLX_WINDOW_BIT,
                            GLX_RENDER_TYPE,
                            GLX_RGBA_BIT,
                            GLX_X_VISUAL_TYPE,
                            GLX_TRUE_COLOR,
                            GLX_RED_SIZE,
                            8,
                            GLX_GREEN_SIZE,
                            8,
                            GLX_BLUE_SIZE,
                            8,
                            GLX_DOUBLEBUFFER,
                            True,
                            None};
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(display, screen, attributes, &count);
  if (configs == nullptr) return std::nullopt;
  std::optional<GLXFBConfig> chosen;
  // glXChooseFBConfig sorts its matches best first, so the first one is taken.
  if (count > 0) chosen = configs[0];
  XFree(configs);
  return chosen;
}

}  // namespace

std::unique_ptr<WindowShell> create_window_shell() {
  // The shell uses a connection of its own, opened on the display that DISPLAY names, separate
  // from the host's.
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return nullptr;
  std::unique_ptr<WindowShell> shell;
  {
    const X11ErrorScope errors(display);
    int error_base = 0;
    int event_base = 0;
    int major = 0;
    int minor = 0;
    const int screen = DefaultScreen(display);
    if (glXQueryExtension(display, &error_base, &event_base) == True &&
        glXQueryVersion(display, &major, &minor) == True && (major > 1 || minor >= 3)) {
      if (const auto config = choose_config(display, screen)) {
        if (XVisualInfo* visual = glXGetVisualFromFBConfig(display, *config)) {
          // The shell takes over the display and the visual; its destructor frees the visual and
          // closes the connection.
          shell = std::make_unique<X11GlxShell>(display, *config, visual);
        }
      }
    }
  }
  // When no shell could be made, the connection is closed here, with its errors swallowed.
  if (shell == nullptr) {
    const X11ErrorScope errors(display);
    XCloseDisplay(display);
  }
  return shell;
}

}  // namespace sorto::window
