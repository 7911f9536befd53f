#pragma once

#include <cstdint>

namespace sorto {

// What the plug-in instance asks of the host, in words of its own; the format's binding
// implements it with whatever the host offers. Every request may be ignored by a host that
// cannot take it, so each has an empty default.
class InstanceHost {
 public:
  virtual ~InstanceHost() = default;

  // A note for developers, in debug builds.
  virtual void debug_log(const char* /*message*/) {}
  // A parameter's value changed for a reason of the plug-in's own: collect it by a flush.
  virtual void request_parameter_flush() {}
  // Every parameter value may differ now (a state was loaded): read them anew.
  virtual void parameter_values_changed() {}
  // The host's project changed. From any thread: the binding brings it to the host's main thread.
  virtual void mark_dirty() {}
  // The editor window would like this size in pixels.
  virtual void request_resize(std::uint32_t /*width*/, std::uint32_t /*height*/) {}
};

}  // namespace sorto
