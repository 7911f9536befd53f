/*
 * Runs session saves and loads and MIDI exports and imports on one worker thread, and hands each
 * outcome to the editor through the job slot. run claims the slot, joins the previous worker and
 * starts a new thread. work gets a path through PathSource, from typed text or a dialog, and calls
 * the matching perform overload. It pushes one result tagged with the session revision read at
 * launch, even when perform throws a std::exception.
 */
#include "sorto/app/operations.hpp"

#include <cerrno>
#include <exception>
#include <system_error>
#include <utility>

#include "platform_file.hpp"
#include "platform_thread.hpp"
#include "sorto/app/files.hpp"
#include "sorto/midi/reader.hpp"
#include "sorto/midi/writer.hpp"
#include "sorto/session_json.hpp"

namespace sorto {
namespace {

// The path to work on, or the result that ends the operation (canceled, or the dialog's failure).
using PathOrResult = std::variant<std::string, JobResult>;

// Where an operation's path comes from: the user's typing or the dialog.
struct PathSource {
  FileDialogs& dialogs;
  std::string& last_folder;

  // A typed path resolves against the last folder used, or the home folder when none has been used
  // yet; a dialog cancel or failure ends the operation as its result. In either case, the chosen
  // path's folder becomes the new last folder if it exists.
  PathOrResult choose(DialogPurpose purpose, const std::optional<std::string>& typed) {
    std::string path;
    if (typed) {
      const std::optional<std::string> home = platform::home_folder();
      path = resolve_typed_path(*typed, last_folder.empty() ? home.value_or("") : last_folder);
    } else {
      DialogOutcome outcome = dialogs.ask(purpose);
      if (std::holds_alternative<DialogCanceled>(outcome)) return JobResult{Canceled{}};
      if (auto* failure = std::get_if<Failure>(&outcome)) return JobResult{std::move(*failure)};
      path = std::move(std::get<DialogChoice>(outcome).path);
    }
    if (std::optional<std::string> folder = existing_folder_of(path)) last_folder = std::move(*folder);
    return path;
  }
};

JobResult perform(PathSource& source, const SaveSession& save) {
  PathOrResult chosen = source.choose(DialogPurpose::SaveSession, save.path);
  if (auto* ended = std::get_if<JobResult>(&chosen)) return std::move(*ended);
  // The default extension is added only when saving and exporting; loads and imports use the
  // chosen path as it is.
  const std::string path = with_default_extension(std::get<std::string>(chosen), SESSION_EXTENSION);
  const auto bytes = encode_session(save.session);
  if (!bytes) return fail(bytes.error());
  if (const Status written = write_new_file(path, *bytes); !written) return fail(written.error());
  return Saved{path};
}

JobResult perform(PathSource& source, const LoadSession& load) {
  PathOrResult chosen = source.choose(DialogPurpose::LoadSession, load.path);
  if (auto* ended = std::get_if<JobResult>(&chosen)) return std::move(*ended);
  const auto bytes = read_limited(std::get<std::string>(chosen), SESSION_FILE_LIMIT);
  if (!bytes) return fail(bytes.error());
  auto session = load_session(*bytes);
  if (!session) return fail(session.error());
  return Loaded{std::move(session).value()};
}

JobResult perform(PathSource& source, const ExportStory& story) {
  PathOrResult chosen = source.choose(DialogPurpose::ExportMidi, story.path);
  if (auto* ended = std::get_if<JobResult>(&chosen)) return std::move(*ended);
  const std::string path = with_default_extension(std::get<std::string>(chosen), MIDI_EXTENSION);
  const auto bytes = export_bytes(story);
  if (!bytes) return fail(bytes.error());
  if (const Status written = write_new_file(path, *bytes); !written) return fail(written.error());
  return Exported{path};
}

JobResult perform(PathSource& source, const ImportMidi& import) {
  PathOrResult chosen = source.choose(DialogPurpose::ImportMidi, import.path);
  if (auto* ended = std::get_if<JobResult>(&chosen)) return std::move(*ended);
  const auto bytes = read_limited(std::get<std::string>(chosen), MIDI_FILE_LIMIT);
  if (!bytes) return fail(bytes.error());
  auto file = parse_midi_file(*bytes);
  if (!file) return fail(file.error());
  return Imported{std::move(file).value()};
}

}  // namespace

Result<std::string> export_bytes(const ExportStory& story) {
  return write_midi_file(story.timeline, story.performance, story.tempo, story.meter.beats, story.meter.unit);
}

OperationRunner::OperationRunner(std::shared_ptr<SessionLink> link, std::unique_ptr<FileDialogs> dialogs)
    : link_(std::move(link)), dialogs_(std::move(dialogs)) {}

OperationRunner::~OperationRunner() {
  // The host unloads the module after destroying the plug-in: the worker must be gone by then.
  dialogs_->interrupt();
  // Holding worker_mutex_ keeps run from replacing worker_ while it is being joined here.
  std::lock_guard lock(worker_mutex_);
  if (worker_.joinable()) worker_.join();
}

Status OperationRunner::run(Operation operation) {
  // A run while another operation is in flight, or while its result has not been taken yet, is
  // refused here.
  if (!link_->jobs.try_begin_operation()) return fail(messages::OPERATION_RUNNING);
  // This revision is pushed along with the result, recording what the session was when the
  // operation began.
  const std::uint64_t launch_revision = link_->store.session_revision();
  std::lock_guard lock(worker_mutex_);
  // The slot was free, so the previous operation has handed its result over and is ending.
  if (worker_.joinable()) worker_.join();
  try {
    worker_ = std::thread(&OperationRunner::work, this, std::move(operation), launch_revision);
  } catch (const std::system_error& error) {
    // No worker was started, so nothing would ever push a result and free the slot; it is released
    // here instead.
    link_->jobs.end_operation();
    return fail(error.code().message());
  }
  return Status::success();
}

void OperationRunner::work(Operation operation, std::uint64_t launch_revision) {
  platform::name_this_thread("motif-worker");
  JobResult result = Canceled{};
  try {
    PathSource source{*dialogs_, last_folder_};
    // std::visit picks the perform overload for the operation's alternative; ordinary failures
    // come back as a JobResult, not as exceptions.
    result = std::visit([&source](const auto& op) { return perform(source, op); }, operation);
  } catch (const std::exception&) {
    // Only running out of memory gets here; the editor still needs its one result.
    result = fail(std::generic_category().message(ENOMEM));
  }
  // Pushing the result is the worker's last step, and the slot stays busy until the editor takes
  // it, which is why run can join right after claiming the slot.
  link_->jobs.push_job_result(std::move(result), launch_revision);
}

}  // namespace sorto
