// The open and save dialogs of Linux desktops: zenity, else kdialog, run as a child process. The
// chosen path comes back on the child's standard output; exit status 1 means the user canceled.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sorto/app/operations.hpp"
#include "sorto/text.hpp"

extern char** environ;

namespace sorto {
namespace {

using Clock = std::chrono::steady_clock;

// How often a waiting dialog looks whether its child ended or was interrupted.
constexpr int TICK_MS = 100;
// An interrupted child that ignores SIGTERM this long is killed.
constexpr auto KILL_GRACE = std::chrono::seconds(1);
// A path longer than this is no path a dialog chose.
constexpr std::size_t MAX_OUTPUT_BYTES = 64 * 1024;
// How a shell reports a child that a signal ended.
constexpr int SIGNAL_STATUS_BASE = 128;

struct DialogText {
  const char* title;
  bool save;
  const char* filter_name;
  const char* patterns;  // separated by spaces
};

// No extension is given to the programs: the operations that write add it to any path.
DialogText text_for(DialogPurpose purpose) {
  switch (purpose) {
    case DialogPurpose::SaveSession:
      return {"Save session", true, "Storyboard session", "*.json"};
    case DialogPurpose::LoadSession:
      return {"Load session", false, "Storyboard session", "*.json"};
    case DialogPurpose::ExportMidi:
      return {"Export MIDI", true, "MIDI file", "*.mid *.midi"};
    case DialogPurpose::ImportMidi:
      break;
  }
  return {"Import MIDI", false, "MIDI file", "*.mid *.midi"};
}

// The argument vectors of the dialog programs, in the order they are tried.
std::vector<std::vector<std::string>> command_lines(DialogPurpose purpose) {
  const DialogText text = text_for(purpose);
  std::vector<std::string> zenity = {"zenity", "--file-selection", std::string("--title=") + text.title};
  if (text.save) zenity.emplace_back("--save");
  zenity.push_back(std::string("--file-filter=") + text.filter_name + " | " + text.patterns);

  std::vector<std::string> kdialog = {"kdialog",  "--title",
                                      text.title, text.save ? "--getsavefilename" : "--getopenfilename",
                                      ".",        std::string(text.filter_name) + " (" + text.patterns + ")"};
  return {zenity, kdialog};
}

Failure dialog_failed(int number) { return fail(fill(messages::DIALOG_FAILED, number)); }

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { close(); }
  int get() const { return fd_; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Starts the program with its standard output on `output_fd`; 0 or the system error number.
int spawn(const std::vector<std::string>& args, int output_fd, pid_t& pid) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output_fd, STDOUT_FILENO);
  // Nothing to read, and toolkit warnings have no place in the host's log.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // Our descriptors close on exec anyway; this keeps the host's own out of the dialog too.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif

  // The host's threads may block or ignore signals; the dialog must still end on SIGTERM.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  const int error = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return error;
}

// Looks without reaping, so the process id stays ours to signal.
bool has_exited(pid_t pid) {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno != EINTR;
  return info.si_pid == pid;
}

// False once the output is closed.
bool read_some(int fd, std::string& output) {
  char buffer[4096];
  const ssize_t got = ::read(fd, buffer, sizeof buffer);
  if (got < 0) return errno == EINTR;
  if (got == 0) return false;
  output.append(buffer, static_cast<std::size_t>(got));
  return true;
}

bool readable_now(int fd) {
  pollfd watch{fd, POLLIN, 0};
  return ::poll(&watch, 1, 0) > 0;
}

class ProcessDialogs final : public FileDialogs {
 public:
  DialogOutcome ask(DialogPurpose purpose) override {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return dialog_failed(errno);
    Descriptor output(fds[0]);
    Descriptor child_output(fds[1]);

    pid_t pid = 0;
    {
      // Under the lock, so an interrupt either comes first and nothing starts, or finds the child.
      std::lock_guard lock(mutex_);
      if (interrupted_) return DialogCanceled{};
      int error = ENOENT;
      for (const auto& args : command_lines(purpose)) {
        error = spawn(args, child_output.get(), pid);
        if (error != ENOENT) break;  // only a missing program makes way for the next one
      }
      if (error != 0) return dialog_failed(error);
      child_ = pid;
    }
    child_output.close();

    std::string chosen;
    collect_until_exit(output.get(), pid, chosen);
    const std::optional<int> status = reap(pid);
    if (!status) return dialog_failed(errno);
    if (interrupted_) return DialogCanceled{};
    if (chosen.size() > MAX_OUTPUT_BYTES) return dialog_failed(ENAMETOOLONG);
    return outcome(*status, std::move(chosen));
  }

  void interrupt() override {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
    if (child_ > 0) ::kill(child_, SIGTERM);
  }

 private:
  static DialogOutcome outcome(int status, std::string chosen) {
    if (WIFSIGNALED(status)) return dialog_failed(SIGNAL_STATUS_BASE + WTERMSIG(status));
    const int code = WEXITSTATUS(status);
    if (code == 1) return DialogCanceled{};
    if (code != 0) return dialog_failed(code);
    if (!chosen.empty() && chosen.back() == '\n') chosen.pop_back();
    if (chosen.empty()) return DialogCanceled{};  // closed without a choice
    return DialogChoice{std::move(chosen)};
  }

  // Reads the child's output until the child ends. Waiting on the output alone is not enough: a
  // process the dialog started may hold it open after the dialog itself is gone.
  void collect_until_exit(int fd, pid_t pid, std::string& chosen) {
    bool open = true;
    std::optional<Clock::time_point> interrupted_at;
    bool killed = false;
    while (true) {
      pollfd watch{fd, POLLIN, 0};
      const int ready = open ? ::poll(&watch, 1, TICK_MS) : ::poll(nullptr, 0, TICK_MS);
      if (ready > 0) open = read_some(fd, chosen);
      if (open && chosen.size() > MAX_OUTPUT_BYTES) {
        ::kill(pid, SIGKILL);  // no dialog talks this much
        killed = true;
        open = false;
      }
      if (has_exited(pid)) break;
      if (interrupted_ && !interrupted_at) interrupted_at = Clock::now();
      if (interrupted_at && !killed && Clock::now() - *interrupted_at > KILL_GRACE) {
        ::kill(pid, SIGKILL);  // not reaped yet, so still our child
        killed = true;
      }
    }
    while (open && readable_now(fd) && chosen.size() <= MAX_OUTPUT_BYTES) open = read_some(fd, chosen);
  }

  // The wait status, or nothing with errno set. The id is given up before the child is reaped,
  // so an interrupt never signals a process that merely reuses it.
  std::optional<int> reap(pid_t pid) {
    {
      std::lock_guard lock(mutex_);
      child_ = 0;
    }
    int status = 0;
    pid_t reaped = 0;
    do {
      reaped = ::waitpid(pid, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    if (reaped < 0) return std::nullopt;
    return status;
  }

  std::mutex mutex_;
  pid_t child_ = 0;  // the running dialog program until it is reaped; 0 when none
  std::atomic<bool> interrupted_{false};
};

}  // namespace

std::unique_ptr<FileDialogs> make_system_file_dialogs() { return std::make_unique<ProcessDialogs>(); }

}  // namespace sorto
