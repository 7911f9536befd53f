#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "sorto/cli/run.hpp"
#include "sorto/testing/support.hpp"

namespace sorto::cli {

// One in-process run of the tool: exit status and both output streams.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

inline Outcome run_tool(const std::vector<std::string>& args, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  const int status = run(args, in, out, err);
  return {status, out.str(), err.str()};
}

using testing::read_file;

}  // namespace sorto::cli
