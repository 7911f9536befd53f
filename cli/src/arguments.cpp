/*
 * Turns the words after a command name into positionals, valued options and flags, checking each
 * long option against the command's declared rules. parse_arguments makes one left-to-right pass
 * and stops at the first error or at a help word. value() returns a pointer into the values map,
 * so it stays valid only while the Arguments object lives.
 */
#include "arguments.hpp"

#include <algorithm>

namespace sorto::cli {

const std::string* Arguments::value(std::string_view option) const {
  const auto found = values.find(option);
  return found == values.end() ? nullptr : &found->second;
}

Result<Arguments> parse_arguments(const std::vector<std::string>& words, std::span<const OptionRule> options,
                                  std::size_t max_positionals) {
  Arguments parsed;
  bool options_ended = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // A lone "-" has size 1, so it counts as a positional (standard input or output). After "--",
    // every word is a positional, including "--help".
    const bool is_option = !options_ended && word.size() > 1 && word[0] == '-';
    if (!is_option) {
      // The limit is checked before the word is added, so with max_positionals 0 any positional
      // fails.
      if (parsed.positionals.size() == max_positionals) return fail("unexpected argument '" + word + "'");
      parsed.positionals.push_back(word);
      continue;
    }
    if (word == "--") {
      options_ended = true;
      continue;
    }
    // Help returns at once, so later words are never checked. Errors in earlier words have already
    // failed.
    if (word == "--help" || word == "-h") {
      parsed.help = true;
      return parsed;
    }
    // Single-dash options other than -h, such as "-x", are refused here.
    if (word.rfind("--", 0) != 0) return fail("unknown option '" + word + "'");

    const std::size_t equals = word.find('=');
    // For "--out=dir", equals is 5, so the name is substr(2, 3), which gives "out".
    const std::string name = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const auto declared = std::find_if(options.begin(), options.end(),
                                       [&](const OptionRule& option) { return option.name == name; });
    if (declared == options.end()) return fail("unknown option '--" + name + "'");
    // A repeated option fails even when both values are equal.
    if (parsed.values.contains(name) || parsed.flags.contains(name)) {
      return fail("option '--" + name + "' given twice");
    }
    if (!declared->takes_value) {
      if (equals != std::string::npos) return fail("option '--" + name + "' takes no value");
      parsed.flags.insert(name);
      continue;
    }
    std::string value;
    if (equals != std::string::npos) {
      value = word.substr(equals + 1);
    } else if (i + 1 < words.size()) {
      // The next word becomes the value even when it starts with "-", so "--out -" means standard
      // output.
      value = words[++i];
    }
    // Both "--out=" and a trailing "--out" with nothing after it end up here.
    if (value.empty()) return fail("option '--" + name + "' needs a value");
    parsed.values.emplace(name, std::move(value));
  }
  return parsed;
}

}  // namespace sorto::cli
