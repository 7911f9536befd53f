/*
 * Drives a host's top-level window on its own Xlib connection for real-window tests. Input is
 * faked through XTest in root coordinates, and capture reads the first child's pixels with
 * XGetImage. Nearly every call ends with XSync, so the server has handled the request before the
 * test goes on. Without a display the constructor leaves window_ at 0, which ok() reports.
 */
#include "x11_test_window.hpp"

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace sorto::testing {
namespace {

// Scales one colour field of a pixel to 0..255: the loop finds the mask's lowest set bit, and the
// field is moved down and divided by its largest value. For a mask of 0xF800, shift is 11 and
// maximum 31, so a field of 16 gives 16 * 255 / 31 = 131. A zero mask returns early, since the
// loop would never find a set bit.
std::uint8_t channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  const unsigned long value = (pixel & mask) >> shift;
  const unsigned long maximum = mask >> shift;
  return static_cast<std::uint8_t>(value * 255 / maximum);
}

// Returns a key code that produces `keysym`, or 0. When none does, it rebinds the highest key code
// whose every column is NoSymbol.
KeyCode keycode_for(Display* display, KeySym keysym) {
  KeyCode code = XKeysymToKeycode(display, keysym);
  if (code != 0) return code;
  // Give the keysym to a key code that has none, as a layout with that key would.
  int low = 0;
  int high = 0;
  XDisplayKeycodes(display, &low, &high);
  int per_code = 0;
  // The map holds per_code symbols for each code from low to high, so code c starts at (c - low) *
  // per_code. With low 8 and per_code 7, code 10 starts at index 14.
  KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(low), high - low + 1, &per_code);
  for (int c = high; c >= low && code == 0; --c) {
    bool empty = true;
    for (int i = 0; i < per_code; ++i) empty = empty && map[(c - low) * per_code + i] == NoSymbol;
    if (empty) code = static_cast<KeyCode>(c);
  }
  XFree(map);
  if (code == 0) return 0;
  // The symbol fills both the unshifted and the shifted column of that one code, so Shift does not
  // change it. XSync has the server apply the mapping before the caller fakes the key.
  KeySym symbols[2] = {keysym, keysym};
  XChangeKeyboardMapping(display, code, 2, symbols, 1);
  XSync(display, False);
  return code;
}

}  // namespace

// The connection is opened once, kept in a static and never closed. Querying its frame buffer
// configurations sets GLX up on it.
void keep_gl_driver_loaded() {
  static Display* const display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  int count = 0;
  if (GLXFBConfig* configs = glXGetFBConfigs(display, DefaultScreen(display), &count)) XFree(configs);
}

HostWindow::HostWindow(int width, int height, int left) {
  display_ = XOpenDisplay(nullptr);
  if (display_ == nullptr) return;
  // Xlib's default error handler stays: it ends the process, so an X error that escapes the
  // plug-in's own handling fails the tests.
  const int screen = DefaultScreen(display_);
  window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), left, 0, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), 0, BlackPixel(display_, screen),
                                BlackPixel(display_, screen));
  XSelectInput(display_, window_, StructureNotifyMask);
  XMapRaised(display_, window_);
  XSync(display_, False);
}

// Destroying the top-level window also destroys every window inside it; window_ becomes 0, so the
// destructor skips it.
void HostWindow::destroy() {
  if (window_ != 0) XDestroyWindow(display_, window_);
  window_ = 0;
  XSync(display_, False);
}

HostWindow::~HostWindow() {
  if (display_ == nullptr) return;
  if (gl_context_ != nullptr) {
    // The host's context is released before it is destroyed, in case it is still current.
    glXMakeCurrent(display_, None, nullptr);
    glXDestroyContext(display_, static_cast<GLXContext>(gl_context_));
  }
  if (window_ != 0) XDestroyWindow(display_, window_);
  XCloseDisplay(display_);
}

void HostWindow::resize(int width, int height) {
  XResizeWindow(display_, window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSync(display_, False);
}

// Reads and drops each queued event, so this connection's queue does not grow; it returns when
// none is pending.
void HostWindow::pump() {
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
  }
}

std::vector<unsigned long> HostWindow::children() const {
  Window root = 0;
  Window parent = 0;
  Window* list = nullptr;
  unsigned int count = 0;
  std::vector<unsigned long> result;
  // XQueryTree lists children bottom to top in stacking order, and a failed query gives an empty
  // list.
  if (XQueryTree(display_, window_, &root, &parent, &list, &count) != 0) {
    result.assign(list, list + count);
    if (list != nullptr) XFree(list);
  }
  return result;
}

// Reads the first listed child at its full size and turns each pixel into red, green and blue
// bytes, row by row from the top, whatever the visual's masks.
Image HostWindow::capture() const {
  const std::vector<unsigned long> inside = children();
  Image image;
  if (inside.empty()) return image;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display_, inside.front(), &attributes) == 0) return image;
  XImage* pixels = XGetImage(display_, inside.front(), 0, 0, static_cast<unsigned>(attributes.width),
                             static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (pixels == nullptr) return image;
  image.width = attributes.width;
  image.height = attributes.height;
  image.rgb.reserve(static_cast<std::size_t>(image.width) * image.height * 3);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const unsigned long pixel = XGetPixel(pixels, x, y);
      image.rgb.push_back(channel(pixel, pixels->red_mask));
      image.rgb.push_back(channel(pixel, pixels->green_mask));
      image.rgb.push_back(channel(pixel, pixels->blue_mask));
    }
  }
  XDestroyImage(pixels);
  return image;
}

void HostWindow::move_pointer(int x, int y) {
  int root_x = 0;
  int root_y = 0;
  Window child = 0;
  // XTestFakeMotionEvent on screen -1 takes root coordinates, so the window-relative point is
  // translated first.
  XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), x, y, &root_x, &root_y, &child);
  XTestFakeMotionEvent(display_, -1, root_x, root_y, CurrentTime);
  XSync(display_, False);
}

void HostWindow::click(int x, int y, unsigned int button) {
  move_pointer(x, y);
  XTestFakeButtonEvent(display_, button, True, CurrentTime);
  XSync(display_, False);
  XTestFakeButtonEvent(display_, button, False, CurrentTime);
  XSync(display_, False);
}

void HostWindow::press(unsigned int button) {
  XTestFakeButtonEvent(display_, button, True, CurrentTime);
  XSync(display_, False);
}

void HostWindow::release(unsigned int button) {
  XTestFakeButtonEvent(display_, button, False, CurrentTime);
  XSync(display_, False);
}

void HostWindow::take_focus() {
  XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
  XSync(display_, False);
}

void HostWindow::let_focus_follow_pointer() {
  XSetInputFocus(display_, PointerRoot, RevertToPointerRoot, CurrentTime);
  XSync(display_, False);
}

bool HostWindow::pointer_is_free() {
  // Another client's active grab makes this fail with AlreadyGrabbed. A successful grab is
  // released at once, so the test holds nothing afterwards.
  const int grabbed = XGrabPointer(display_, DefaultRootWindow(display_), False, ButtonPressMask,
                                   GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
  if (grabbed == GrabSuccess) XUngrabPointer(display_, CurrentTime);
  XSync(display_, False);
  return grabbed == GrabSuccess;
}

void HostWindow::tap_key(const std::string& keysym_name, bool with_control) {
  const KeySym keysym = XStringToKeysym(keysym_name.c_str());
  const KeyCode code = keycode_for(display_, keysym);
  const KeyCode control = XKeysymToKeycode(display_, XK_Control_L);
  // An unknown name or a keyboard with no free code leaves code 0, and then nothing is sent.
  if (code == 0) return;
  if (with_control) XTestFakeKeyEvent(display_, control, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  if (with_control) XTestFakeKeyEvent(display_, control, False, CurrentTime);
  XSync(display_, False);
}

// Sets the text as the root window's RESOURCE_MANAGER property, replacing what was there; an empty
// text deletes the property instead.
void HostWindow::set_screen_resources(const std::string& resources) {
  const Window root = DefaultRootWindow(display_);
  if (resources.empty()) {
    XDeleteProperty(display_, root, XA_RESOURCE_MANAGER);
  } else {
    XChangeProperty(display_, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()),
                    static_cast<int>(resources.size()));
  }
  XSync(display_, False);
}

// Creates a direct context for a double-buffered RGBA visual and makes it current on the host
// window. The visual info is needed only for creating the context.
bool HostWindow::make_host_gl_current() {
  int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, None};
  XVisualInfo* visual = glXChooseVisual(display_, DefaultScreen(display_), attributes);
  if (visual == nullptr) return false;
  gl_context_ = glXCreateContext(display_, visual, nullptr, True);
  XFree(visual);
  return gl_context_ != nullptr &&
         glXMakeCurrent(display_, window_, static_cast<GLXContext>(gl_context_)) == True;
}

bool HostWindow::host_gl_is_current() const {
  // Context, drawable and display must all still be the host's, so a plug-in that switched any of
  // them without restoring it shows here.
  return gl_context_ != nullptr && glXGetCurrentContext() == static_cast<GLXContext>(gl_context_) &&
         glXGetCurrentDrawable() == window_ && glXGetCurrentDisplay() == display_;
}

}  // namespace sorto::testing
