#include <string>
#include <vector>

#include "command.hpp"
#include "play.hpp"
#include "sorto/app/files.hpp"
#include "sorto/cli/run.hpp"
#include "sorto/session_json.hpp"

namespace sorto::cli {
namespace {

constexpr std::string_view DEFAULT_DEMO_DIR = "sorto-demo";

struct OutputFile {
  std::string name;
  std::string bytes;
};

// Every file of the demo, built before anything touches the disk so that a failure here
// leaves no half-written directory behind.
Result<std::vector<OutputFile>> demo_files(const Current& session) {
  std::vector<OutputFile> files;
  auto document = encode_session(session);
  if (!document) return fail(document.error());
  files.push_back({"demo-session.json", std::move(*document)});
  auto midi = export_midi(session);
  if (!midi) return fail(midi.error());
  files.push_back({"demo-story.mid", std::move(*midi)});
  auto wav = audition_wav(session, DEFAULT_PLAY_RATE);
  if (!wav) return fail(wav.error());
  files.push_back({"demo-story.wav", std::move(*wav)});
  return files;
}

std::string join_path(std::string_view dir, std::string_view name) {
  std::string path(dir);
  if (path.back() != '/' && path.back() != '\\') path += '/';
  path += name;
  return path;
}

}  // namespace

int run_demo(const Arguments& args, Io& io) {
  const std::string* out = args.value("out");
  const std::string dir = out != nullptr ? *out : std::string(DEFAULT_DEMO_DIR);

  const auto files = demo_files(demo_session());
  if (!files) return report_failure(io, files.error());
  // A failure part-way takes away what this run created, so a second try starts afresh.
  CreatedFiles created;
  if (const Status made = created.make_directories(dir); !made) return report_failure(io, made.error());

  // Paths are printed only once every file is written: a failure leaves standard output empty.
  std::vector<std::string> written;
  for (const OutputFile& file : *files) {
    std::string path = join_path(dir, file.name);
    const Status status = created.write_new_file(path, file.bytes);
    if (!status) return report_failure(io, status.error());
    written.push_back(std::move(path));
  }
  created.keep();
  for (const std::string& path : written) print_line(io, path);
  return EXIT_OK;
}

}  // namespace sorto::cli
