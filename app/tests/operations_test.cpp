/*
 * Drives OperationRunner through save, load, MIDI export and MIDI import, with the dialog answered
 * by ScriptedDialogs or, off Windows, by a fake zenity or kdialog program. After each run the test
 * polls the SessionLink's job slot for the single FinishedJob that the runner pushes. The
 * fixture's TearDown destroys the runner before it checks that the slot is empty, so every
 * operation must deliver exactly one result and every test must take it. Written files are
 * compared with encode_session and write_midi_file output. Messages are compared with the
 * program's message templates filled with the system's error text.
 */
#include "sorto/app/operations.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "sorto/app/files.hpp"
#include "sorto/midi/reader.hpp"
#include "sorto/midi/writer.hpp"
#include "sorto/render.hpp"
#include "sorto/session_json.hpp"
#include "sorto/testing/support.hpp"
#include "sorto/text.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fake_dialog_program.hpp"
#endif

namespace sorto {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;

// Hands out the outcomes it was given in order, then cancels. While held, an ask waits until it is
// released or interrupted, as a dialog waits for the user.
class ScriptedDialogs final : public FileDialogs {
 public:
  // Outcomes go into a deque so that ask can pop them from the front in the order given.
  explicit ScriptedDialogs(std::vector<DialogOutcome> outcomes)
      : outcomes_(outcomes.begin(), outcomes.end()) {}

  // Records the purpose and notifies first, so wait_until_asked wakes even while this ask is held.
  // An interrupted ask consumes no outcome. Once the script is used up, every further ask returns
  // DialogCanceled; for example, a third ask after two scripted outcomes cancels.
  DialogOutcome ask(DialogPurpose purpose) override {
    std::unique_lock lock(mutex_);
    asked_.push_back(purpose);
    changed_.notify_all();
    changed_.wait(lock, [&] { return !held_ || interrupted_; });
    if (interrupted_ || outcomes_.empty()) return DialogCanceled{};
    DialogOutcome next = std::move(outcomes_.front());
    outcomes_.pop_front();
    return next;
  }

  // The flag is never reset, so every later ask also returns DialogCanceled at once.
  void interrupt() override {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
    changed_.notify_all();
  }

  // Takes effect only for an ask that reaches its wait after this call, so tests call it before
  // starting the operation.
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  // Wakes a held ask so that it re-checks the flags and takes its outcome.
  void release() {
    std::lock_guard lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }
  // Returns once any ask has recorded a purpose, meaning the worker is inside the dialog.
  void wait_until_asked() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !asked_.empty(); });
  }
  // Returns a copy taken under the lock, so a test can inspect it while the worker may still be
  // asking.
  std::vector<DialogPurpose> asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<DialogOutcome> outcomes_;
  std::vector<DialogPurpose> asked_;
  bool held_ = false;
  bool interrupted_ = false;
};

// The one result of the running operation.
FinishedJob wait_for_job(SessionLink& link) {
  // Polls every millisecond for up to 30 seconds. On timeout it records a test failure and returns
  // Canceled with revision 0, so the caller's checks still run and report the mismatch.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < give_up) {
    if (auto job = link.jobs.take_job_result()) return std::move(*job);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ADD_FAILURE() << "no result";
  return {Canceled{}, 0};
}

// Gives a readable placeholder when the result is not a Failure, for use in assertion messages.
std::string failure_of(const FinishedJob& job) {
  const auto* failure = std::get_if<Failure>(&job.result);
  return failure == nullptr ? "(no failure)" : failure->message;
}

// Produces the text that std::generic_category gives for an errno value, which the expected
// messages embed.
std::string system_text(int error) { return std::generic_category().message(error); }

// The system's own words for an error differ on Windows; everything around them must not.
void expect_message(const std::string& actual, const std::string& expected) {
#ifdef _WIN32
  // For an expected text of the form "A: B", only the prefix through the last ": " must match
  // exactly, because B comes from the system. The fixed advice at the end is checked separately
  // when it is expected.
  const std::size_t cut = expected.rfind(": ");
  if (cut == std::string::npos) {
    EXPECT_EQ(actual, expected);  // the program's own words only
    return;
  }
  EXPECT_EQ(actual.substr(0, cut + 2), expected.substr(0, cut + 2));
  const std::string_view tail = ". Choose a new filename if it already exists.";
  if (expected.ends_with(tail)) {
    EXPECT_TRUE(actual.ends_with(tail)) << actual;
  }
#else
  EXPECT_EQ(actual, expected);
#endif
}

// A nullopt path means the runner must ask the export dialog. The timeline is rendered from the
// demo session, the same input that midi_bytes uses.
ExportStory story_export(std::optional<std::string> path) {
  const Current session = demo_session();
  return {std::move(path), render_storyboard(session).value(), session.performance, session.tempo,
          session.settings.meter};
}

// Produces the bytes any export of the demo session should write, by calling the writer directly
// with the same inputs.
std::string midi_bytes() {
  const ExportStory story = story_export(std::nullopt);
  return write_midi_file(story.timeline, story.performance, story.tempo, story.meter.beats, story.meter.unit)
      .value();
}

// Sorted so that listings taken before and after a run can be compared regardless of directory
// order.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

#ifdef __linux__
// Whether a thread of this process carries the worker's name.
bool worker_thread_exists() {
  // Each entry under /proc/self/task is one thread. Its comm file holds the thread's name followed
  // by a newline.
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    if (read_file((task.path() / "comm").string()) == "motif-worker\n") return true;
  }
  return false;
}

// A joined thread leaves the process's thread list a moment after the join returns.
bool worker_thread_ends() {
  // Polls for up to about one second before giving its answer.
  for (int i = 0; i < 1000 && worker_thread_exists(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return !worker_thread_exists();
}
#endif

class OperationsTest : public ::testing::Test {
 protected:
  // Assigning a new runner destroys the previous one, so each call starts from a fresh dialog
  // script. The raw dialogs pointer is valid only while this runner lives.
  void start_runner(std::vector<DialogOutcome> outcomes = {}) {
    auto scripted = std::make_unique<ScriptedDialogs>(std::move(outcomes));
    dialogs = scripted.get();
    runner = std::make_unique<OperationRunner>(link, std::move(scripted));
  }

  // Run refuses only while another operation is busy, so a failed start still leaves the polling
  // to report "no result".
  FinishedJob run_to_end(Operation operation) {
    const Status started = runner->run(std::move(operation));
    EXPECT_TRUE(started.ok()) << started.error();
    return wait_for_job(*link);
  }

  // Destroying the runner first ends any operation still waiting, so its result has been pushed
  // before the emptiness check.
  void TearDown() override {
    runner.reset();
    // Every operation handed back exactly one result, and each test took it.
    EXPECT_FALSE(link->jobs.take_job_result().has_value());
  }

  // Shared with each runner, which pushes its results into link->jobs.
  std::shared_ptr<SessionLink> link = std::make_shared<SessionLink>();
  TempDir dir;
  ScriptedDialogs* dialogs = nullptr;  // owned by the runner
  std::unique_ptr<OperationRunner> runner;
};

// The save dialog answers without an extension and the runner appends .json; the load dialog then
// picks that file. The name contains a space and a non-ASCII letter.
TEST_F(OperationsTest, SavesWithTheJsonExtensionAndLoadsItBack) {
  const std::string chosen = dir.path("Geschichte ü");
  start_runner({DialogChoice{chosen}, DialogChoice{chosen + ".json"}});
  const Current session = demo_session();

  const FinishedJob saved = run_to_end(SaveSession{session, std::nullopt});
  ASSERT_TRUE(std::holds_alternative<Saved>(saved.result)) << failure_of(saved);
  EXPECT_EQ(std::get<Saved>(saved.result).path, chosen + ".json");
  EXPECT_EQ(read_file(chosen + ".json"), encode_session(session).value());

  const FinishedJob loaded = run_to_end(LoadSession{});
  ASSERT_TRUE(std::holds_alternative<Loaded>(loaded.result)) << failure_of(loaded);
  EXPECT_EQ(std::get<Loaded>(loaded.result).session, session);
  EXPECT_EQ(dialogs->asked(), (std::vector{DialogPurpose::SaveSession, DialogPurpose::LoadSession}));
}

// "taken" gets .json appended and so meets an existing file. Creation fails with EEXIST instead of
// overwriting it.
TEST_F(OperationsTest, SavingOntoAnExistingFileIsRefusedAndLeavesItAlone) {
  const std::string taken = dir.write("taken.json", "keep me");
  start_runner({DialogChoice{dir.path("taken")}});

  const FinishedJob job = run_to_end(SaveSession{demo_session(), std::nullopt});
  expect_message(failure_of(job), fill(messages::CANNOT_CREATE, taken, system_text(EEXIST)));
  EXPECT_EQ(read_file(taken), "keep me");
}

// A typed path skips the dialog and gains .mid. A chosen path that already ends in .midi is
// written as it stands. Each case starts a new runner with its own script.
TEST_F(OperationsTest, ExportsTheTimelineToATypedOrChosenPath) {
  struct Case {
    std::optional<std::string> typed;
    std::optional<std::string> chosen;
    std::string written;
  };
  const Case cases[] = {
      {dir.path("story"), std::nullopt, dir.path("story.mid")},      // typed: the extension added
      {std::nullopt, dir.path("take.midi"), dir.path("take.midi")},  // chosen with its own extension
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    start_runner(c.chosen ? std::vector<DialogOutcome>{DialogChoice{*c.chosen}}
                          : std::vector<DialogOutcome>{});
    const FinishedJob job = run_to_end(story_export(c.typed));
    ASSERT_TRUE(std::holds_alternative<Exported>(job.result)) << failure_of(job);
    EXPECT_EQ(std::get<Exported>(job.result).path, c.written);
    EXPECT_EQ(read_file(c.written), midi_bytes());
    EXPECT_EQ(dialogs->asked().size(), c.chosen ? 1u : 0u);
  }
}

// The typed path runs first and needs no dialog. The nullopt run then consumes the single scripted
// choice, which is why exactly one ask is recorded.
TEST_F(OperationsTest, ImportsATypedPathAsItIsOrTheChosenFile) {
  const std::string bytes = midi_bytes();
  const std::string plain = dir.write("take", bytes);  // no extension is added for reading
  const std::string chosen = dir.write("Motiv ü.mid", bytes);
  start_runner({DialogChoice{chosen}});

  for (const std::optional<std::string>& typed :
       {std::optional<std::string>(plain), std::optional<std::string>()}) {
    const FinishedJob job = run_to_end(ImportMidi{typed});
    ASSERT_TRUE(std::holds_alternative<Imported>(job.result)) << failure_of(job);
    EXPECT_EQ(std::get<Imported>(job.result).file, parse_midi_file(bytes).value());
  }
  EXPECT_EQ(dialogs->asked(), std::vector{DialogPurpose::ImportMidi});
}

// Each operation kind gets a fresh runner scripted to cancel and then fail. The first run must end
// Canceled, and the second must carry the dialog's failure message unchanged.
TEST_F(OperationsTest, ACanceledOrFailedDialogEndsTheOperationWithNothingWritten) {
  const Failure dialog_failure = fail(fill(messages::DIALOG_FAILED, 5));
  const Operation operations[] = {SaveSession{demo_session(), std::nullopt}, LoadSession{},
                                  story_export(std::nullopt), ImportMidi{}};
  for (const Operation& operation : operations) {
    SCOPED_TRACE(operation.index());
    start_runner({DialogCanceled{}, dialog_failure});
    EXPECT_TRUE(std::holds_alternative<Canceled>(run_to_end(operation).result));
    EXPECT_EQ(failure_of(run_to_end(operation)), dialog_failure.message);
  }
  // None of the eight runs created a file in the folder.
  EXPECT_TRUE(names_in(dir.root()).empty());
}

// 17 MiB exceeds the 16 MiB session limit, and 5 MiB exceeds the 4 MiB MIDI limit. The import is
// typed, so only the load consumes the scripted choice.
TEST_F(OperationsTest, FilesOverTheirLimitAreRefused) {
  const std::string session = dir.write("big.json", std::string(17u * 1024 * 1024, ' '));
  const std::string midi = dir.write("big.mid", std::string(5u * 1024 * 1024, '\0'));
  start_runner({DialogChoice{session}});

  EXPECT_EQ(failure_of(run_to_end(LoadSession{})), "File exceeds the 16 MiB limit.");
  EXPECT_EQ(failure_of(run_to_end(ImportMidi{midi})), "File exceeds the 4 MiB limit.");
}

// Each bad input ends in one result carrying the message of the step that refused it.
TEST_F(OperationsTest, BadFilesToReadEndInOneMessage) {
  const std::string session = encode_session(demo_session()).value();
  const std::string midi = midi_bytes();
  // A folder with a MIDI name, so reading it fails with EISDIR.
  fs::create_directory(dir.root() / "folder.mid");
#ifndef _WIN32
  ASSERT_EQ(::mkfifo(dir.path("stream.mid").c_str(), 0600), 0);
#endif
  struct Case {
    std::string path;
    bool session;  // false: MIDI import
    std::string message;
  };
  const std::vector<Case> cases = {
      {dir.write("empty.mid", ""), false, parse_midi_file("").error()},
      {dir.write("cut.mid", midi.substr(0, 30)), false, parse_midi_file(midi.substr(0, 30)).error()},
      {dir.write("words.mid", "not a MIDI file"), false, parse_midi_file("not a MIDI file").error()},
      {dir.write("empty.json", ""), true, load_session("").error()},
      {dir.write("cut.json", session.substr(0, 100)), true, load_session(session.substr(0, 100)).error()},
      {dir.write("a MIDI file.json", midi), true, load_session(midi).error()},
      {dir.path("nowhere/take.mid"), false,
       fill(messages::CANNOT_OPEN, dir.path("nowhere/take.mid"), system_text(ENOENT))},
#ifndef _WIN32
      {dir.path("folder.mid"), false, system_text(EISDIR)},
      {dir.path("stream.mid"), false, parse_midi_file("").error()},  // nobody writes: read as empty
#endif
  };
  // Only session loads ask the dialog, so their choices are scripted in case order. MIDI cases
  // pass typed paths instead.
  std::vector<DialogOutcome> loads;
  for (const Case& c : cases) {
    if (c.session) loads.push_back(DialogChoice{c.path});
  }
  start_runner(loads);
  // Failed reads must neither create nor remove anything; the listing taken afterwards must match
  // this one.
  const std::vector<std::string> before = names_in(dir.root());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const FinishedJob job = run_to_end(c.session ? Operation{LoadSession{}} : Operation{ImportMidi{c.path}});
    expect_message(failure_of(job), c.message);
  }
  EXPECT_EQ(names_in(dir.root()), before);
}

TEST_F(OperationsTest, PathsThatCannotBeWrittenEndInOneMessageAndLeaveNoFile) {
  fs::create_directory(dir.root() / "taken.d");
  struct Case {
    std::string chosen;
    std::string target;
    int error;
  };
  // "nowhere/story" gains .json and fails because its folder is missing. "taken.d" already has an
  // extension, so nothing is appended, and creating it meets the existing folder.
  std::vector<Case> cases = {
      {dir.path("nowhere/story"), dir.path("nowhere/story.json"), ENOENT},
      {dir.path("taken.d"), dir.path("taken.d"), EEXIST},  // a folder by that name
  };
#ifndef _WIN32
  // The superuser writes into read-only folders, so there it proves nothing.
  if (::geteuid() != 0) {
    // With read and execute only, creating story.json inside fails with EACCES.
    fs::create_directory(dir.root() / "locked");
    fs::permissions(dir.root() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    cases.push_back({dir.path("locked/story"), dir.path("locked/story.json"), EACCES});
  }
#endif
  std::vector<DialogOutcome> choices;
  for (const Case& c : cases) choices.push_back(DialogChoice{c.chosen});
  start_runner(choices);
  const std::vector<std::string> before = names_in(dir.root());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    const FinishedJob job = run_to_end(SaveSession{demo_session(), std::nullopt});
    expect_message(failure_of(job), fill(messages::CANNOT_CREATE, c.target, system_text(c.error)));
  }
  EXPECT_EQ(names_in(dir.root()), before);
  // The failed save into the folder's name left nothing inside that folder.
  EXPECT_TRUE(names_in(dir.root() / "taken.d").empty());
}

// Hold keeps the first save inside its dialog, so the slot is still busy when the load is
// attempted and the load is refused. The refused load asks no dialog, so only two asks occur.
TEST_F(OperationsTest, OneOperationAtATime) {
  start_runner({DialogChoice{dir.path("first")}, DialogChoice{dir.path("second")}});
  dialogs->hold();
  ASSERT_TRUE(runner->run(SaveSession{demo_session(), std::nullopt}).ok());
  const Status second = runner->run(LoadSession{});
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), "Wait for the current operation to finish.");

  dialogs->release();
  EXPECT_TRUE(std::holds_alternative<Saved>(wait_for_job(*link).result));
  // Taking the result frees the slot for the next operation.
  EXPECT_TRUE(std::holds_alternative<Saved>(run_to_end(SaveSession{demo_session(), std::nullopt}).result));
  EXPECT_EQ(dialogs->asked().size(), 2u);
}

// While the import waits in its dialog, a commit moves the session from revision 0 to 1. The
// result still carries 0, the revision at launch.
TEST_F(OperationsTest, TheResultCarriesTheRevisionOfItsStart) {
  start_runner({DialogChoice{dir.write("take.mid", midi_bytes())}});
  dialogs->hold();
  ASSERT_TRUE(runner->run(ImportMidi{}).ok());
  dialogs->wait_until_asked();
  Current edited = link->store.snapshot().session;
  edited.tempo = 100;
  ASSERT_TRUE(link->store.commit(0, edited).ok());
  dialogs->release();

  const FinishedJob job = wait_for_job(*link);
  EXPECT_TRUE(std::holds_alternative<Imported>(job.result));
  EXPECT_EQ(job.launch_revision, 0u);
  EXPECT_EQ(link->store.session_revision(), 1u);
}

// The dialog is held and never released, so only the interrupt sent during destruction ends the
// wait. The worker then pushes Canceled, and the thread is joined.
TEST_F(OperationsTest, DestroyingTheRunnerEndsAWaitingDialogAndItsThread) {
  start_runner();
  dialogs->hold();  // never released: only the interrupt ends the wait
  ASSERT_TRUE(runner->run(LoadSession{}).ok());
  dialogs->wait_until_asked();
#ifdef __linux__
  EXPECT_TRUE(worker_thread_exists());
#endif

  runner.reset();
#ifdef __linux__
  EXPECT_TRUE(worker_thread_ends());
#endif
  const auto job = link->jobs.take_job_result();
  ASSERT_TRUE(job.has_value());
  EXPECT_TRUE(std::holds_alternative<Canceled>(job->result));
}

#ifndef _WIN32
// Fake dialog programs run as child processes of the test.
class DialogProgramTest : public ::testing::Test {
 protected:
  // waitpid returning -1 with ECHILD means that no child, live or unreaped, is left.
  void TearDown() override {
    // Every dialog program was reaped.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
  }

  TempDir dir;
  test_support::FakeDialogProgram programs{dir};
};

// Flattens an outcome into one string so that table cases compare as text.
std::string text_of(const DialogOutcome& outcome) {
  if (const auto* choice = std::get_if<DialogChoice>(&outcome)) return "chose " + choice->path;
  if (std::holds_alternative<DialogCanceled>(outcome)) return "canceled";
  return std::get<Failure>(outcome).message;
}

// Exit status 0 with output is a choice, with a trailing newline dropped if present. Status 1 is a
// cancel. Other statuses are failures. A process killed by signal 9 reports 137, that is 128 + 9.
TEST_F(DialogProgramTest, TheExitStatusAndOutputDecideTheOutcome) {
  struct Case {
    std::string commands;
    std::string outcome;
  };
  const Case cases[] = {
      {"printf '%s\\n' '/home/me/Geschichte ü.json'", "chose /home/me/Geschichte ü.json"},
      {"printf '%s' '/home/me/no newline'", "chose /home/me/no newline"},
      {"exit 1", "canceled"},
      {"exit 5", "File dialog failed (5). Enter a path instead."},
      {"kill -KILL $$", "File dialog failed (137). Enter a path instead."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commands);
    programs.install("zenity", c.commands);
    EXPECT_EQ(text_of(make_system_file_dialogs()->ask(DialogPurpose::LoadSession)), c.outcome);
  }
}

// The fake program records one argument per line. The purpose decides the title, whether --save
// appears, and the filter.
TEST_F(DialogProgramTest, EachPurposeHasItsTitleFilterAndMode) {
  struct Case {
    DialogPurpose purpose;
    std::string arguments;
  };
  const Case cases[] = {
      {DialogPurpose::SaveSession,
       "--file-selection\n--title=Save session\n--save\n--file-filter=Storyboard session | *.json\n"},
      {DialogPurpose::LoadSession,
       "--file-selection\n--title=Load session\n--file-filter=Storyboard session | *.json\n"},
      {DialogPurpose::ExportMidi,
       "--file-selection\n--title=Export MIDI\n--save\n--file-filter=MIDI file | *.mid *.midi\n"},
      {DialogPurpose::ImportMidi,
       "--file-selection\n--title=Import MIDI\n--file-filter=MIDI file | *.mid *.midi\n"},
  };
  programs.install("zenity", "exit 1");
  for (const Case& c : cases) {
    EXPECT_TRUE(std::holds_alternative<DialogCanceled>(make_system_file_dialogs()->ask(c.purpose)));
    EXPECT_EQ(programs.arguments("zenity"), c.arguments);
  }
}

// With neither program installed, the failure carries ENOENT as its code. Once kdialog exists it
// is used, with its own argument form.
TEST_F(DialogProgramTest, KdialogServesWhenZenityIsMissingAndNeitherFails) {
  EXPECT_EQ(text_of(make_system_file_dialogs()->ask(DialogPurpose::ImportMidi)),
            fill(messages::DIALOG_FAILED, ENOENT));

  programs.install("kdialog", "printf '%s\\n' /music/take.mid");
  EXPECT_EQ(text_of(make_system_file_dialogs()->ask(DialogPurpose::ExportMidi)), "chose /music/take.mid");
  EXPECT_EQ(programs.arguments("kdialog"),
            "--title\nExport MIDI\n--getsavefilename\n.\nMIDI file (*.mid *.midi)\n");
}

// The interrupt arrives while the program is running. The stubborn case starts a child that keeps
// the output pipe open, so the interrupt must end more than the shell itself.
TEST_F(DialogProgramTest, InterruptEndsAWaitingDialog) {
  struct Case {
    const char* name;
    std::string commands;
  };
  const Case cases[] = {
      {"waits", programs.waiting()},
      // Ignores SIGTERM, so only the kill that follows ends it; its own child holds the output.
      {"stubborn", "trap '' TERM; : > '" + programs.started_path() + "'; while :; do /bin/sleep 1; done"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(programs.started_path());
    programs.install("zenity", c.commands);
    const auto dialogs = make_system_file_dialogs();
    DialogOutcome outcome = DialogChoice{};
    // ask blocks until the program ends, so it runs on its own thread while the test interrupts
    // it.
    std::thread asking([&] { outcome = dialogs->ask(DialogPurpose::SaveSession); });
    programs.wait_until_started();
    dialogs->interrupt();
    asking.join();
    EXPECT_TRUE(std::holds_alternative<DialogCanceled>(outcome));
  }
  // After an interrupt nothing starts any more.
  fs::remove(programs.started_path());
  const auto dialogs = make_system_file_dialogs();
  dialogs->interrupt();
  EXPECT_TRUE(std::holds_alternative<DialogCanceled>(dialogs->ask(DialogPurpose::LoadSession)));
  EXPECT_FALSE(programs.started());
}

// First a full save through the fake program, with .json appended to the printed path. Then a
// waiting program is stopped by destroying the runner, which must yield exactly one Canceled
// result.
TEST_F(DialogProgramTest, TheRunnerSavesThroughTheProgramAndStopsItWhenDestroyed) {
  const auto link = std::make_shared<SessionLink>();
  programs.install("zenity", "printf '%s\\n' '" + dir.path("story") + "'");
  {
    OperationRunner runner(link, make_system_file_dialogs());
    ASSERT_TRUE(runner.run(SaveSession{demo_session(), std::nullopt}).ok());
    const FinishedJob job = wait_for_job(*link);
    ASSERT_TRUE(std::holds_alternative<Saved>(job.result)) << failure_of(job);
    EXPECT_EQ(std::get<Saved>(job.result).path, dir.path("story.json"));
  }

  programs.install("zenity", programs.waiting());
  auto runner = std::make_unique<OperationRunner>(link, make_system_file_dialogs());
  ASSERT_TRUE(runner->run(ImportMidi{}).ok());
  programs.wait_until_started();
  runner.reset();
  const auto job = link->jobs.take_job_result();
  ASSERT_TRUE(job.has_value());
  EXPECT_TRUE(std::holds_alternative<Canceled>(job->result));
  EXPECT_FALSE(link->jobs.take_job_result().has_value());
}
#endif

}  // namespace
}  // namespace sorto
