#pragma once

// Drives Sorto.clap's editor as a host's main thread does: the gui extension, the host's
// timers and watched fds, a real X11 parent window, and pixel probes on what it paints.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "module_loader.hpp"
#include "sorto/plugin/clap_abi.hpp"
#include "test_host.hpp"
#include "x11_test_window.hpp"

namespace sorto::testing {

// Sorto.clap, loaded once per process.
const clap::PluginEntry* sorto_entry(const std::string& path);

// One plug-in instance and its host, with the editor's gui extension at hand.
struct PluginUnderTest {
  explicit PluginUnderTest(const clap::PluginEntry& entry, bool offer_timers = true);

  TestHost host;
  std::unique_ptr<Instance> instance;
  const clap::PluginGui* gui = nullptr;

  const clap::Plugin* plugin() const { return instance->plugin; }
  // create, size the host window to get_size, set_parent, show; false at the first refusal.
  bool open_editor(HostWindow& window);
  void close_editor() { gui->destroy(plugin()); }
};

// Runs the host's main loop for `milliseconds`: every plug-in's timers when due, their fds when
// readable, and the host windows' own events.
void run_main_loop(const std::vector<PluginUnderTest*>& plugins, const std::vector<HostWindow*>& windows,
                   int milliseconds);

// Rectangles and colour probes on captured pixels.
struct Box {
  int left = 0;
  int top = 0;
  int right = 0;  // exclusive
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};

// The bounding box of the pixels of exactly `color` inside `area`, and their count.
struct Found {
  Box box;
  int count = 0;
};
Found find_color(const Image& image, Rgb color, Box area);
// Pixels within `tolerance` of `color` in each channel.
int count_near(const Image& image, Rgb color, int tolerance, Box area);
bool near(Rgb a, Rgb b, int tolerance);
// `over` with `color` blended on top at `alpha`.
Rgb mix(Rgb over, Rgb color, double alpha);

// One horizontal run of equal pixels.
struct Run {
  Rgb color;
  int start = 0;
  int length = 0;
};
std::vector<Run> runs_in_row(const Image& image, int y, int left, int right);

// The editor's layout at scale 1: side panels of 214 and 296 points around the central area.
Box central_area(const Image& image);
// The "Load the demo" button of the welcome screen: the widest run of the idle button colour
// below the welcome texts in the central area.
std::optional<Box> find_demo_button(const Image& image);

}  // namespace sorto::testing
