#pragma once

#include <cstddef>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

#include "arguments.hpp"
#include "sorto/result.hpp"
#include "sorto/story.hpp"

namespace sorto::cli {

struct Io {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
};

using CommandFunction = int (*)(const Arguments& args, Io& io);

struct Command {
  std::string_view name{};
  std::string_view synopsis{};  // the usage line after "usage: "
  std::string_view summary{};   // one line for the command list
  std::string_view details{};   // the rest of its --help text
  std::span<const OptionRule> options{};
  std::size_t max_positionals = 0;
  bool reads_session = false;          // FILE, or standard input when absent or "-"
  CommandFunction function = nullptr;  // nullptr: not part of this build yet
};

// Every command of the tool, in the order the help lists them.
std::span<const Command> all_commands();

// The bytes of the file at `path`, at most `limit_bytes`, or of standard input when `path` is "-",
// where one byte more is read and the parser, whose limit `limit_bytes` is, refuses them.
Result<std::string> read_input(const std::string& path, std::istream& in, std::size_t limit_bytes);

// The session named by the command's FILE argument, or standard input when it is absent or "-":
// read with the session file limit, decoded, migrated and validated as a Load does it.
Result<Current> read_session(const Arguments& args, std::istream& in);

// The bytes on standard output when `path` is "-"; otherwise a new file at `path` (with the
// extension added when it has none and nothing is at `path`), and its path printed.
int write_output(Io& io, const std::string& path, std::string_view bytes, std::string_view extension);

// The document and exactly one line break on standard output.
int print_line(Io& io, std::string_view text);
// The message and one line break on standard error, nothing on standard output.
int report_failure(Io& io, std::string_view message);

// Wrong arguments found by the command itself: its usage text on standard error.
int command_usage_error(Io& io, std::string_view command_name, std::string_view reason);

// The storyboard as the Standard MIDI File that export writes.
Result<std::string> export_midi(const Current& session);

int run_demo(const Arguments& args, Io& io);
int run_refresh(const Arguments& args, Io& io);
int run_render(const Arguments& args, Io& io);
int run_validate(const Arguments& args, Io& io);
int run_import(const Arguments& args, Io& io);
int run_compile(const Arguments& args, Io& io);
int run_export(const Arguments& args, Io& io);
int run_inspect(const Arguments& args, Io& io);
int run_names(const Arguments& args, Io& io);

}  // namespace sorto::cli
