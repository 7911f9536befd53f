#include "sorto/app/operations.hpp"

#include <cerrno>
#include <exception>
#include <system_error>
#include <utility>

#include "platform_thread.hpp"
#include "sorto/app/files.hpp"
#include "sorto/midi/reader.hpp"
#include "sorto/midi/writer.hpp"
#include "sorto/session_json.hpp"

namespace sorto {
namespace {

// The path to work on, or the result that ends the operation (canceled, or the dialog's failure).
using PathOrResult = std::variant<std::string, JobResult>;

PathOrResult choose_path(FileDialogs& dialogs, DialogPurpose purpose,
                         const std::optional<std::string>& typed) {
  if (typed) return *typed;
  DialogOutcome outcome = dialogs.ask(purpose);
  if (auto* choice = std::get_if<DialogChoice>(&outcome)) return std::move(choice->path);
  if (std::holds_alternative<DialogCanceled>(outcome)) return JobResult{Canceled{}};
  return JobResult{std::get<Failure>(std::move(outcome))};
}

JobResult perform(FileDialogs& dialogs, const SaveSession& save) {
  PathOrResult chosen = choose_path(dialogs, DialogPurpose::SaveSession, std::nullopt);
  if (auto* ended = std::get_if<JobResult>(&chosen)) return std::move(*ended);
  const std::string path = with_default_extension(std::get<std::string>(chosen), SESSION_EXTENSION);
  const auto bytes = encode_session(save.session);
  if (!bytes) return fail(bytes.error());
  if (const Status written = write_new_file(path, *bytes); !written) return fail(written.error());
  return Saved{path};
}

JobResult perform(FileDialogs& dialogs, const LoadSession&) {
  PathOrResult chosen = choose_path(dialogs, DialogPurpose::LoadSession, std::nullopt);
  if (auto* ended = std::get_if<JobResult>(&chosen)) return std::move(*ended);
  const auto bytes = read_limited(std::get<std::string>(chosen), SESSION_FILE_LIMIT);
  if (!bytes) return fail(bytes.error());
  auto session = load_session(*bytes);
  if (!session) return fail(session.error());
  return Loaded{std::move(session).value()};
}

JobResult perform(FileDialogs& dialogs, const ExportStory& story) {
  PathOrResult chosen = choose_path(dialogs, DialogPurpose::ExportMidi, story.path);
  if (auto* ended = std::get_if<JobResult>(&chosen)) return std::move(*ended);
  const std::string path = with_default_extension(std::get<std::string>(chosen), MIDI_EXTENSION);
  const auto bytes = export_bytes(story);
  if (!bytes) return fail(bytes.error());
  if (const Status written = write_new_file(path, *bytes); !written) return fail(written.error());
  return Exported{path};
}

JobResult perform(FileDialogs& dialogs, const ImportMidi& import) {
  PathOrResult chosen = choose_path(dialogs, DialogPurpose::ImportMidi, import.path);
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
  std::lock_guard lock(worker_mutex_);
  if (worker_.joinable()) worker_.join();
}

Status OperationRunner::run(Operation operation) {
  if (!link_->try_begin_operation()) return fail(messages::OPERATION_RUNNING);
  const std::uint64_t launch_revision = link_->session_revision();
  std::lock_guard lock(worker_mutex_);
  // The slot was free, so the previous operation has handed its result over and is ending.
  if (worker_.joinable()) worker_.join();
  try {
    worker_ = std::thread(&OperationRunner::work, this, std::move(operation), launch_revision);
  } catch (const std::system_error& error) {
    link_->end_operation();
    return fail(error.code().message());
  }
  return Status::success();
}

void OperationRunner::work(Operation operation, std::uint64_t launch_revision) {
  platform::name_this_thread("motif-worker");
  JobResult result = Canceled{};
  try {
    result = std::visit([this](const auto& op) { return perform(*dialogs_, op); }, operation);
  } catch (const std::exception&) {
    // Only running out of memory gets here; the editor still needs its one result.
    result = fail(std::generic_category().message(ENOMEM));
  }
  link_->push_job_result(std::move(result), launch_revision);
}

}  // namespace sorto
