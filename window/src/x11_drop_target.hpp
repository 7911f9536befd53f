#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <string>

#include "xdnd_protocol.hpp"

namespace sorto::window {

class ShellCore;

// Our window as the target of XDND drags from other X clients (version 5, or the source's when
// older): a drag offering text/uri-list is asked for its list at its first position; one naming
// a MIDI file is accepted where the editor has a zone that takes it, anything else is refused, so
// the source shows refusal. The editor hears of the drag and the drop through the shell core.
// Drag sources look for XdndAware on the top-level window under the pointer only, so when the
// host's top-level takes no drops itself, it names our window its proxy for as long as we live.
// The shell feeds it its window's events, inside its X11ErrorScope.
class X11DropTarget {
 public:
  X11DropTarget(Display* display, Window window, ShellCore& core);
  ~X11DropTarget();
  X11DropTarget(const X11DropTarget&) = delete;
  X11DropTarget& operator=(const X11DropTarget&) = delete;

  // True when the event belonged to a drag into the window.
  bool handle(const XEvent& event);

 private:
  struct Drag {
    Window source = 0;
    Window target = 0;  // the window the source believes it talks to: ours, or the proxied top-level
    int version = 0;
    bool offers_uri_list = false;
    bool asked = false;               // the list was asked for
    std::optional<std::string> file;  // the MIDI file the list named, once it arrived
    bool list_arrived = false;
    bool answer_pending = false;  // a position waits for the list
    bool accepted = false;        // the last answer
    bool over_editor = false;     // the editor was told of the drag
    int x = 0;                    // the last position, in our window
    int y = 0;
  };

  void proxy_for_top_level();
  void stop_proxying();
  bool addressed_to_us(Window window) const;
  void enter(const XClientMessageEvent& message);
  void position(const XClientMessageEvent& message);
  void list_arrived(const XSelectionEvent& selection);
  void answer_position();
  void leave();
  void drop(const XClientMessageEvent& message);
  bool offers(Window source, const XClientMessageEvent& enter) const;
  void send(Atom type, long l1, long l2, long l3, long l4);

  Display* display_;
  Window window_;
  ShellCore& core_;
  XdndAtoms atoms_;
  Atom property_;          // where the source puts the list it is asked for
  Window proxied_ = None;  // the host's top-level whose drags we take, when we set it up so
  std::optional<Drag> drag_;
};

}  // namespace sorto::window
