/*
 * Gives the window tests an X display: the constructor keeps an already set DISPLAY, else spawns
 * Xvfb with -displayfd, reads the display number it reports on a pipe and exports DISPLAY as ":"
 * plus that number. On failure ready() stays false and error() says why; the destructor stops and
 * reaps only a server it started.
 */
#include "virtual_display.hpp"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace sorto::testing {
namespace {

// Each poll for the next byte of the display number waits at most this long.
constexpr int STARTUP_TIMEOUT_MS = 15000;

// The display number the server writes to its -displayfd pipe once it accepts connections.
std::string read_display_number(int fd) {
  std::string number;
  pollfd watch{fd, POLLIN, 0};
  // Stops at a timeout, end of file, read error or newline; an empty result means no number
  // arrived.
  while (poll(&watch, 1, STARTUP_TIMEOUT_MS) == 1) {
    char c = 0;
    if (read(fd, &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  return number;
}

}  // namespace

VirtualDisplay::VirtualDisplay() {
  const char* display = std::getenv("DISPLAY");
  if (display != nullptr && *display != '\0') {
    ready_ = true;
    return;
  }
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) {
    error_ = "pipe failed";
    return;
  }
  const std::string write_fd = std::to_string(pipe_fds[1]);
  std::vector<std::string> arguments = {"Xvfb",         "-displayfd", write_fd, "-screen", "0",
                                        "2560x1800x24", "-nolisten",  "tcp",    "-noreset"};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only the parent reads the number, so the server gets no read end.
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", 0, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", 0, 0);
  const int spawned = posix_spawnp(&server_, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's write end closed, a server that exits without writing gives end of file
  // instead of a full timeout.
  close(pipe_fds[1]);
  if (spawned != 0) {
    close(pipe_fds[0]);
    server_ = -1;
    error_ = "Xvfb could not be started (scripts/deps.sh installs it)";
    return;
  }
  const std::string number = read_display_number(pipe_fds[0]);
  close(pipe_fds[0]);
  if (number.empty()) {
    error_ = "Xvfb did not report a display";
    return;
  }
  setenv("DISPLAY", (":" + number).c_str(), 1);
  ready_ = true;
}

VirtualDisplay::~VirtualDisplay() {
  // server_ stays -1 when DISPLAY was already set or spawning failed, so nothing is killed then.
  if (server_ <= 0) return;
  kill(server_, SIGTERM);
  int status = 0;
  waitpid(server_, &status, 0);
  unsetenv("DISPLAY");
}

}  // namespace sorto::testing
