#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sorto/result.hpp"

namespace sorto::cli {

// One option a command accepts.
struct OptionRule {
  std::string_view name;  // without the leading "--"
  bool takes_value = false;
};

struct Arguments {
  std::vector<std::string> positionals;
  std::map<std::string, std::string, std::less<>> values;
  std::set<std::string, std::less<>> flags;
  bool help = false;

  const std::string* value(std::string_view option) const;
  bool flag(std::string_view option) const { return flags.contains(option); }
  // The first positional, or nullptr when there is none.
  const std::string* first_positional() const { return positionals.empty() ? nullptr : &positionals.front(); }
};

// Parses the words after the command name. "--name VALUE" and "--name=VALUE" both work,
// "--" ends the options and "-" is an ordinary argument (standard input or output).
// A failure is the reason for a usage error, without the usage text.
Result<Arguments> parse_arguments(const std::vector<std::string>& words, std::span<const OptionRule> options,
                                  std::size_t max_positionals);

}  // namespace sorto::cli
