// Dropping a MIDI file from another X client onto the editor's real X11 window: a small XDND
// source of the test's own offers a file URI; the editor refuses what is no MIDI file and what
// lands beside its zones, outlines the zone under the pointer and imports the dropped file.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "editor_window_driver.hpp"
#include "ready_program.hpp"
#include "sorto/testing/support.hpp"
#include "xdnd_target_window.hpp"

// Xlib last: its macros (None, Status, Bool) would rename names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "xdnd_protocol.hpp"

namespace sorto {
namespace {

using testing::ACCENT;
using testing::Box;
using testing::CARD;
using testing::find_color;
using testing::HostWindow;
using testing::PluginUnderTest;
using testing::run_main_loop;

constexpr int SETTLE_MS = 600;
constexpr int STEP_MS = 250;
constexpr unsigned long XDND_VERSION = 5;
// The welcome screen's middle, and the header above it, at scale 1 in a window of 1100 × 850.
constexpr int WELCOME_X = 640;
constexpr int WELCOME_Y = 420;
constexpr int HEADER_X = 640;
constexpr int HEADER_Y = 20;
// The GTK drag source's window, right of the host's, and the pointer's steps from it to the editor.
constexpr int GTK_SOURCE_LEFT = 1200;
constexpr int GTK_SOURCE_TOP = 100;
constexpr int GTK_SOURCE_MIDDLE = 50;
constexpr int DRAG_STEPS = 8;

// The source side of XDND on a connection of its own: offers one uri list, sends what a
// dragging program sends, answers the target's request for the data and notes its answers.
// The pixels that differ between two captures of the same window.
int changed_pixels(const testing::Image& a, const testing::Image& b) {
  int count = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) count += a.at(x, y) == b.at(x, y) ? 0 : 1;
  return count;
}

// A window's 32-bit property on a connection of its own; none when the window has none.
std::optional<unsigned long> property_of(unsigned long window, const char* name) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return std::nullopt;
  const std::optional<Window> value =
      window::window_property(display, static_cast<Window>(window), XInternAtom(display, name, False));
  XCloseDisplay(display);
  return value;
}

void set_aware(unsigned long window, unsigned long version) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  XChangeProperty(display, static_cast<Window>(window), XInternAtom(display, "XdndAware", False), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&version), 1);
  XCloseDisplay(display);
}

class XdndSource {
 public:
  explicit XdndSource(std::string uri_list) : uri_list_(std::move(uri_list)) {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display_, atom("XdndSelection"), window_, CurrentTime);
    XSync(display_, False);
  }
  ~XdndSource() {
    if (display_ == nullptr) return;
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  XdndSource(const XdndSource&) = delete;
  XdndSource& operator=(const XdndSource&) = delete;

  // Enters `target` the first time, then a position at x, y of the screen; through `proxy` when
  // given, as the protocol has it: delivered to the proxy, addressed to the target.
  void move_to(Window target, int x, int y, Window proxy = 0) {
    if (target_ != target) {
      target_ = target;
      proxy_ = proxy;
      send(atom("XdndEnter"), static_cast<long>(XDND_VERSION << 24), static_cast<long>(atom("text/uri-list")),
           0, 0);
    }
    status_.reset();
    send(atom("XdndPosition"), 0, (static_cast<long>(x) << 16) | y, CurrentTime,
         static_cast<long>(atom("XdndActionCopy")));
  }
  void drop() {
    send(atom("XdndDrop"), 0, CurrentTime, 0, 0);
    target_ = 0;
  }
  void leave() {
    send(atom("XdndLeave"), 0, 0, 0, 0);
    target_ = 0;
  }

  // Handles what came in: the target's request for the data, its status and its finish.
  void pump() {
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == SelectionRequest) answer(event.xselectionrequest);
      if (event.type != ClientMessage) continue;
      const bool accepts = (event.xclient.data.l[1] & 1) != 0;
      answered_for_ = static_cast<Window>(event.xclient.data.l[0]);
      if (event.xclient.message_type == atom("XdndStatus")) status_ = accepts;
      if (event.xclient.message_type == atom("XdndFinished")) finished_ = accepts;
    }
  }

  bool ok() const { return display_ != nullptr; }
  // The target's last answer to a position, and to the drop.
  std::optional<bool> status() const { return status_; }
  std::optional<bool> finished() const { return finished_; }
  // The window the target's last answer came for.
  Window answered_for() const { return answered_for_; }

 private:
  Atom atom(const char* name) { return XInternAtom(display_, name, False); }

  void send(Atom type, long l1, long l2, long l3, long l4) {
    testing::send_xdnd_message(display_, target_, window_, type, l1, l2, l3, l4, proxy_);
  }

  void answer(const XSelectionRequestEvent& request) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;
    if (request.target == atom("text/uri-list")) {
      XChangeProperty(display_, request.requestor, request.property, request.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(uri_list_.data()),
                      static_cast<int>(uri_list_.size()));
      reply.xselection.property = request.property;
    }
    XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
    XFlush(display_);
  }

  std::string uri_list_;
  Display* display_ = nullptr;
  Window window_ = 0;
  Window target_ = 0;
  Window proxy_ = 0;
  Window answered_for_ = 0;
  std::optional<bool> status_;
  std::optional<bool> finished_;
};

class DropOntoTheWindow : public sorto::testing::TempDirTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(window_.ok());
    window_.move_pointer(10, 500);
    ASSERT_TRUE(sorto_.open_editor(window_));
    run(SETTLE_MS);
    ASSERT_EQ(window_.children().size(), 1u);
  }
  void TearDown() override { sorto_.close_editor(); }

  void run(int milliseconds = STEP_MS) { run_main_loop({&sorto_}, {&window_}, milliseconds, host_work_); }
  Window editor() const { return static_cast<Window>(window_.children().front()); }

  std::function<void()> host_work_;
  HostWindow window_{1100, 850};
  PluginUnderTest sorto_{*testing::sorto_entry(SORTO_CLAP_PATH)};
};

TEST_F(DropOntoTheWindow, AMidiFileDroppedOnTheWelcomeScreenBecomesTheMotifInTheBin) {
  const std::string text = make_file("notes.txt", "not music");
  XdndSource other("file://" + text + "\r\n");
  ASSERT_TRUE(other.ok());
  host_work_ = [&other] { other.pump(); };
  other.move_to(editor(), WELCOME_X, WELCOME_Y);
  run();
  EXPECT_EQ(other.status(), false) << "a file that is no MIDI file is taken";
  other.leave();
  run();

  const std::string midi = make_file("My take.mid", sorto::testing::midi_with_tracks(1));
  XdndSource source("# a comment line\r\n" + std::string("file://") + path("My%20take.mid") + "\r\n");
  ASSERT_TRUE(source.ok());
  host_work_ = [&source] { source.pump(); };
  source.move_to(editor(), HEADER_X, HEADER_Y);
  run();
  EXPECT_EQ(source.status(), false) << "the header takes no file";
  const testing::Image idle = window_.capture();
  source.move_to(editor(), WELCOME_X, WELCOME_Y);
  run();
  EXPECT_EQ(source.status(), true);
  // The tint covers the whole central area.
  EXPECT_GT(changed_pixels(window_.capture(), idle), 100000) << "the welcome screen is not highlighted";
  source.drop();
  run(SETTLE_MS);
  EXPECT_EQ(source.finished(), true);

  // A motif card heads the bin, selected.
  const testing::Image imported = window_.capture();
  EXPECT_GT(find_color(imported, CARD, Box{8, 118, 206, 180}).count, 2000);
  EXPECT_GT(find_color(imported, ACCENT, Box{6, 116, 208, 182}).count, 100);
}

// A source that finds the editor as the proxy of the host's top-level addresses the top-level, and
// hears back for it.
TEST_F(DropOntoTheWindow, ASourceThatFollowsTheProxyIsAnsweredForTheHostsTopLevel) {
  const std::string midi = make_file("Bass.mid", sorto::testing::midi_with_tracks(1));
  XdndSource source("file://" + midi + "\r\n");
  ASSERT_TRUE(source.ok());
  host_work_ = [&source] { source.pump(); };
  source.move_to(window_.id(), WELCOME_X, WELCOME_Y, editor());
  run();
  EXPECT_EQ(source.status(), true);
  EXPECT_EQ(source.answered_for(), window_.id());
  source.drop();
  run(SETTLE_MS);
  EXPECT_EQ(source.finished(), true);
  EXPECT_EQ(source.answered_for(), window_.id());
}

// A GTK drag looks for XdndAware on the host's top-level only, and reaches the editor through it.
TEST_F(DropOntoTheWindow, AGtkDragReachesTheEditorThroughTheHostsTopLevel) {
  make_file("Groove.mid", sorto::testing::midi_with_tracks(1));
  testing::ReadyProgram source(std::string("/usr/bin/python3 \"") + SORTO_GTK_DRAG_SOURCE_PATH + "\" \"" +
                               path("Groove.mid") + "\" " + std::to_string(GTK_SOURCE_LEFT) + " " +
                               std::to_string(GTK_SOURCE_TOP));
  ASSERT_TRUE(source.ready()) << "the GTK drag source did not start (python3-gi, gir1.2-gtk-3.0)";
  const int from_x = GTK_SOURCE_LEFT + GTK_SOURCE_MIDDLE;
  const int from_y = GTK_SOURCE_TOP + GTK_SOURCE_MIDDLE;
  window_.move_pointer(from_x, from_y);
  run();
  window_.press();
  run();
  for (int step = 1; step <= DRAG_STEPS; ++step) {
    window_.move_pointer(from_x + (WELCOME_X - from_x) * step / DRAG_STEPS,
                         from_y + (WELCOME_Y - from_y) * step / DRAG_STEPS);
    run();
  }
  window_.release();
  run(SETTLE_MS);
  EXPECT_EQ(source.exit_status(), 0) << "the editor refused the GTK drop";
  run(SETTLE_MS);
  EXPECT_GT(find_color(window_.capture(), CARD, Box{8, 118, 206, 180}).count, 2000) << "no motif in the bin";
}

// While the editor is open, a host's top-level that takes no drops names the editor its drop
// proxy, and is as before once the editor closes; one that takes drops itself keeps them (its
// toolkit gets the drags).
TEST(DropOntoTheHostsTopLevel, TheEditorIsItsProxyOnlyWhereTheHostTakesNoDrops) {
  constexpr unsigned long HOSTS_VERSION = 4;
  for (const bool host_takes_drops : {false, true}) {
    SCOPED_TRACE(host_takes_drops ? "a host that takes drops" : "a host that takes none");
    HostWindow window(1100, 850);
    ASSERT_TRUE(window.ok());
    if (host_takes_drops) set_aware(window.id(), HOSTS_VERSION);
    PluginUnderTest sorto(*testing::sorto_entry(SORTO_CLAP_PATH));
    ASSERT_TRUE(sorto.open_editor(window));
    run_main_loop({&sorto}, {&window}, STEP_MS);
    const unsigned long editor = window.children().front();
    if (host_takes_drops) {
      EXPECT_EQ(property_of(window.id(), "XdndProxy"), std::nullopt);
      EXPECT_EQ(property_of(window.id(), "XdndAware"), HOSTS_VERSION);
    } else {
      EXPECT_EQ(property_of(window.id(), "XdndProxy"), editor);
      EXPECT_EQ(property_of(window.id(), "XdndAware"), XDND_VERSION);
      EXPECT_EQ(property_of(editor, "XdndProxy"), editor) << "a proxy names itself";
    }
    sorto.close_editor();
    EXPECT_EQ(property_of(window.id(), "XdndProxy"), std::nullopt);
    EXPECT_EQ(property_of(window.id(), "XdndAware"),
              host_takes_drops ? std::optional<unsigned long>(HOSTS_VERSION) : std::nullopt);
  }
}

}  // namespace
}  // namespace sorto
