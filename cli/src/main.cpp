#include <iostream>
#include <string>
#include <vector>

#include "sorto/cli/run.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {
// Arguments arrive as UTF-16 on Windows; the tool works in UTF-8 throughout.
std::string to_utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  out.pop_back();
  return out;
}
}  // namespace
#endif

namespace {

int run_with_standard_streams(const std::vector<std::string>& args) {
  const int status = sorto::cli::run(args, std::cin, std::cout, std::cerr);
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "Cannot write to standard output.\n";
    return sorto::cli::EXIT_FAILED;
  }
  return status;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  // Documents and MIDI bytes pass through unchanged, and messages end in a bare line feed as on
  // every platform: no CR LF translation.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(to_utf8(argv[i]));
  return run_with_standard_streams(args);
}
#else
int main(int argc, char** argv) {
  return run_with_standard_streams(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
