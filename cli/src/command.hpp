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
  std::span<const OptionSpec> options{};
  std::size_t max_positionals = 0;
  bool reads_session = false;          // FILE, or standard input when absent or "-"
  CommandFunction function = nullptr;  // nullptr: not part of this build yet
};

// Every command of the tool, in the order the help lists them.
std::span<const Command> all_commands();

// The session named by the command's FILE argument, or standard input when it is absent or "-":
// read with the session file limit, decoded, migrated and validated as a Load does it.
Result<Current> read_session(const Arguments& args, std::istream& in);

// The document and exactly one line break on standard output.
int print_line(Io& io, std::string_view text);
// The message and one line break on standard error, nothing on standard output.
int report_failure(Io& io, std::string_view message);

int run_demo(const Arguments& args, Io& io);
int run_refresh(const Arguments& args, Io& io);
int run_render(const Arguments& args, Io& io);
int run_validate(const Arguments& args, Io& io);

}  // namespace sorto::cli
