#pragma once

#include <cstdint>
#include <utility>

#include "clap_plugin.hpp"
#include "sorto/plugin/entry_guard.hpp"

namespace sorto {

// Runs `call` on the plug-in behind `plugin` when the call may come now: on its thread (checked
// in debug builds) and in its lifecycle state. Otherwise, or when `call` throws, the host gets
// `failure`, the call's documented refusal, and a log line, once for each entry and kind.
template <class Result, class Call>
Result guarded(const clap::Plugin* plugin, Entry entry, Result failure, Call&& call) noexcept {
  if (plugin == nullptr || plugin->plugin_data == nullptr) return failure;
  return run_guarded(&ClapPlugin::from(plugin), entry, failure, std::forward<Call>(call));
}

// The same for a call that returns nothing.
template <class Call>
void guarded(const clap::Plugin* plugin, Entry entry, Call&& call) noexcept {
  guarded(plugin, entry, false, [&call](ClapPlugin& self) {
    call(self);
    return true;
  });
}

}  // namespace sorto
