#pragma once

#include <sys/types.h>

#include <string>

namespace sorto::testing {

// The X display the window tests use: the one DISPLAY names, or else a virtual X server of our
// own on a free display number, stopped again when this object goes.
class VirtualDisplay {
 public:
  VirtualDisplay();
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  bool ready() const { return ready_; }
  const std::string& error() const { return error_; }
  // The server's process when we started it, else -1.
  pid_t server() const { return server_; }

 private:
  bool ready_ = false;
  pid_t server_ = -1;
  std::string error_;
};

}  // namespace sorto::testing
