#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

struct xcb_connection_t;

namespace sorto::window {

// Owns one selection from a window of its own on a connection of its own, answered by a thread
// of its own. A drop target in the host's process may block the host's main thread, where the
// editor runs, until the selection's data arrives; this thread answers it all the same. The
// connection is XCB's: no Xlib state, whose error handler is process-wide, is touched off the
// main thread. Messages sent to the owner's window are passed on to another window, where the
// main thread reads them. Ids are the server's 32-bit atoms and windows.
class X11SelectionOwner {
 public:
  // One type the selection converts to, and its bytes (8-bit text, of that type).
  struct Offer {
    std::uint32_t type = 0;
    std::string bytes;
  };
  struct Request {
    std::string display_name;
    std::uint32_t root = 0;
    std::uint32_t selection = 0;
    std::uint32_t time = 0;       // of the event that began it
    std::uint32_t relay_to = 0;   // where client messages to the owner's window go
    std::uint32_t targets = 0;    // the TARGETS atom
    std::uint32_t type_list = 0;  // a property on the owner's window naming the offers' types
    std::vector<Offer> offers;
  };

  // Null when the server cannot be reached or the selection was not ours at `time`.
  static std::unique_ptr<X11SelectionOwner> start(Request request);
  // Stops the thread promptly and waits for it; the selection ends with the window.
  ~X11SelectionOwner();
  X11SelectionOwner(const X11SelectionOwner&) = delete;
  X11SelectionOwner& operator=(const X11SelectionOwner&) = delete;

  std::uint32_t window() const { return window_; }

 private:
  X11SelectionOwner(xcb_connection_t* connection, std::uint32_t window, int stop_fd, Request request);
  void serve();
  void answer(const void* event);
  void relay(const void* event);

  xcb_connection_t* connection_;
  std::uint32_t window_;
  int stop_fd_;
  Request request_;
  std::thread thread_;
};

}  // namespace sorto::window
