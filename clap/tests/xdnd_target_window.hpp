#pragma once

#include <chrono>
#include <optional>
#include <string>

// Xlib's types, without Xlib's macros in every test that includes this.
typedef struct _XDisplay Display;

namespace sorto::testing {

// A drop target in plain Xlib on a connection of its own: a top-level XdndAware window that
// accepts text/uri-list (or refuses everything), converts the selection at the drop, reads the
// file the URI names and compares its bytes with an expected file. Proxied, the window itself is
// not XdndAware but names a hidden XdndProxy window that is, as some toolkits do. Reading while
// dragging, it also converts the selection at every position and accepts only what it could read.
// Every conversion waits for the data on the calling thread, as toolkits do, up to SELECTION_WAIT.
// One XDND client message from `from` to `to`: `from` in its first field, the other four as given;
// delivered to `to`'s proxy when one is given; flushed.
void send_xdnd_message(Display* display, unsigned long to, unsigned long from, unsigned long type, long l1,
                       long l2, long l3, long l4, unsigned long proxy = 0);

class XdndTargetWindow {
 public:
  enum class Mode { Accept, Refuse, Proxy, ReadWhileDragging };
  static constexpr std::chrono::seconds SELECTION_WAIT{2};
  // What came of the drag: the dropped file matched, or not (or could not be read), or the
  // drag left without a drop.
  enum class Outcome { Matched = 0, Mismatched = 1, Left = 3 };

  // The window is on the screen when this returns.
  XdndTargetWindow(const std::string& expected_file, int left, int top, Mode mode);
  ~XdndTargetWindow();
  XdndTargetWindow(const XdndTargetWindow&) = delete;
  XdndTargetWindow& operator=(const XdndTargetWindow&) = delete;

  bool ok() const { return window_ != 0; }
  int fd() const;
  // Handles the events that came; waits only for the selection's data.
  void pump();
  std::optional<Outcome> outcome() const { return outcome_; }

 private:
  void send(unsigned long type, long l1, long l2, long l3, long l4);
  void enter(const void* event);
  std::optional<std::string> convert(unsigned long time);

  std::string expected_;
  Mode mode_;
  Display* display_ = nullptr;
  unsigned long window_ = 0;
  unsigned long source_ = 0;
  bool offered_uri_list_ = false;
  std::optional<Outcome> outcome_;
};

}  // namespace sorto::testing
