#pragma once

// Drives Sorto.clap's editor as a host's main thread does: the gui extension, the host's
// timers and watched fds, a real X11 parent window, and pixel probes on what it paints.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image_probes.hpp"
#include "sorto/clap/abi.hpp"
#include "sorto/testing/module_loader.hpp"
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
// readable, and the host windows' own events; then `each_round`, the host's other work.
void run_main_loop(const std::vector<PluginUnderTest*>& plugins, const std::vector<HostWindow*>& windows,
                   int milliseconds, const std::function<void()>& each_round = {});

}  // namespace sorto::testing
