#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "virtual_display.hpp"

namespace sorto::testing {

// One of a real-window test program's own modes (screenshots, measurements) when its arguments
// ask for it: the mode's exit status, or nothing to run the tests.
using WindowTestMode = std::function<std::optional<int>(const std::vector<std::string>& arguments,
                                                        const VirtualDisplay& display)>;

// The main of a real-window test program. Listing the tests (CTest's discovery at build time)
// needs no display; anything else gets one (a virtual X server when DISPLAY is unset) with GL's
// driver kept loaded, then `mode` or the tests.
int run_window_test_program(int argc, char** argv, const WindowTestMode& mode = {});

}  // namespace sorto::testing
