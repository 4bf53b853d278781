// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cli.h"

#include <cctype>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace cli {

namespace {

// Where option descriptions start in the help.
constexpr int kOptionColumn = 24;

// The pieces are views into text, so text must outlive them. An empty text gives one empty piece,
// and a text ending in a line break gives a last empty piece: "a\n\nb\n" becomes "a", "", "b", "".
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t at = 0;;) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos) return lines;
    at = end + 1;
  }
}

// One source line, broken at blanks; the pieces after the first keep its
// leading blanks.
void WrapLine(std::string_view line, int width, std::string& out) {
  // In a line of nothing but blanks the search gives npos, which min cuts to the line's size. The
  // loop is then skipped and the blanks are stripped, leaving an empty line.
  const std::size_t indent = std::min(line.find_first_not_of(' '), line.size());
  const std::string lead(indent, ' ');
  std::string current(line.substr(0, indent));
  bool empty = true;
  std::size_t at = indent;
  while (at < line.size()) {
    const std::size_t end = std::min(line.find(' ', at), line.size());
    const std::string_view word = line.substr(at, end - at);
    at = end + 1;
    if (word.empty()) {
      if (!empty) current += ' ';  // a double blank inside the line stays
      continue;
    }
    // The 1 is the blank before the word. At width 10, "aaaa bbbb" (9) followed by "cc" would make
    // 12, so "cc" starts a new line. Without the test of empty, a word wider than width would
    // first put out a line with nothing on it.
    if (!empty && static_cast<int>(current.size() + 1 + word.size()) > width) {
      while (!current.empty() && current.back() == ' ') current.pop_back();
      out += current + '\n';
      current = lead;
      empty = true;
    }
    if (!empty && current.back() != ' ') current += ' ';
    current += word;
    empty = false;
  }
  while (!current.empty() && current.back() == ' ') current.pop_back();
  out += current;
}

bool IsHelp(std::string_view arg) { return arg == "-h" || arg == "--help"; }

bool IsSubcommand(CLI::App& app, std::string_view arg) {
  // The filter that accepts everything is needed: without one, CLI11 lists only the subcommands
  // already parsed, and this runs before parsing.
  for (const CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; }))
    if (sub->get_name() == arg) return true;
  return false;
}

// --version stands alone; --help too, or after the subcommand it is about.
std::string MisplacedHelpOrVersion(CLI::App& app, int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg != "--version" && !IsHelp(arg)) continue;
    // Each help or version flag is held against every other argument. "check --help" passes
    // because check is a subcommand; "check a.toml --help" gives back "--help" because a.toml is
    // none.
    for (int j = 1; j < argc; ++j) {
      if (j == i) continue;
      if (arg == "--version" || !IsSubcommand(app, argv[j])) return std::string(arg);
    }
  }
  return {};
}

// CLI11's messages begin with a capital ("The following argument..."),
// which after "program: " reads as a sentence of its own.
std::string AfterProgramName(std::string message) {
  // The second character tells a sentence from a name in capitals: "The following" becomes "the
  // following", while "FILE is required" keeps its capital.
  if (message.size() > 1 && std::isupper(static_cast<unsigned char>(message[0])) &&
      (std::islower(static_cast<unsigned char>(message[1])) || message[1] == ' '))
    message[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[0])));
  return message;
}

// The descriptions of the program, its options, its subcommands and
// theirs, each wrapped to the room it has.
void WrapHelpTexts(CLI::App& app, bool isSubcommand) {
  // A subcommand's description stands beside its name in the parent's help, so it has 80 - 24 = 56
  // columns; the program's own has all 80.
  app.description(Wrap(app.get_description(), isSubcommand ? kHelpWidth - kOptionColumn : kHelpWidth));
  app.footer(Wrap(app.get_footer(), kHelpWidth));
  for (CLI::Option* option : app.get_options())
    option->description(Wrap(option->get_description(), kHelpWidth - kOptionColumn));
  for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) WrapHelpTexts(*sub, true);
}

}  // namespace

std::string Wrap(std::string_view text, int width) {
  std::string out;
  const std::vector<std::string_view> lines = Lines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Breaks go between lines only, so the result ends in one only where text did.
    if (i > 0) out += '\n';
    WrapLine(lines[i], width, out);
  }
  return out;
}

void FollowConventions(CLI::App& app, const std::string& version) {
  app.set_help_flag("-h,--help", "show this text and end");
  app.set_version_flag("--version", app.get_name() + " " + version, "show the version and end");
  // This must be the same column that WrapHelpTexts subtracts, or wrapped descriptions would
  // overrun the width.
  app.get_formatter()->column_width(kOptionColumn);
}

std::optional<int> Parse(CLI::App& app, int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  const std::string name = app.get_name();
  if (const std::string misplaced = MisplacedHelpOrVersion(app, argc, argv); !misplaced.empty()) {
    err << name << ": " << misplaced << " takes no other argument (try --help)\n";
    return 2;
  }
  // Help is put together from the stored texts when app.exit runs, so they must be wrapped before
  // parsing, and after the caller has added its options.
  WrapHelpTexts(app, false);
  try {
    // CLI11 reports help and version as exceptions derived from ParseError, so their handlers must
    // stand before the general one, which would turn them into usage errors.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e, out, err);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e, out, err);
  } catch (const CLI::ParseError& e) {
    err << name << ": " << AfterProgramName(e.what()) << " (try --help)\n";
    return 2;
  }
  return std::nullopt;
}

// The validator follows CLI11's convention: an empty string accepts the value, any other is the
// error message. It runs after this function has returned, so it holds chance by value.
CLI::Validator HitRateAbove(double chance) {
  return CLI::Validator(
      [chance](std::string& text) -> std::string {
        double rate = 0;
        std::size_t used = 0;
        try {
          rate = std::stod(text, &used);
        } catch (const std::exception&) {
          used = 0;
        }
        std::ostringstream message;
        // stod stops at the first character it can't use: for "0.3x" used is 3 of 4, so the text
        // is refused.
        if (used == 0 || used != text.size()) {
          message << "'" << text << "' is no number";
        } else if (!(rate > 0 && rate < 1)) {
          message << text << " must lie between 0 and 1";
        } else if (rate <= chance) {
          message << text << " must lie above chance (" << chance << ")";
        }
        return message.str();
      },
      "");
}

}  // namespace cli
