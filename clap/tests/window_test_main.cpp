/*
 * Runs a real-window test program: listing tests goes straight to GoogleTest, while every other
 * run first needs an X display and keeps GL's driver loaded.
 */
#include "window_test_main.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "x11_test_window.hpp"

namespace sorto::testing {

int run_window_test_program(int argc, char** argv, const WindowTestMode& mode) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--gtest_list_tests") == 0) {
      ::testing::InitGoogleTest(&argc, argv);
      return RUN_ALL_TESTS();
    }
  }
  VirtualDisplay display;
  if (!display.ready()) {
    std::fprintf(stderr, "no X display: %s\n", display.error().c_str());
    return 1;
  }
  keep_gl_driver_loaded();
  // `mode` gets the arguments without the program name, and an empty result falls through to the
  // tests.
  if (mode) {
    if (const std::optional<int> status = mode(std::vector<std::string>(argv + 1, argv + argc), display))
      return *status;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

}  // namespace sorto::testing
