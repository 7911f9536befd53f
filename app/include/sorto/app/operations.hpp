#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "sorto/app/session_link.hpp"
#include "sorto/performance.hpp"
#include "sorto/phrase.hpp"
#include "sorto/result.hpp"
#include "sorto/story.hpp"

namespace sorto {

// What a file dialog is asked for; each has its title, filter and default extension.
enum class DialogPurpose : std::uint8_t { SaveSession, LoadSession, ExportMidi, ImportMidi };

struct DialogChoice {
  std::string path;  // UTF-8
};
struct DialogCanceled {};
using DialogOutcome = std::variant<DialogChoice, DialogCanceled, Failure>;

// The system's open and save dialogs. `ask` blocks the calling (worker) thread until the user
// chooses; `interrupt` may come from any other thread and makes a waiting `ask` return soon as
// canceled. It is for shutting down: every later `ask` is canceled at once.
class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  virtual DialogOutcome ask(DialogPurpose purpose) = 0;
  virtual void interrupt() = 0;
};

// The platform's dialogs.
std::unique_ptr<FileDialogs> make_system_file_dialogs();

// The four background operations, each with copies of everything it needs. A path typed by the
// user is taken as it is when absolute, else inside the folder of the last file chosen or typed
// (at first the home folder); with none the operation asks with the dialog.
struct SaveSession {
  Current session;
  std::optional<std::string> path;  // typed; the extension is added when it has none
};
struct LoadSession {
  std::optional<std::string> path;  // typed
};
struct ExportStory {
  std::optional<std::string> path;  // typed; the extension is added when it has none
  Phrase timeline;                  // the rendered storyboard
  PerformanceSettings performance;  // with its compensated_export flag
  double tempo = DEFAULT_TEMPO;
  Meter meter{};
};
struct ImportMidi {
  std::optional<std::string> path;  // typed; no extension is added
};
using Operation = std::variant<SaveSession, LoadSession, ExportStory, ImportMidi>;

// The Standard MIDI File Export writes for the story, whatever the path: the dialog, a typed
// path and a drag out of the editor all take their bytes from here.
Result<std::string> export_bytes(const ExportStory& story);

// Runs one background file operation at a time on a "motif-worker" thread, which hands exactly
// one JobResult back through the session link's job slot. Owned by the plug-in, so an operation
// outlives the editor window that started it; destroying the runner interrupts a waiting dialog
// and waits for the worker, so no thread of ours runs after it.
class OperationRunner {
 public:
  OperationRunner(std::shared_ptr<SessionLink> link, std::unique_ptr<FileDialogs> dialogs);
  ~OperationRunner();
  OperationRunner(const OperationRunner&) = delete;
  OperationRunner& operator=(const OperationRunner&) = delete;

  // Claims the busy flag and starts the operation: "Wait for the current operation to
  // finish." while another runs, or the system's text when no thread can be started.
  Status run(Operation operation);

 private:
  void work(Operation operation, std::uint64_t launch_revision);

  std::shared_ptr<SessionLink> link_;
  std::unique_ptr<FileDialogs> dialogs_;
  // Where the last file chosen or typed lives; only the worker uses it, one worker at a time.
  std::string last_folder_;
  // run and the destructor: both belong on the host's main thread, but a careless host may destroy
  // the plug-in from another.
  std::mutex worker_mutex_;
  std::thread worker_;
};

namespace messages {
inline constexpr std::string_view OPERATION_RUNNING = "Wait for the current operation to finish.";
inline constexpr std::string_view DIALOG_FAILED = "File dialog failed ({}). Enter a path instead.";
}  // namespace messages

}  // namespace sorto
