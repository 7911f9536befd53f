/*
 * Runs one sorto invocation. The first word is either a top-level --help or --version, or a
 * command looked up by name in COMMANDS. The remaining words are parsed against that command's
 * option rules and positional limit, and then its function runs with the three streams bundled
 * into Io. The overview, the per-command help and the usage errors are all built from the same
 * Command records. Usage errors found here exit 2; commands return 0 or 1 themselves, or 2 through
 * command_usage_error.
 */
#include "sorto/cli/run.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <ostream>
#include <string>

#include "command.hpp"
#include "play.hpp"
#include "sorto/version.hpp"

namespace sorto::cli {
namespace {

// Each rule is a name without "--" and whether it takes a value. parse_arguments finds rules by
// name, so their order does not matter.
constexpr std::array<OptionRule, 1> DEMO_OPTIONS = {{{"out", true}}};

constexpr std::array<OptionRule, 4> IMPORT_OPTIONS = {
    {{"track", true}, {"harmony", false}, {"session", true}, {"template", true}}};
constexpr std::array<OptionRule, 1> COMPILE_OPTIONS = {{{"compensate", false}}};
constexpr std::array<OptionRule, 1> EXPORT_OPTIONS = {{{"out", true}}};
constexpr std::array<OptionRule, 2> PLAY_OPTIONS = {{{"out", true}, {"rate", true}}};

// print_command_help appends this paragraph for every command whose reads_session is true.
constexpr std::string_view READS_SESSION =
    "The session is read from FILE, or from standard input when FILE is - or absent, and is\n"
    "checked as the plug-in's Load checks it (16 MiB limit, older documents migrated).\n";

// max_positionals is left at 0, so any positional is a usage error, and DIR can only come from
// --out.
constexpr Command DEMO = {
    .name = "demo",
    .synopsis = "sorto demo [--out DIR]",
    .summary = "write the demo session into a directory",
    .details =
        "Builds the demo session (the demo motif told as an arc) and writes DIR/demo-session.json\n"
        "(as Save writes it), DIR/demo-story.mid (as export writes it) and DIR/demo-story.wav (as\n"
        "play writes it at 48000 Hz). DIR defaults to sorto-demo and is created when missing.\n"
        "Existing files are never overwritten; when one of the files cannot be written, the ones\n"
        "this run wrote are removed again. Prints one line per file written.\n",
    .options = DEMO_OPTIONS,
    .function = run_demo,
};

// No options are declared, so every "--name" except --help is an unknown option.
constexpr Command REFRESH = {
    .name = "refresh",
    .synopsis = "sorto refresh [FILE]",
    .summary = "give every block that does not fit its kept option new options",
    .details =
        "Generates new options for every block that is not kept (and for kept blocks whose\n"
        "chosen option no longer fits) and prints the session document.\n",
    .max_positionals = 1,
    .reads_session = true,
    .function = run_refresh,
};

// RENDER takes at most the one FILE positional and no options.
constexpr Command RENDER = {
    .name = "render",
    .synopsis = "sorto render [FILE]",
    .summary = "render the storyboard into one timeline",
    .details =
        "Renders the storyboard into one timeline, joins applied, and prints it as a phrase\n"
        "record {\"notes\":[...],\"length\":N}.\n",
    .max_positionals = 1,
    .reads_session = true,
    .function = run_render,
};

// VALIDATE takes no options; its only argument is the optional FILE.
constexpr Command VALIDATE = {
    .name = "validate",
    .synopsis = "sorto validate [FILE]",
    .summary = "load and validate a session",
    .details = "Loads and validates a session and prints ok.\n",
    .max_positionals = 1,
    .reads_session = true,
    .function = run_validate,
};

// The positional here is the MIDI file, and the session comes from --session, so reads_session
// stays false. Its details describe session reading themselves instead of getting the shared
// paragraph.
constexpr Command IMPORT = {
    .name = "import",
    .synopsis = "sorto import MIDI [--track N] [--harmony] [--session FILE] [--template NAME]",
    .summary = "apply one note track of a MIDI file to a session",
    .details =
        "Applies note track N of the MIDI file (counted from 1 in the order inspect lists them;\n"
        "default 1) as the editor's track chooser does: as a new motif, or with --harmony as the\n"
        "session's harmony. The session is read from FILE (- for standard input, with the checks\n"
        "of the plug-in's Load) or is the default session when --session is absent. The first\n"
        "motif of an empty storyboard builds it from the template NAME: arc (default),\n"
        "question-answer, breathe or build.\n"
        "Prints the new session document; the status text goes to standard error. MIDI may be -\n"
        "for standard input (4 MiB limit), but not together with --session -.\n",
    .options = IMPORT_OPTIONS,
    .max_positionals = 1,
    .function = run_import,
};

// --compensate is a flag, so "--compensate=yes" fails as "takes no value".
constexpr Command COMPILE = {
    .name = "compile",
    .synopsis = "sorto compile [FILE] [--compensate]",
    .summary = "compile the storyboard into the bounded performance clip",
    .details =
        "Renders the storyboard and compiles it with the session's sound roles, tempo and meter,\n"
        "with attack and release compensation when --compensate is given, then checks the clip\n"
        "the player would receive. Prints {\"events\":[...],\"length\":N,\"lead\":N}, the events in\n"
        "compiled order.\n",
    .options = COMPILE_OPTIONS,
    .max_positionals = 1,
    .reads_session = true,
    .function = run_compile,
};

// --out is declared as taking a value, but its presence is checked by run_export, not by the
// parser.
constexpr Command EXPORT = {
    .name = "export",
    .synopsis = "sorto export [FILE] --out PATH",
    .summary = "write the storyboard as a Standard MIDI File",
    .details =
        "Renders the storyboard and writes it as a Standard MIDI File, compensated when the\n"
        "session asks for compensated export. PATH must not exist yet (as a file, folder or\n"
        "device); a PATH that does not exist gets the extension mid when it has none. The path\n"
        "written is printed. --out - writes the bytes to standard output instead.\n",
    .options = EXPORT_OPTIONS,
    .max_positionals = 1,
    .reads_session = true,
    .function = run_export,
};

// --rate arrives as text; run_play parses it into hertz.
constexpr Command PLAY = {
    .name = "play",
    .synopsis = "sorto play [FILE] --out PATH [--rate HZ]",
    .summary = "render one pass of the storyboard through the internal voices as a WAV file",
    .details =
        "Plays the storyboard once, without looping, through the plug-in's playback path and its\n"
        "internal audition voices (whatever the session's audition output says), in blocks of 512\n"
        "samples at HZ hertz (digits only, default 48000, 8000 to 384000), from the start of the\n"
        "lead-in until the player stops. Writes a stereo 32-bit float WAV file; PATH must not\n"
        "exist yet (as a file, folder or device); a PATH that does not exist gets the extension\n"
        "wav when it has none. The path written is printed. --out - writes the bytes to standard\n"
        "output instead.\n",
    .options = PLAY_OPTIONS,
    .max_positionals = 1,
    .reads_session = true,
    .function = run_play,
};

// No options are declared; the one positional is the MIDI path, or "-" for standard input.
constexpr Command INSPECT = {
    .name = "inspect",
    .synopsis = "sorto inspect MIDI",
    .summary = "list the note tracks of a MIDI file as the importer reads them",
    .details =
        "Reads a Standard MIDI File (at most 4 MiB; - for standard input) as the importer does\n"
        "and prints {\"tempo\":X,\"meter\":{...},\"tracks\":[...]}, tempo and meter null when the\n"
        "file has none.\n",
    .max_positionals = 1,
    .function = run_inspect,
};

// Neither options nor positionals are allowed, so any extra word is a usage error.
constexpr Command NAMES = {
    .name = "names",
    .synopsis = "sorto names",
    .summary = "list the names that sessions and import take",
    .details =
        "Prints the names a session document may use and the meters it may have, from the tables\n"
        "the session reader checks them against, and the templates import takes, as\n"
        "{\"scales\":[...],\"endings\":[...],\"auditions\":[...],\"roles\":[...],\"joins\":[...],\n"
        "\"modes\":[...],\"strategies\":[...],\"meters\":[{\"beats\":B,\"unit\":U},...],\n"
        "\"templates\":[...]}.\n",
    .function = run_names,
};

// In the order the help lists them; the ones without a function come with later work.
constexpr std::array<Command, 10> COMMANDS = {
    DEMO, IMPORT, REFRESH, RENDER, COMPILE, EXPORT, PLAY, INSPECT, VALIDATE, NAMES,
};

// The summaries start two spaces after the longest command name.
constexpr std::size_t SUMMARY_COLUMN =
    std::max_element(COMMANDS.begin(), COMMANDS.end(),
                     [](const Command& a, const Command& b) { return a.name.size() < b.name.size(); })
        ->name.size() +
    2;

// Commands without a function are left out. The longest name, "validate", has 8 characters, so
// SUMMARY_COLUMN is 10 and "demo" is padded with 6 spaces.
void print_overview(std::ostream& out) {
  out << "usage: sorto <command> [arguments]\n\n"
         "Develops a short monophonic motif into a storyboard of variations.\n\n"
         "Commands:\n";
  for (const Command& command : COMMANDS) {
    if (command.function == nullptr) continue;
    out << "  " << command.name << std::string(SUMMARY_COLUMN - command.name.size(), ' ') << command.summary
        << '\n';
  }
  out << "\nJSON goes to standard output, messages to standard error. Exit status: 0 success,\n"
         "1 failed operation, 2 wrong arguments.\n"
         "Run 'sorto <command> --help' for the details of a command.\n"
         "'sorto --version' prints the version.\n";
}

// Top-level errors show the generic usage line and point to the overall help.
int usage_error(std::ostream& err, std::string_view reason) {
  err << "sorto: " << reason << "\n"
      << "usage: sorto <command> [arguments]\n"
      << "Run 'sorto --help' for the commands.\n";
  return EXIT_USAGE;
}

// Shows the reason, the command's own synopsis and a pointer to its --help.
int command_usage_error(std::ostream& err, const Command& command, std::string_view reason) {
  err << "sorto " << command.name << ": " << reason << "\n"
      << "usage: " << command.synopsis << "\n"
      << "Run 'sorto " << command.name << " --help' for details.\n";
  return EXIT_USAGE;
}

// Prints the synopsis, a blank line and the details, then the shared session paragraph when it
// applies.
void print_command_help(std::ostream& out, const Command& command) {
  out << "usage: " << command.synopsis << "\n\n" << command.details;
  if (command.reads_session) out << READS_SESSION;
}

}  // namespace

// The span views a static array, so it stays valid for the whole program.
std::span<const Command> all_commands() { return COMMANDS; }

// Lets command functions report by name. An unknown name falls back to the generic usage text,
// still with exit 2.
int command_usage_error(Io& io, std::string_view command_name, std::string_view reason) {
  const auto command = std::find_if(COMMANDS.begin(), COMMANDS.end(),
                                    [&](const Command& candidate) { return candidate.name == command_name; });
  if (command == COMMANDS.end()) return usage_error(io.err, reason);
  return command_usage_error(io.err, *command, reason);
}

int run(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  // No words at all is a usage error, not the overview.
  if (args.empty()) return usage_error(err, "no command given");
  const std::string& name = args.front();
  // --help and --version count only as the first word, and any words after them are ignored.
  if (name == "--help" || name == "-h") {
    print_overview(out);
    return EXIT_OK;
  }
  if (name == "--version") {
    out << "sorto " << VERSION << '\n';
    return EXIT_OK;
  }
  const auto command = std::find_if(COMMANDS.begin(), COMMANDS.end(),
                                    [&](const Command& candidate) { return candidate.name == name; });
  if (command == COMMANDS.end()) {
    // A dashed word such as "--verbose" is reported as an unknown option. A lone "-" fails the
    // size check and is reported as an unknown command.
    if (name.size() > 1 && name[0] == '-') return usage_error(err, "unknown option '" + name + "'");
    return usage_error(err, "unknown command '" + name + "'");
  }
  // A listed command without a function is known but refused, and it is also hidden from the
  // overview.
  if (command->function == nullptr) {
    return usage_error(err, "the command '" + name + "' is not available in this build");
  }

  // The command name is dropped, so parse_arguments sees only that command's own words.
  const std::vector<std::string> words(args.begin() + 1, args.end());
  const auto parsed = parse_arguments(words, command->options, command->max_positionals);
  // Parse failures get the command's synopsis, not the generic usage text.
  if (!parsed) return command_usage_error(err, *command, parsed.error());
  // Help goes to standard output with exit 0, and the command itself never runs.
  if (parsed->help) {
    print_command_help(out, *command);
    return EXIT_OK;
  }
  // Io holds references only, so the streams must outlive the call, which they do here.
  Io io{in, out, err};
  return command->function(*parsed, io);
}

}  // namespace sorto::cli
