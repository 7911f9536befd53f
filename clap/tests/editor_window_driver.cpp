/*
 * Drives a loaded plug-in instance the way a host's main thread would. sorto_entry loads the
 * module and initialises its entry once. PluginUnderTest builds an instance with its test host and
 * picks up the gui extension. open_editor then calls create, get_size, set_parent and show in that
 * order. run_main_loop services the timers and fds the plug-in registered with the host, pumps the
 * host windows, and runs the caller's extra work each round.
 */
#include "editor_window_driver.hpp"

#include <poll.h>

#include <algorithm>
#include <chrono>

namespace sorto::testing {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

const clap::PluginEntry* sorto_entry(const std::string& path) {
  static const LoadedModule module(path);  // stays loaded until the process ends, as hosts keep it
  // The lambda runs once per process, so calls after the first return the first entry whatever
  // path they pass; a missing symbol or a failed init leaves it null for good.
  static const clap::PluginEntry* entry = [&] {
    const auto* found = static_cast<const clap::PluginEntry*>(module.symbol("clap_entry"));
    return found != nullptr && found->init(path.c_str()) ? found : nullptr;
  }();
  return entry;
}

PluginUnderTest::PluginUnderTest(const clap::PluginEntry& entry, bool offer_timers) {
  host.offer_timer_support = offer_timers;
  instance = std::make_unique<Instance>(entry, host);
  // gui stays null when the instance has no plugin, and open_editor then returns false.
  if (instance->plugin != nullptr) gui = instance->extension<clap::PluginGui>(clap::EXT_GUI);
}

bool PluginUnderTest::open_editor(HostWindow& window) {
  if (gui == nullptr || !gui->create(plugin(), clap::WINDOW_API_X11, false)) return false;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  if (!gui->get_size(plugin(), &width, &height)) return false;
  // The host window takes the editor's reported size before the editor is parented into it.
  window.resize(static_cast<int>(width), static_cast<int>(height));
  clap::Window parent{};
  parent.api = clap::WINDOW_API_X11;
  parent.x11 = window.id();
  return gui->set_parent(plugin(), &parent) && gui->show(plugin());
}

void run_main_loop(const std::vector<PluginUnderTest*>& plugins, const std::vector<HostWindow*>& windows,
                   int milliseconds, const std::function<void()>& each_round) {
  struct Due {
    PluginUnderTest* plugin;
    clap::Id timer;
    Clock::time_point at;
  };
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
  std::vector<Due> due;
  while (Clock::now() < end) {
    // Timers registered since the last round start their period now.
    for (PluginUnderTest* plugin : plugins) {
      for (const auto& [id, period] : plugin->host.timers) {
        // Each (plugin, timer) pair gets one Due, so a timer already tracked keeps its deadline.
        const bool known = std::any_of(due.begin(), due.end(), [plugin, timer = id](const Due& d) {
          return d.plugin == plugin && d.timer == timer;
        });
        if (!known) due.push_back({plugin, id, Clock::now() + std::chrono::milliseconds(period)});
      }
    }
    // Example: if the loop ends in 250 ms and a timer is due in 16 ms, poll waits at most 16 ms.
    Clock::time_point next = end;
    for (const Due& d : due) next = std::min(next, d.at);
    std::vector<pollfd> watched;
    std::vector<PluginUnderTest*> owners;
    for (PluginUnderTest* plugin : plugins) {
      for (const auto& [fd, flags] : plugin->host.fds) {
        // Only the read flag becomes a poll event; owners holds each entry's plug-in at the same
        // index.
        watched.push_back(pollfd{fd, static_cast<short>((flags & clap::POSIX_FD_READ) != 0 ? POLLIN : 0), 0});
        owners.push_back(plugin);
      }
    }
    // Rounded up: waking before the timer is due would spin until it is.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
    // A negative wait is clamped to 0 because poll would treat -1 as waiting forever.
    if (poll(watched.data(), watched.size(), static_cast<int>(std::max<long long>(wait, 0))) > 0) {
      for (std::size_t i = 0; i < watched.size(); ++i) {
        if (watched[i].revents == 0) continue;
        const auto* fds =
            owners[i]->instance->extension<clap::PluginPosixFdSupport>(clap::EXT_POSIX_FD_SUPPORT);
        fds->on_fd(owners[i]->plugin(), watched[i].fd, clap::POSIX_FD_READ);
      }
    }
    const Clock::time_point now = Clock::now();
    for (Due& d : due) {
      if (d.at > now) continue;
      // count is checked first so that operator[] never inserts an entry; re-reading the period
      // also applies a changed period.
      const std::uint32_t period =
          d.plugin->host.timers.count(d.timer) != 0 ? d.plugin->host.timers[d.timer] : 0;
      d.at = now + std::chrono::milliseconds(period);
      if (period == 0) continue;  // unregistered meanwhile
      const auto* timers = d.plugin->instance->extension<clap::PluginTimerSupport>(clap::EXT_TIMER_SUPPORT);
      timers->on_timer(d.plugin->plugin(), d.timer);
    }
    // Drops the entries whose timer was unregistered, including any unregistered inside on_timer.
    std::erase_if(due, [](const Due& d) { return d.plugin->host.timers.count(d.timer) == 0; });
    for (HostWindow* window : windows) window->pump();
    if (each_round) each_round();
  }
}

}  // namespace sorto::testing
