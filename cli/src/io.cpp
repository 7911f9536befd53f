#include <algorithm>
#include <array>
#include <cerrno>
#include <istream>
#include <ostream>
#include <system_error>

#include "command.hpp"
#include "sorto/app/files.hpp"
#include "sorto/cli/run.hpp"
#include "sorto/session_json.hpp"

namespace sorto::cli {
namespace {

// Standard input is not a file, so it has no file limit: it is read one byte past the limit and
// the parser's own limit names what is too large ("Session exceeds ...", "MIDI file exceeds ...").
Result<std::string> read_stream_up_to(std::istream& in, std::size_t max_bytes) {
  std::string bytes;
  std::array<char, 64 * 1024> buffer;
  while (bytes.size() < max_bytes && in) {
    const std::size_t want = std::min(buffer.size(), max_bytes - bytes.size());
    in.read(buffer.data(), static_cast<std::streamsize>(want));
    bytes.append(buffer.data(), static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) return fail(std::generic_category().message(EIO));
  return bytes;
}

}  // namespace

Result<std::string> read_input(const std::string& path, std::istream& in, std::size_t limit_bytes) {
  return path == "-" ? read_stream_up_to(in, limit_bytes + 1) : read_limited(path, limit_bytes);
}

Result<Current> read_session(const Arguments& args, std::istream& in) {
  const std::string* file = args.first_positional();
  const auto bytes = read_input(file == nullptr ? "-" : *file, in, SESSION_FILE_LIMIT);
  if (!bytes) return fail(bytes.error());
  return load_session(*bytes);
}

int write_output(Io& io, const std::string& path, std::string_view bytes, std::string_view extension) {
  if (path == "-") {
    io.out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return EXIT_OK;
  }
  const std::string target = new_file_path(path, extension);
  if (const Status written = write_new_file(target, bytes); !written)
    return report_failure(io, written.error());
  return print_line(io, target);
}

int print_line(Io& io, std::string_view text) {
  io.out << text << '\n';
  return EXIT_OK;
}

int report_failure(Io& io, std::string_view message) {
  io.err << message << '\n';
  return EXIT_FAILED;
}

}  // namespace sorto::cli
