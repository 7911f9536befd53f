#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace sorto::cli {

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;

// One invocation of the `sorto` tool. `args` are the words after the program name; the streams
// stand for standard input, output and error. Returns the exit status.
int run(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace sorto::cli
