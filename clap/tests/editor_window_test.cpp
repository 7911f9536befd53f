// Sorto.clap's editor in a real X11 window: opened through the gui extension inside a host
// window, driven by the host's timers and real pointer and key events, checked by its pixels.
// Without DISPLAY it runs its own virtual X server. The same program writes screenshots and
// measures the editor's CPU, idle and while playing (see main).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio_thread.hpp"
#include "editor_window_driver.hpp"
#include "sorto/plugin/parameters.hpp"
#include "sorto/testing/png_writer.hpp"
#include "sorto/testing/support.hpp"
#include "virtual_display.hpp"
#include "window_test_main.hpp"

namespace {

std::atomic<long> presented_frames{0};

}  // namespace

// Counts the frames the editor presents: the program exports its symbols, so the module's call
// lands here first and is handed on to the GL library. Declared with the X types' own layout
// (a display pointer and an XID): the X headers' macros would clash with the test's.
struct _XDisplay;
extern "C" void glXSwapBuffers(_XDisplay* display, unsigned long drawable) {
  using Swap = void (*)(_XDisplay*, unsigned long);
  static const auto real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
  presented_frames.fetch_add(1);
  real(display, drawable);
}

namespace sorto {
namespace {

using testing::ACCENT;
using testing::AudioThread;
using testing::Box;
using testing::CARD;
using testing::central_area;
using testing::count_near;
using testing::find_color;
using testing::find_demo_button;
using testing::HostWindow;
using testing::Image;
using testing::PluginUnderTest;
using testing::Rgb;
using testing::ROLE_COLORS;
using testing::run_main_loop;
using testing::TEXT_BRIGHT;
using testing::TEXT_DIM;
using testing::TEXT_TOLERANCE;

constexpr int SETTLE_MS = 600;  // long enough for a few frames on software GL

const clap::PluginEntry& entry() {
  const clap::PluginEntry* loaded = testing::sorto_entry(SORTO_CLAP_PATH);
  if (loaded == nullptr) std::abort();
  return *loaded;
}

struct Sized {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

Sized size_of(const PluginUnderTest& plugin) {
  Sized size;
  plugin.gui->get_size(plugin.plugin(), &size.width, &size.height);
  return size;
}

// The bottom rows: the status line.
Box status_area(const Image& image) { return Box{0, image.height - 28, image.width, image.height}; }

// The header's accent mark: a 4 × 24 bar near the top left.
void expect_accent_mark(const Image& image) {
  const testing::Found mark = find_color(image, ACCENT, Box{0, 0, 80, 60});
  ASSERT_GT(mark.count, 0) << "no accent mark in the header";
  EXPECT_NEAR(mark.box.width(), 4, 1);
  EXPECT_NEAR(mark.box.height(), 24, 2);
  EXPECT_LT(mark.box.top, 20);
}

class EditorWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(window_.ok());
    window_.move_pointer(10, 500);  // the last test may have left it over a button
  }
  HostWindow window_{1100, 850};
};

TEST_F(EditorWindow, WelcomeScreenThenTheDemoOnTheTimeline) {
  PluginUnderTest sorto(entry());
  ASSERT_NE(sorto.gui, nullptr);
  ASSERT_TRUE(sorto.open_editor(window_));
  EXPECT_EQ(size_of(sorto).width, 1100u);
  EXPECT_EQ(size_of(sorto).height, 850u);
  run_main_loop({&sorto}, {&window_}, SETTLE_MS);

  const Image welcome = window_.capture();
  ASSERT_EQ(welcome.width, 1100);
  ASSERT_EQ(welcome.height, 850);
  expect_accent_mark(welcome);
  // "Start with a motif" and the line below it, centred in the central area.
  const Box central = central_area(welcome);
  const Box welcome_texts{central.left, welcome.height / 4, central.right, welcome.height / 2};
  EXPECT_GT(count_near(welcome, TEXT_BRIGHT, TEXT_TOLERANCE, welcome_texts), 100);
  EXPECT_GT(count_near(welcome, TEXT_DIM, TEXT_TOLERANCE, welcome_texts), 100);
  EXPECT_GT(count_near(welcome, TEXT_DIM, TEXT_TOLERANCE, status_area(welcome)), 20);

  const auto button = find_demo_button(welcome);
  ASSERT_TRUE(button) << "no \"Load the demo\" button in the central area";
  EXPECT_NEAR((button->left + button->right) / 2.0, (central.left + central.right) / 2.0, 120);
  window_.click((button->left + button->right) / 2, (button->top + button->bottom) / 2);
  run_main_loop({&sorto}, {&window_}, SETTLE_MS);

  const Image demo = window_.capture();
  expect_accent_mark(demo);
  // The cards' top strips in their role colours, left to right in the demo's order.
  const auto [strip_row, strips] = testing::find_card_strips(demo, ROLE_COLORS, 4);
  ASSERT_GE(strip_row, 0) << "no row with four role-coloured card strips";
  for (std::size_t i = 0; i < strips.size(); ++i) {
    EXPECT_EQ(strips[i].color, ROLE_COLORS[i]) << "card " << i;
    EXPECT_NEAR(strips[i].length, strips[0].length, 3) << "card " << i;
  }
  // Below the strip, left of the texts' ends: CARD with the role colour over it, stronger on
  // the selected first block, which also carries the accent outline.
  for (std::size_t i = 0; i < strips.size(); ++i) {
    const Rgb body = demo.at(strips[i].start + strips[i].length - 8, strip_row + 5);
    const Rgb expected = testing::mix(CARD, ROLE_COLORS[i], i == 0 ? 0.2 : 0.1);
    EXPECT_TRUE(testing::near(body, expected, 2))
        << "card " << i << " body " << int(body.r) << "," << int(body.g) << "," << int(body.b);
  }
  const Box first_card{strips[0].start - 4, strip_row - 4, strips[0].start + strips[0].length + 4,
                       strip_row + 48};
  EXPECT_GT(find_color(demo, ACCENT, first_card).count, 40);
  // The status line now tells about the demo.
  EXPECT_GT(count_near(demo, TEXT_DIM, TEXT_TOLERANCE, status_area(demo)), 20);
  const Box status_text{0, demo.height - 28, demo.width / 2, demo.height};
  int differing = 0;
  for (int y = status_text.top; y < status_text.bottom; ++y) {
    for (int x = status_text.left; x < status_text.right; ++x) differing += welcome.at(x, y) != demo.at(x, y);
  }
  EXPECT_GT(differing, 50);
  sorto.close_editor();
}

TEST_F(EditorWindow, AClickOnAMotifRollNoteLocksIt) {
  PluginUnderTest sorto(entry());
  ASSERT_TRUE(sorto.open_editor(window_));
  run_main_loop({&sorto}, {&window_}, SETTLE_MS);
  const auto button = find_demo_button(window_.capture());
  ASSERT_TRUE(button);
  window_.click((button->left + button->right) / 2, (button->top + button->bottom) / 2);
  run_main_loop({&sorto}, {&window_}, SETTLE_MS);
  // The demo motif's card sits at the top of the bin on the left.
  window_.click(100, 150);
  run_main_loop({&sorto}, {&window_}, SETTLE_MS);

  // The motif roll fills the central area below the timeline; its notes are in the first role's
  // colour until they are locked.
  const Image roll = window_.capture();
  const Box central = central_area(roll);
  const Box notes{central.left, 220, central.right, roll.height - 260};
  ASSERT_GT(find_color(roll, ROLE_COLORS[0], notes).count, 20) << "no motif notes in the roll";
  EXPECT_EQ(find_color(roll, ACCENT, notes).count, 0);
  // A point well inside the first note found, scanning rows from the top.
  int note_x = -1;
  int note_y = -1;
  for (int y = notes.top; y < notes.bottom && note_x < 0; ++y) {
    for (int x = notes.left; x < notes.right; ++x) {
      if (roll.at(x, y) == ROLE_COLORS[0] && roll.at(x + 3, y + 3) == ROLE_COLORS[0]) {
        note_x = x + 3;
        note_y = y + 3;
        break;
      }
    }
  }
  ASSERT_GE(note_x, 0);
  window_.click(note_x, note_y);
  run_main_loop({&sorto}, {&window_}, SETTLE_MS);
  const Image locked = window_.capture();
  EXPECT_EQ(locked.at(note_x, note_y), ACCENT);
  EXPECT_GT(find_color(locked, ACCENT, notes).count, 20);
  sorto.close_editor();
}

// A producer in a host without file dialogs: the typed path, then the track chooser.
TEST_F(EditorWindow, ImportsATypedPathThroughTheTrackChooser) {
  // Typed key by key, so only small letters, digits, dots and slashes.
  const std::string path = "/tmp/sortoimport" + std::to_string(::getpid()) + "/three.mid";
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << sorto::testing::midi_with_tracks(3);

  PluginUnderTest sorto(entry());
  ASSERT_TRUE(sorto.open_editor(window_));
  run_main_loop({&sorto}, {&window_}, SETTLE_MS);
  window_.click(100, 792);  // "File paths", at the foot of the left panel
  run_main_loop({&sorto}, {&window_}, SETTLE_MS);
  window_.click(100, 676);  // the "Import path" field, now open above it
  run_main_loop({&sorto}, {&window_}, 100);
  for (const char c : path) {
    const std::string name = c == '/' ? "slash" : c == '.' ? "period" : std::string(1, c);
    window_.tap_key(name);
    run_main_loop({&sorto}, {&window_}, 20);
  }
  window_.click(32, 706);  // "Motif"
  run_main_loop({&sorto}, {&window_}, SETTLE_MS);
  // The chooser lists the three tracks in the middle of the window; the second is picked.
  window_.click(410, 422);
  run_main_loop({&sorto}, {&window_}, SETTLE_MS);
  window_.click(435, 482);  // "Use track"
  run_main_loop({&sorto}, {&window_}, SETTLE_MS);
  std::filesystem::remove_all(std::filesystem::path(path).parent_path());

  // A motif card now heads the bin, and the central area shows the storyboard built from it.
  const Image imported = window_.capture();
  EXPECT_GT(find_color(imported, CARD, Box{8, 118, 206, 180}).count, 2000);
  EXPECT_GT(find_color(imported, ACCENT, Box{6, 116, 208, 182}).count, 100);  // selected: accent outline
  sorto.close_editor();
}

TEST_F(EditorWindow, HostWithoutTimersGetsNoEditor) {
  PluginUnderTest sorto(entry(), /*offer_timers=*/false);
  EXPECT_FALSE(sorto.gui->create(sorto.plugin(), clap::WINDOW_API_X11, false));
  clap::Window parent{clap::WINDOW_API_X11, {}};
  parent.x11 = window_.id();
  EXPECT_FALSE(sorto.gui->set_parent(sorto.plugin(), &parent));
  EXPECT_FALSE(sorto.gui->show(sorto.plugin()));
  sorto.gui->destroy(sorto.plugin());
  EXPECT_TRUE(sorto.host.fds.empty());
  EXPECT_TRUE(window_.children().empty());
}

TEST_F(EditorWindow, BadHostSequencesAreRefusedOrSurvived) {
  PluginUnderTest sorto(entry());
  const clap::PluginGui& gui = *sorto.gui;
  const clap::Plugin* plugin = sorto.plugin();
  clap::Window parent{clap::WINDOW_API_X11, {}};
  parent.x11 = window_.id();

  EXPECT_TRUE(gui.is_api_supported(plugin, clap::WINDOW_API_X11, false));
  EXPECT_FALSE(gui.is_api_supported(plugin, clap::WINDOW_API_X11, true));
  EXPECT_FALSE(gui.is_api_supported(plugin, clap::WINDOW_API_WIN32, false));
  EXPECT_FALSE(gui.is_api_supported(plugin, nullptr, false));
  const char* api = nullptr;
  bool floating = true;
  ASSERT_TRUE(gui.get_preferred_api(plugin, &api, &floating));
  EXPECT_STREQ(api, clap::WINDOW_API_X11);
  EXPECT_FALSE(floating);

  // Before create.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  EXPECT_FALSE(gui.set_parent(plugin, &parent));
  EXPECT_FALSE(gui.show(plugin));
  EXPECT_FALSE(gui.hide(plugin));
  EXPECT_FALSE(gui.get_size(plugin, &width, &height));
  EXPECT_FALSE(gui.set_size(plugin, 1000, 700));
  gui.destroy(plugin);

  EXPECT_FALSE(gui.create(plugin, clap::WINDOW_API_X11, true));
  ASSERT_TRUE(gui.create(plugin, clap::WINDOW_API_X11, false));
  EXPECT_FALSE(gui.create(plugin, clap::WINDOW_API_X11, false));
  EXPECT_EQ(sorto.host.timers.size(), 1u);
  EXPECT_EQ(sorto.host.fds.size(), 1u);
  EXPECT_TRUE(gui.can_resize(plugin));
  clap::GuiResizeHints hints{};
  ASSERT_TRUE(gui.get_resize_hints(plugin, &hints));
  EXPECT_TRUE(hints.can_resize_horizontally && hints.can_resize_vertically && !hints.preserve_aspect_ratio);

  struct SizeCase {
    std::uint32_t width, height, adjusted_width, adjusted_height;
  };
  const SizeCase sizes[] = {
      {100, 100, 900, 640}, {0, 0, 900, 640}, {1000, 700, 1000, 700}, {UINT32_MAX, UINT32_MAX, 8192, 8192}};
  for (const SizeCase& c : sizes) {
    width = c.width;
    height = c.height;
    ASSERT_TRUE(gui.adjust_size(plugin, &width, &height));
    EXPECT_EQ(width, c.adjusted_width);
    EXPECT_EQ(height, c.adjusted_height);
  }

  EXPECT_FALSE(gui.show(plugin));  // nothing to show without a parent
  clap::Window no_window{clap::WINDOW_API_X11, {}};
  EXPECT_FALSE(gui.set_parent(plugin, &no_window));
  EXPECT_FALSE(gui.set_parent(plugin, nullptr));
  ASSERT_TRUE(gui.set_parent(plugin, &parent));
  EXPECT_FALSE(gui.set_parent(plugin, &parent));
  EXPECT_TRUE(gui.show(plugin));
  EXPECT_TRUE(gui.show(plugin));
  run_main_loop({&sorto}, {&window_}, 200);
  EXPECT_EQ(window_.children().size(), 1u);

  // Below the minimum: refused as asked, kept at the minimum.
  EXPECT_FALSE(gui.set_size(plugin, 300, 200));
  EXPECT_EQ(size_of(sorto).width, 900u);
  EXPECT_EQ(size_of(sorto).height, 640u);
  EXPECT_TRUE(gui.set_size(plugin, 1200, 900));
  window_.resize(1200, 900);
  run_main_loop({&sorto}, {&window_}, SETTLE_MS);
  const Image resized = window_.capture();
  EXPECT_EQ(resized.width, 1200);
  EXPECT_EQ(resized.height, 900);
  expect_accent_mark(resized);

  gui.destroy(plugin);  // without hide
  gui.destroy(plugin);
  run_main_loop({&sorto}, {&window_}, 50);
  EXPECT_TRUE(sorto.host.timers.empty());
  EXPECT_TRUE(sorto.host.fds.empty());
  EXPECT_TRUE(window_.children().empty());
}

// A host that destroys its window before the editor: our window is gone with it, and the
// errors our requests on it then cause stay on our connection.
TEST_F(EditorWindow, SurvivesTheHostDestroyingItsWindowFirst) {
  PluginUnderTest sorto(entry());
  ASSERT_TRUE(sorto.open_editor(window_));
  run_main_loop({&sorto}, {&window_}, 200);
  window_.destroy();
  run_main_loop({&sorto}, {}, 200);
  EXPECT_TRUE(sorto.gui->set_size(sorto.plugin(), 1000, 700));
  EXPECT_TRUE(sorto.gui->hide(sorto.plugin()));
  run_main_loop({&sorto}, {}, 100);
  sorto.close_editor();
  EXPECT_TRUE(sorto.host.timers.empty());
}

// Hosts paint with GL on the same thread: their context is current again after our frames.
TEST_F(EditorWindow, LeavesTheHostsGlContextCurrent) {
  ASSERT_TRUE(window_.make_host_gl_current());
  PluginUnderTest sorto(entry());
  ASSERT_TRUE(sorto.open_editor(window_));
  EXPECT_TRUE(window_.host_gl_is_current());
  run_main_loop({&sorto}, {&window_}, SETTLE_MS);
  expect_accent_mark(window_.capture());
  EXPECT_TRUE(window_.host_gl_is_current());
  sorto.close_editor();
  EXPECT_TRUE(window_.host_gl_is_current());
}

// A click takes the keyboard from the host: Space then plays, Control+Z undoes the demo.
TEST_F(EditorWindow, KeysReachTheEditorAfterAClick) {
  PluginUnderTest sorto(entry());
  ASSERT_TRUE(sorto.instance->activate(48000));
  const AudioThread audio(sorto.plugin());
  ASSERT_TRUE(sorto.open_editor(window_));
  run_main_loop({&sorto}, {&window_}, SETTLE_MS);
  const auto button = find_demo_button(window_.capture());
  ASSERT_TRUE(button);
  window_.click((button->left + button->right) / 2, (button->top + button->bottom) / 2);
  window_.move_pointer(10, 500);  // off the button, which comes back after the undo
  run_main_loop({&sorto}, {&window_}, SETTLE_MS);
  // The filled Play button is most of the accent in the header's right half.
  const Image stopped = window_.capture();
  const Box transport{stopped.width / 2, 0, stopped.width, 50};
  const int play_fill = find_color(stopped, ACCENT, transport).count;
  EXPECT_GT(play_fill, 500);

  window_.tap_key("space");
  run_main_loop({&sorto}, {&window_}, SETTLE_MS);
  EXPECT_LT(find_color(window_.capture(), ACCENT, transport).count, play_fill / 2)
      << "Space did not start playback";
  window_.tap_key("space");
  run_main_loop({&sorto}, {&window_}, SETTLE_MS);
  EXPECT_GT(find_color(window_.capture(), ACCENT, transport).count, play_fill / 2)
      << "Space did not stop playback";

  window_.tap_key("z", /*with_control=*/true);
  run_main_loop({&sorto}, {&window_}, SETTLE_MS);
  EXPECT_TRUE(find_demo_button(window_.capture())) << "Control+Z did not undo the demo";
  sorto.close_editor();
}

// The host parameter "session-revision": it advances with every change the editor commits.
double session_revision(const PluginUnderTest& sorto) { return sorto.instance->parameter(0).value_or(-1); }

// Runs the host's main loop in short steps until the editor committed a change, for at most
// `milliseconds`; whether it did.
bool run_until_committed(PluginUnderTest& sorto, HostWindow& window, int milliseconds) {
  constexpr int STEP_MS = 20;
  const double before = session_revision(sorto);
  for (int waited = 0; waited < milliseconds; waited += STEP_MS) {
    run_main_loop({&sorto}, {&window}, STEP_MS);
    if (session_revision(sorto) != before) return true;
  }
  return false;
}

// A click into the editor while it does not have the keyboard focus acts, every time: with the
// focus in another window or following the pointer (a server without a window manager), and
// with the button released at once (both within one timer tick) or held for a moment, while the
// focus moves to the editor. Control+Z then returns to the welcome screen for the next round.
TEST_F(EditorWindow, AClickActsWithoutTheKeyboardFocus) {
  HostWindow elsewhere(200, 100, 1200);
  ASSERT_TRUE(elsewhere.ok());
  PluginUnderTest sorto(entry());
  ASSERT_TRUE(sorto.open_editor(window_));
  run_main_loop({&sorto}, {&window_}, SETTLE_MS);
  const auto button = find_demo_button(window_.capture());
  ASSERT_TRUE(button);
  const int x = (button->left + button->right) / 2;
  const int y = (button->top + button->bottom) / 2;
  for (int round = 0; round < 20; ++round) {
    const bool focus_follows_pointer = round % 2 == 1;
    const bool button_held = round % 4 >= 2;
    SCOPED_TRACE("round " + std::to_string(round) +
                 (focus_follows_pointer ? ", focus following the pointer" : ", focus in another window") +
                 (button_held ? ", button held" : ", press and release at once"));
    elsewhere.move_pointer(100, 50);
    if (focus_follows_pointer) {
      elsewhere.let_focus_follow_pointer();
    } else {
      elsewhere.take_focus();
    }
    run_main_loop({&sorto}, {&window_}, 50);
    if (button_held) {
      window_.move_pointer(x, y);
      window_.press();
      run_main_loop({&sorto}, {&window_}, 100);
      window_.release();
    } else {
      window_.click(x, y);
    }
    ASSERT_TRUE(run_until_committed(sorto, window_, 3000)) << "the click did not load the demo";
    if (round == 0) {
      run_main_loop({&sorto}, {&window_}, SETTLE_MS);
      ASSERT_GE(testing::find_card_strips(window_.capture(), ROLE_COLORS, 4).row, 0) << "no demo";
    }
    window_.tap_key("z", /*with_control=*/true);
    ASSERT_TRUE(run_until_committed(sorto, window_, 3000)) << "Control+Z did not undo the demo";
  }
  sorto.close_editor();
}

// Sizes reach the host in pixels: the persisted points times the host's scale, or the desktop's
// Xft.dpi when the host gives none.
TEST_F(EditorWindow, ScaleFromTheHostOrTheDesktop) {
  struct Case {
    const char* resources;
    double host_scale;  // 0: the host gives none
    std::uint32_t width, height;
  };
  const Case cases[] = {
      {"", 0, 1100, 850},
      {"Xft.dpi:\t192\n", 0, 2200, 1700},
      {"Xft.dpi:\t144\n", 1, 1100, 850},
      {"", 1.5, 1650, 1275},
  };
  for (const Case& c : cases) {
    window_.set_screen_resources(c.resources);
    PluginUnderTest sorto(entry());
    if (c.host_scale > 0) {
      EXPECT_TRUE(sorto.gui->set_scale(sorto.plugin(), c.host_scale));
    }
    ASSERT_TRUE(sorto.gui->create(sorto.plugin(), clap::WINDOW_API_X11, false));
    EXPECT_EQ(size_of(sorto).width, c.width) << c.resources << " " << c.host_scale;
    EXPECT_EQ(size_of(sorto).height, c.height) << c.resources << " " << c.host_scale;
    sorto.close_editor();
  }
  window_.set_screen_resources("");
  PluginUnderTest sorto(entry());
  EXPECT_FALSE(sorto.gui->set_scale(sorto.plugin(), 0));
  EXPECT_FALSE(sorto.gui->set_scale(sorto.plugin(), -2));
}

// A scale of 0.5 to 4 is taken as given and one of 50 to 400 as a percentage; anything else is
// refused and the scale in use stays.
TEST_F(EditorWindow, HostScaleIsAFactorOrAPercentage) {
  window_.set_screen_resources("");
  PluginUnderTest sorto(entry());
  ASSERT_TRUE(sorto.gui->create(sorto.plugin(), clap::WINDOW_API_X11, false));
  struct Case {
    double scale;
    std::uint32_t width, height;
  };
  const Case taken[] = {{0.5, 550, 425},  {4, 4400, 3400},   {1.25, 1375, 1063}, {50, 550, 425},
                        {100, 1100, 850}, {150, 1650, 1275}, {400, 4400, 3400}};
  for (const Case& c : taken) {
    EXPECT_TRUE(sorto.gui->set_scale(sorto.plugin(), c.scale)) << c.scale;
    EXPECT_EQ(size_of(sorto).width, c.width) << c.scale;
    EXPECT_EQ(size_of(sorto).height, c.height) << c.scale;
  }
  ASSERT_TRUE(sorto.gui->set_scale(sorto.plugin(), 2));
  const double refused[] = {std::nan(""), HUGE_VAL, -HUGE_VAL, 0,    -1,    -100,
                            0.49,         4.01,     10,        49.9, 400.5, 1e12};
  for (const double scale : refused) {
    EXPECT_FALSE(sorto.gui->set_scale(sorto.plugin(), scale)) << scale;
    EXPECT_EQ(size_of(sorto).width, 2200u) << scale;
    EXPECT_EQ(size_of(sorto).height, 1700u) << scale;
  }
#ifndef NDEBUG
  const std::vector<std::string>& log = sorto.host.log;
  EXPECT_NE(std::find(log.begin(), log.end(), "gui set_scale(150) read as a percentage: scale 1.5"),
            log.end());
#endif
  sorto.close_editor();
}

// Some hosts resize only from their side: the user drags the host's frame, the host asks
// adjust_size, sets what it got and sizes its own window, and never honours request_resize.
TEST_F(EditorWindow, FollowsAHostThatResizesFromItsSide) {
  PluginUnderTest sorto(entry());
  const clap::PluginGui& gui = *sorto.gui;
  const clap::Plugin* plugin = sorto.plugin();
  ASSERT_TRUE(sorto.open_editor(window_));
  run_main_loop({&sorto}, {&window_}, 200);
  struct Drag {
    std::uint32_t width, height, adjusted_width, adjusted_height;
  };
  const Drag drags[] = {
      {1500, 700, 1500, 700}, {800, 1000, 900, 1000}, {1251, 500, 1251, 640}, {901, 641, 901, 641}};
  for (const Drag& d : drags) {
    std::uint32_t width = d.width;
    std::uint32_t height = d.height;
    ASSERT_TRUE(gui.adjust_size(plugin, &width, &height));
    EXPECT_EQ(width, d.adjusted_width) << d.width << "x" << d.height;
    EXPECT_EQ(height, d.adjusted_height) << d.width << "x" << d.height;
    EXPECT_TRUE(gui.set_size(plugin, width, height));
    window_.resize(static_cast<int>(width), static_cast<int>(height));
    run_main_loop({&sorto}, {&window_}, SETTLE_MS);
    EXPECT_EQ(size_of(sorto).width, width);
    EXPECT_EQ(size_of(sorto).height, height);

    // Laid out for the new size: the header at the top left, the status line at the bottom and
    // the welcome screen's button in the middle of the central area.
    const Image image = window_.capture();
    ASSERT_EQ(image.width, static_cast<int>(width));
    ASSERT_EQ(image.height, static_cast<int>(height));
    expect_accent_mark(image);
    EXPECT_GT(count_near(image, TEXT_DIM, TEXT_TOLERANCE, status_area(image)), 20) << width << "x" << height;
    const auto button = find_demo_button(image);
    ASSERT_TRUE(button) << width << "x" << height;
    const Box central = central_area(image);
    EXPECT_NEAR((button->left + button->right) / 2.0, (central.left + central.right) / 2.0, 120);
  }
  EXPECT_EQ(sorto.host.resize_requests, 0);
  EXPECT_NE(sorto.instance->save()->find(R"({\"size\":[901,641]})"), std::string::npos);

  // At a fractional scale the host still gets the pixels it drags to.
  ASSERT_TRUE(gui.set_scale(plugin, 1.5));
  std::uint32_t width = 1501;
  std::uint32_t height = 1001;
  ASSERT_TRUE(gui.adjust_size(plugin, &width, &height));
  EXPECT_EQ(width, 1501u);
  EXPECT_EQ(height, 1001u);
  EXPECT_TRUE(gui.set_size(plugin, width, height));
  EXPECT_EQ(size_of(sorto).width, 1501u);
  EXPECT_EQ(size_of(sorto).height, 1001u);
  sorto.close_editor();
}

// The window size is part of the project: the host hears of a new one once per resize, when it
// settled, and not for a size its project already holds.
TEST_F(EditorWindow, ResizingMarksTheProjectOncePerResize) {
  PluginUnderTest sorto(entry());
  const clap::PluginGui& gui = *sorto.gui;
  const clap::Plugin* plugin = sorto.plugin();
  ASSERT_TRUE(sorto.open_editor(window_));
  const auto settle = [&] {
    run_main_loop({&sorto}, {&window_}, static_cast<int>(EDITOR_RESIZE_SETTLE_MS) + 600);
  };
  const auto marks = [&] { return sorto.host.dirty_marks.load(); };
  settle();
  EXPECT_EQ(marks(), 0);  // opening changes nothing

  // A host dragging its frame, pixel by pixel.
  for (std::uint32_t width = 1100; width >= 1000; --width) EXPECT_TRUE(gui.set_size(plugin, width, 800));
  EXPECT_EQ(marks(), 0);  // not while the size still moves
  settle();
  EXPECT_EQ(marks(), 1);

  EXPECT_TRUE(gui.set_size(plugin, 1200, 900));
  settle();
  EXPECT_EQ(marks(), 2);
  EXPECT_TRUE(gui.set_size(plugin, 1200, 900));
  settle();
  EXPECT_EQ(marks(), 2);  // the same size again
  EXPECT_TRUE(gui.set_size(plugin, 1300, 900));
  EXPECT_TRUE(gui.set_size(plugin, 1200, 900));
  settle();
  EXPECT_EQ(marks(), 2);  // back where it started
  EXPECT_TRUE(gui.set_scale(plugin, 1.5));
  settle();
  EXPECT_EQ(marks(), 2);  // the same size in points
  ASSERT_TRUE(gui.set_scale(plugin, 1));

  // A size the host saved is one its project holds.
  EXPECT_TRUE(gui.set_size(plugin, 1000, 700));
  const std::string saved = *sorto.instance->save();
  settle();
  EXPECT_EQ(marks(), 2);
  EXPECT_NE(saved.find(R"({\"size\":[1000,700]})"), std::string::npos);

  // Closing ends a resize that had no time to settle.
  EXPECT_TRUE(gui.set_size(plugin, 1500, 1000));
  sorto.close_editor();
  EXPECT_EQ(marks(), 3);
  EXPECT_EQ(sorto.host.dirty_marks_off_main_thread.load(), 0);
  EXPECT_NE(sorto.instance->save()->find(R"({\"size\":[1500,1000]})"), std::string::npos);
}

// In the smallest window, at scales 1 and 2, the header keeps the transport whole on a second
// row: the filled Play button lies below the first row and inside the window.
TEST_F(EditorWindow, TheSmallestWindowKeepsTheTransportWhole) {
  for (const int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    PluginUnderTest sorto(entry());
    ASSERT_TRUE(sorto.gui->set_scale(sorto.plugin(), scale));
    ASSERT_TRUE(sorto.open_editor(window_));
    const auto width = static_cast<std::uint32_t>(900 * scale);
    const auto height = static_cast<std::uint32_t>(640 * scale);
    ASSERT_TRUE(sorto.gui->set_size(sorto.plugin(), width, height));
    window_.resize(static_cast<int>(width), static_cast<int>(height));
    run_main_loop({&sorto}, {&window_}, SETTLE_MS);
    const auto button = find_demo_button(window_.capture());
    ASSERT_TRUE(button);
    window_.click((button->left + button->right) / 2, (button->top + button->bottom) / 2);
    window_.move_pointer(10, 500 * scale);
    run_main_loop({&sorto}, {&window_}, SETTLE_MS);

    const Image image = window_.capture();
    ASSERT_EQ(image.width, static_cast<int>(width));
    const testing::Found play = find_color(image, ACCENT, Box{image.width / 2, 0, image.width, 80 * scale});
    EXPECT_GT(play.count, 500 * scale * scale) << "no filled Play button in the header";
    EXPECT_GT(play.box.top, 36 * scale);
    EXPECT_LT(play.box.right, image.width - 300 * scale);  // the other buttons follow it
    sorto.close_editor();
  }
}

std::size_t open_descriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

TEST_F(EditorWindow, OpensAndClosesTwentyTimesWhileAudioRuns) {
  PluginUnderTest sorto(entry());
  ASSERT_TRUE(sorto.instance->activate(48000));
  const AudioThread audio(sorto.plugin());
  const std::size_t descriptors = open_descriptors();
  for (int round = 0; round < 20; ++round) {
    ASSERT_TRUE(sorto.open_editor(window_)) << "round " << round;
    run_main_loop({&sorto}, {&window_}, 60);
    if (round % 5 == 0) sorto.gui->hide(sorto.plugin());
    sorto.close_editor();
    EXPECT_TRUE(sorto.host.timers.empty()) << "round " << round;
    EXPECT_TRUE(sorto.host.fds.empty()) << "round " << round;
  }
  run_main_loop({&sorto}, {&window_}, 50);
  EXPECT_TRUE(window_.children().empty());
  EXPECT_EQ(open_descriptors(), descriptors);
}

TEST_F(EditorWindow, TwoInstancesKeepTheirOwnEditors) {
  HostWindow second_window(1100, 850, 1200);  // beside the first: covered pixels read back undefined
  PluginUnderTest first(entry());
  PluginUnderTest second(entry());
  ASSERT_TRUE(first.open_editor(window_));
  ASSERT_TRUE(second.open_editor(second_window));
  run_main_loop({&first, &second}, {&window_, &second_window}, SETTLE_MS);
  expect_accent_mark(window_.capture());
  const Image welcome = second_window.capture();
  expect_accent_mark(welcome);

  // The demo loaded in the second one only.
  const auto button = find_demo_button(welcome);
  ASSERT_TRUE(button);
  second_window.click((button->left + button->right) / 2, (button->top + button->bottom) / 2);
  run_main_loop({&first, &second}, {&window_, &second_window}, SETTLE_MS);
  EXPECT_FALSE(find_demo_button(second_window.capture()));
  EXPECT_TRUE(find_demo_button(window_.capture()));

  first.close_editor();
  run_main_loop({&first, &second}, {&window_, &second_window}, 100);
  expect_accent_mark(second_window.capture());
  second.close_editor();
}

// A project saved with an impossible window size opens at the nearest usable one and is saved
// back that way.
TEST_F(EditorWindow, DamagedPersistedSizesAreClampedAndSavedBack) {
  struct Case {
    const char* stored;
    std::uint32_t width, height;
  };
  const Case cases[] = {
      {"[0,0]", 900, 640},
      {"[4294967295,4294967295]", 8192, 8192},
      {"[1300,700]", 1300, 700},
  };
  for (const Case& c : cases) {
    PluginUnderTest sorto(entry());
    std::string state = *sorto.instance->save();
    const std::string original = R"({\"size\":[1100,850]})";
    const std::size_t at = state.find(original);
    ASSERT_NE(at, std::string::npos) << state;
    state.replace(at, original.size(), std::string(R"({\"size\":)") + c.stored + "}");
    ASSERT_TRUE(sorto.instance->load(state));
    ASSERT_TRUE(sorto.gui->create(sorto.plugin(), clap::WINDOW_API_X11, false)) << c.stored;
    EXPECT_EQ(size_of(sorto).width, c.width) << c.stored;
    EXPECT_EQ(size_of(sorto).height, c.height) << c.stored;
    const std::string saved = *sorto.instance->save();
    const std::string expected =
        R"({\"size\":[)" + std::to_string(c.width) + "," + std::to_string(c.height) + "]}";
    EXPECT_NE(saved.find(expected), std::string::npos) << saved;
    sorto.close_editor();
    EXPECT_EQ(sorto.host.dirty_marks.load(), 0) << c.stored;  // a repair is no change of the user's
  }
}

// --- The program's other modes ---------------------------------------------------------------

// Opens the editor, runs a script of input and writes screenshots: the welcome screen and the
// demo by default. Commands, separated by ';': "wait MS", "click X Y", "key NAME" (an X key
// symbol such as space or eacute), "ctrl NAME", "demo" (clicks "Load the demo"), "size W H",
// "scale S", "shot NAME" (writes DIR/NAME.png).
int take_screenshots(const std::string& folder, const std::string& script) {
  HostWindow window(1100, 850);
  PluginUnderTest sorto(entry());
  if (!window.ok() || !sorto.open_editor(window)) {
    std::fprintf(stderr, "the editor did not open\n");
    return 1;
  }
  std::filesystem::create_directories(folder);
  std::size_t start = 0;
  while (start <= script.size()) {
    std::size_t end = script.find(';', start);
    if (end == std::string::npos) end = script.size();
    char name[256] = {};
    int a = 0;
    int b = 0;
    double scale = 0;
    const std::string command = script.substr(start, end - start);
    start = end + 1;
    if (std::sscanf(command.c_str(), " wait %d", &a) == 1) {
      run_main_loop({&sorto}, {&window}, a);
    } else if (std::sscanf(command.c_str(), " click %d %d", &a, &b) == 2) {
      window.click(a, b);
    } else if (std::sscanf(command.c_str(), " key %255s", name) == 1) {
      window.tap_key(name);
    } else if (std::sscanf(command.c_str(), " ctrl %255s", name) == 1) {
      window.tap_key(name, true);
    } else if (std::sscanf(command.c_str(), " %255s", name) == 1 && std::string(name) == "demo") {
      const auto button = find_demo_button(window.capture());
      if (button) window.click((button->left + button->right) / 2, (button->top + button->bottom) / 2);
    } else if (std::sscanf(command.c_str(), " size %d %d", &a, &b) == 2) {
      sorto.gui->set_size(sorto.plugin(), static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b));
      std::uint32_t width = 0;
      std::uint32_t height = 0;
      sorto.gui->get_size(sorto.plugin(), &width, &height);
      window.resize(static_cast<int>(width), static_cast<int>(height));
    } else if (std::sscanf(command.c_str(), " scale %lf", &scale) == 1) {
      sorto.gui->set_scale(sorto.plugin(), scale);
      std::uint32_t width = 0;
      std::uint32_t height = 0;
      sorto.gui->get_size(sorto.plugin(), &width, &height);
      window.resize(static_cast<int>(width), static_cast<int>(height));
    } else if (std::sscanf(command.c_str(), " shot %255s", name) == 1) {
      const Image image = window.capture();
      const std::string path = folder + "/" + name + ".png";
      if (!testing::write_png(path, image.width, image.height, image.rgb)) return 1;
      std::printf("%s\n", path.c_str());
    }
  }
  sorto.close_editor();
  return 0;
}

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The server's CPU time so far, from /proc (clock ticks of user and system time).
double process_cpu_seconds(pid_t pid) {
  if (pid <= 0) return 0;
  FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (file == nullptr) return 0;
  char line[1024] = {};
  const bool read = std::fgets(line, sizeof line, file) != nullptr;
  std::fclose(file);
  const char* after_name = read ? std::strrchr(line, ')') : nullptr;
  unsigned long user = 0;
  unsigned long system = 0;
  if (after_name == nullptr ||
      std::sscanf(after_name + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) !=
          2) {
    return 0;
  }
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The plug-in's CPU with its editor open on the demo, left alone or playing the storyboard in
// real time, as a share of one core, and how many frames it presented per second.
int measure_cpu(double seconds, pid_t server, bool playing) {
  HostWindow window(1100, 850);
  PluginUnderTest sorto(entry());
  if (!window.ok() || !sorto.instance->activate(48000) || !sorto.open_editor(window)) {
    std::fprintf(stderr, "the editor did not open\n");
    return 1;
  }
  // Idle, the host need not call the plug-in at all.
  std::optional<AudioThread> audio;
  if (playing) audio.emplace(sorto.plugin(), /*real_time=*/true);
  run_main_loop({&sorto}, {&window}, SETTLE_MS);
  if (const auto button = find_demo_button(window.capture())) {
    window.click((button->left + button->right) / 2, (button->top + button->bottom) / 2);
  }
  window.move_pointer(1090, 5);  // out of the way, over nothing that reacts
  run_main_loop({&sorto}, {&window}, 1000);
  if (playing) {
    window.tap_key("space");
    run_main_loop({&sorto}, {&window}, 1000);
  }
  const double start_cpu = cpu_seconds();
  const double start_server = process_cpu_seconds(server);
  const long start_frames = presented_frames.load();
  const auto start = std::chrono::steady_clock::now();
  run_main_loop({&sorto}, {&window}, static_cast<int>(seconds * 1000));
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double used = cpu_seconds() - start_cpu;
  const long frames = presented_frames.load() - start_frames;
  std::printf(
      "editor open and %s for %.1f s: %ld frames presented (%.1f per second), host process with the "
      "plug-in %.2f%% of one core",
      playing ? "playing" : "idle", wall, frames, static_cast<double>(frames) / wall, 100.0 * used / wall);
  if (server > 0)
    std::printf(", X server %.2f%%", 100.0 * (process_cpu_seconds(server) - start_server) / wall);
  std::printf("\n");
  sorto.close_editor();
  return 0;
}

}  // namespace
}  // namespace sorto

int main(int argc, char** argv) {
  return sorto::testing::run_window_test_program(
      argc, argv,
      [](const std::vector<std::string>& arguments,
         const sorto::testing::VirtualDisplay& display) -> std::optional<int> {
        for (std::size_t i = 0; i < arguments.size(); ++i) {
          if (arguments[i] == "--screenshots" && i + 1 < arguments.size()) {
            std::string script = "wait 600; shot welcome; demo; wait 600; shot demo";
            if (i + 3 < arguments.size() && arguments[i + 2] == "--script") script = arguments[i + 3];
            return sorto::take_screenshots(arguments[i + 1], script);
          }
          if (arguments[i] == "--measure-cpu" || arguments[i] == "--measure-playing") {
            const double seconds = i + 1 < arguments.size() ? std::atof(arguments[i + 1].c_str()) : 5.0;
            return sorto::measure_cpu(seconds > 0 ? seconds : 5.0, display.server(),
                                      arguments[i] == "--measure-playing");
          }
        }
        return std::nullopt;
      });
}
