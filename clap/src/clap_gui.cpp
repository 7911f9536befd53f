// The gui, timer-support and posix-fd-support extensions: CLAP's window records and the host's
// timer and file descriptor around the instance's editor window.
#include "clap_gui.hpp"

#include <string_view>

#include "clap_plugin.hpp"
#include "entry_guard.hpp"

namespace sorto {
namespace {

// The platform's windows as the gui extension names them, and the host's window in a clap::Window.
#ifdef _WIN32
constexpr const char* WINDOW_API = clap::WINDOW_API_WIN32;
window::NativeParent native_parent(const clap::Window& window) {
  return reinterpret_cast<window::NativeParent>(window.win32);
}
#else
constexpr const char* WINDOW_API = clap::WINDOW_API_X11;
window::NativeParent native_parent(const clap::Window& window) { return window.x11; }
#endif

// Embedded windows of the platform's kind only.
bool is_api_supported(const char* api, bool is_floating) {
  // A null api, a floating request or any other api name is refused. The names are compared by
  // content through string_view, not by pointer.
  return api != nullptr && !is_floating && std::string_view(api) == WINDOW_API;
}

// Dereferences editor_window() without a check, so every caller relies on the instance having an
// editor window.
EditorWindow& window_of(ClapPlugin& self) { return *self.instance().editor_window(); }

bool gui_is_api_supported(const clap::Plugin* plugin, const char* api, bool is_floating) {
  return guarded(plugin, Entry::GuiIsApiSupported, false,
                 [&](ClapPlugin&) { return is_api_supported(api, is_floating); });
}

bool gui_get_preferred_api(const clap::Plugin* plugin, const char** api, bool* is_floating) {
  return guarded(plugin, Entry::GuiGetPreferredApi, false, [&](ClapPlugin&) {
    // Null out-pointers fail the query instead of being written through.
    if (api == nullptr || is_floating == nullptr) return false;
    *api = WINDOW_API;
    *is_floating = false;
    return true;
  });
}

bool gui_create(const clap::Plugin* plugin, const char* api, bool is_floating) {
  return guarded(plugin, Entry::GuiCreate, false, [&](ClapPlugin& self) {
    // A floating or foreign-api request fails before any window work, so nothing needs cleaning up
    // on this path.
    if (!is_api_supported(api, is_floating)) return false;
    // On a throw, gui_destroy releases any timer or fd already registered and tears down the
    // partly built window. The exception then goes on to the guard.
    try {
      return self.gui_create();
    } catch (...) {
      self.gui_destroy();  // whatever the failed create left half made
      throw;
    }
  });
}

void gui_destroy(const clap::Plugin* plugin) {
  guarded(plugin, Entry::GuiDestroy, [](ClapPlugin& self) { self.gui_destroy(); });
}

bool gui_set_scale(const clap::Plugin* plugin, double scale) {
  return guarded(plugin, Entry::GuiSetScale, false,
                 [scale](ClapPlugin& self) { return window_of(self).set_scale(scale); });
}

bool gui_get_size(const clap::Plugin* plugin, std::uint32_t* width, std::uint32_t* height) {
  return guarded(plugin, Entry::GuiGetSize, false, [&](ClapPlugin& self) {
    // Both pointers are checked before the window is touched, and the window writes its size
    // through the references.
    return width != nullptr && height != nullptr && window_of(self).get_size(*width, *height);
  });
}

bool gui_can_resize(const clap::Plugin* plugin) {
  // Always reports resizable; the sizes actually accepted come from adjust_size.
  return guarded(plugin, Entry::GuiCanResize, false, [](ClapPlugin&) { return true; });
}

bool gui_get_resize_hints(const clap::Plugin* plugin, clap::GuiResizeHints* hints) {
  return guarded(plugin, Entry::GuiGetResizeHints, false, [hints](ClapPlugin&) {
    // In CLAP's field order: resizable horizontally and vertically, with no preserved aspect
    // ratio, so both ratio values stay zero.
    if (hints == nullptr) return false;
    *hints = clap::GuiResizeHints{true, true, false, 0, 0};
    return true;
  });
}

bool gui_adjust_size(const clap::Plugin* plugin, std::uint32_t* width, std::uint32_t* height) {
  return guarded(plugin, Entry::GuiAdjustSize, false, [&](ClapPlugin& self) {
    // The host proposes a size, and the window rewrites it in place to one it accepts before the
    // host calls set_size.
    return width != nullptr && height != nullptr && window_of(self).adjust_size(*width, *height);
  });
}

bool gui_set_size(const clap::Plugin* plugin, std::uint32_t width, std::uint32_t height) {
  return guarded(plugin, Entry::GuiSetSize, false,
                 [&](ClapPlugin& self) { return window_of(self).set_size(width, height); });
}

bool gui_set_parent(const clap::Plugin* plugin, const clap::Window* window) {
  return guarded(plugin, Entry::GuiSetParent, false, [window](ClapPlugin& self) {
    // The window's api is checked again here, because the host passes a window record separately
    // from the api create accepted.
    if (window == nullptr || window->api == nullptr || std::string_view(window->api) != WINDOW_API)
      return false;
    // native_parent takes the win32 or x11 member, matching the WINDOW_API compiled in.
    return window_of(self).set_parent(native_parent(*window));
  });
}

// Embedded windows only: there is no floating window to be transient or to carry a title.
bool gui_set_transient(const clap::Plugin* plugin, const clap::Window*) {
  // Always false: only embedded windows are created, so no transient relationship is ever set up.
  return guarded(plugin, Entry::GuiSetTransient, false, [](ClapPlugin&) { return false; });
}

void gui_suggest_title(const clap::Plugin* plugin, const char*) {
  // The title is ignored, but the call still passes the guard, so a call while the editor is
  // closed gets reported.
  guarded(plugin, Entry::GuiSuggestTitle, [](ClapPlugin&) {});
}

bool gui_show(const clap::Plugin* plugin) {
  return guarded(plugin, Entry::GuiShow, false, [](ClapPlugin& self) { return window_of(self).show(); });
}

bool gui_hide(const clap::Plugin* plugin) {
  return guarded(plugin, Entry::GuiHide, false, [](ClapPlugin& self) { return window_of(self).hide(); });
}

void timer_on_timer(const clap::Plugin* plugin, clap::Id timer_id) {
  // ClapPlugin::on_timer ignores any id other than the one it registered.
  guarded(plugin, Entry::TimerOnTimer, [timer_id](ClapPlugin& self) { self.on_timer(timer_id); });
}

void fd_on_fd(const clap::Plugin* plugin, int fd, std::uint32_t) {
  // The event flags are ignored. ClapPlugin::on_fd acts only on the fd it registered.
  guarded(plugin, Entry::PosixFdOnFd, [fd](ClapPlugin& self) { self.on_fd(fd); });
}

// Positional initializers: the order must match clap::PluginGui's field order, or the host would
// call the wrong function.
constexpr clap::PluginGui GUI = {
    gui_is_api_supported, gui_get_preferred_api, gui_create,           gui_destroy,     gui_set_scale,
    gui_get_size,         gui_can_resize,        gui_get_resize_hints, gui_adjust_size, gui_set_size,
    gui_set_parent,       gui_set_transient,     gui_suggest_title,    gui_show,        gui_hide,
};
constexpr clap::PluginTimerSupport TIMER_SUPPORT = {timer_on_timer};
constexpr clap::PluginPosixFdSupport POSIX_FD_SUPPORT = {fd_on_fd};

}  // namespace

// Creates the window, then registers a host timer with the window's period. On platforms needing
// that timer, it also registers the window's event fd for reading.
bool ClapPlugin::gui_create() {
  EditorWindow& window = *instance_.editor_window();
  // Nothing would ever drive the window.
  if (EditorWindow::NEEDS_HOST_TIMER && host_.timer_support == nullptr) return false;
  // A failed create returns before anything is registered with the host.
  if (!window.create()) return false;
  if (host_.timer_support != nullptr) {
    clap::Id timer = clap::INVALID_ID;
    // If the host refuses, timer_ stays empty; the next lines decide whether that is fatal.
    if (host_.timer_support->register_timer(host_.host, EditorWindow::timer_period_ms(), &timer))
      timer_ = timer;
  }
  // Windows that run without the host's timer are done here, and no fd is registered for them.
  if (!EditorWindow::NEEDS_HOST_TIMER) return true;
  // A window that needs ticks but got no timer is torn down, so create fails with nothing left
  // registered or open.
  if (!timer_) {
    gui_destroy();
    return false;
  }
  const int fd = window.event_fd();
  // A negative fd means the window has none to watch. A refused registration leaves watched_fd_
  // empty, yet create still succeeds.
  if (host_.posix_fd_support != nullptr && fd >= 0 &&
      host_.posix_fd_support->register_fd(host_.host, fd, clap::POSIX_FD_READ)) {
    watched_fd_ = fd;
  }
  return true;
}

// Closing ends a resize the host's timer has not seen settle.
void ClapPlugin::gui_destroy() {
  // Drivers go first so on_timer and on_fd stop reaching the window before it is destroyed.
  release_window_drivers();
  instance_.editor_window()->destroy();
}

void ClapPlugin::on_timer(clap::Id timer_id) {
  // Ticks for any other id, or arriving after release has cleared timer_, are ignored.
  if (timer_ && *timer_ == timer_id) instance_.editor_window()->on_timer();
}

void ClapPlugin::on_fd(int fd) {
  // Only the registered fd is forwarded; after release, watched_fd_ is empty and every fd is
  // ignored.
  if (watched_fd_ && *watched_fd_ == fd) instance_.editor_window()->on_event_fd();
}

// The tables are static, so the pointers handed to the host stay valid for the program's lifetime.
const clap::PluginGui* gui_extension() { return &GUI; }
const clap::PluginTimerSupport* timer_support_extension() { return &TIMER_SUPPORT; }
const clap::PluginPosixFdSupport* posix_fd_support_extension() { return &POSIX_FD_SUPPORT; }

}  // namespace sorto
