// A drop target of our own for the drag tests, in a process of its own: the window of
// xdnd_target_window.hpp until the drag ends for it.
//   xdnd_drop_target EXPECTED LEFT TOP [--refuse | --proxy]
// Prints "ready" once its window is on the screen. Exit status: 0 the dropped file matched, 1 it
// did not (or could not be read), 2 nothing happened in time, 3 the drag left without a drop.
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "xdnd_target_window.hpp"

namespace {

constexpr auto GIVE_UP = std::chrono::seconds(30);
constexpr int NOTHING_HAPPENED = 2;

}  // namespace

int main(int argc, char** argv) {
  using sorto::testing::XdndTargetWindow;
  if (argc < 4) {
    std::fprintf(stderr, "usage: xdnd_drop_target EXPECTED LEFT TOP [--refuse | --proxy]\n");
    return 64;
  }
  XdndTargetWindow::Mode mode = XdndTargetWindow::Mode::Accept;
  if (argc > 4 && std::strcmp(argv[4], "--refuse") == 0) mode = XdndTargetWindow::Mode::Refuse;
  if (argc > 4 && std::strcmp(argv[4], "--proxy") == 0) mode = XdndTargetWindow::Mode::Proxy;
  XdndTargetWindow target(argv[1], std::atoi(argv[2]), std::atoi(argv[3]), mode);
  if (!target.ok()) return 64;
  std::printf("ready\n");
  std::fflush(stdout);
  const auto give_up = std::chrono::steady_clock::now() + GIVE_UP;
  while (!target.outcome() && std::chrono::steady_clock::now() < give_up) {
    target.pump();
    pollfd watched{target.fd(), POLLIN, 0};
    poll(&watched, 1, 100);
  }
  if (!target.outcome()) std::fprintf(stderr, "drop target: nothing happened in time\n");
  return target.outcome() ? static_cast<int>(*target.outcome()) : NOTHING_HAPPENED;
}
