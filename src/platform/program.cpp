// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "platform/host.h"
#include "platform/internal/backends/terminal.h"
#include "platform/internal/machine.h"
#include "platform/screen.h"
#ifdef VESP_HAVE_WINDOW
#include "platform/internal/backends/window_loader.h"
#endif

namespace pc {

namespace {

// The usage line: the program, its backends and " [--random=SOURCE]" for
// each line of its own options that names one ("  --random=SOURCE  where
// ..."), continued under the program's name where it would pass 80
// columns.
std::string UsageLine(std::string_view name, std::string_view options) {
  constexpr std::size_t kWidth = 80;
  std::string usage = "Usage: " + std::string(name) + " [--terminal | --window]";
  const std::string indent(std::string_view("Usage: ").size() + name.size(), ' ');
  std::size_t lineStart = 0;
  for (std::size_t at = 0; at < options.size();) {
    const std::size_t end = std::min(options.find('\n', at), options.size());
    const std::string_view line = options.substr(at, end - at);
    const std::size_t start = line.find_first_not_of(' ');
    if (start != std::string_view::npos && line.substr(start, 2) == "--") {
      const std::string piece = " [" + std::string(line.substr(start, line.find(' ', start) - start)) + "]";
      if (usage.size() - lineStart + piece.size() > kWidth) {
        usage += "\n" + indent;
        lineStart = usage.size() - indent.size();
      }
      usage += piece;
    }
    at = end + 1;
  }
  return usage;
}

void PrintUsage(const char* name, const char* summary, const char* options) {
  std::printf(
      "%s\n"
      "%s\n"
      "\n"
      "Options:\n"
      "  --terminal  run in this terminal, at least 80 x 25 (the default)\n"
      "  --window    run in a desktop window\n"
      "%s"
      "  -h, --help  show this text and end\n"
      "  --version   show the version and end\n"
      "\n"
      "Environment: NO_COLOR (set: no colours in the terminal), TERM, COLORTERM,\n"
      "SDL_VIDEODRIVER (the window's video driver). See %s(1).\n",
      UsageLine(name, options).c_str(), summary, options, name);
}

// The last screen's rows from the first to the last non-blank one, as
// plain text in UTF-8, as a DOS program leaves its last screen standing.
std::string LastScreenAsUtf8() {
  int last = kRows;
  while (last >= 1 && RowText(last).empty()) --last;
  int first = 1;
  while (first <= last && RowText(first).empty()) ++first;
  std::string out;
  for (int r = first; r <= last; ++r) {
    out += Cp437ToUtf8(RowText(r));
    out += '\n';
  }
  return out;
}

// Shows the last screen until a key arrives or input ends (the window closed).
void HoldLastScreen() {
  PresentIfChanged();
  std::deque<std::string> keys;
  while (keys.empty() && TheBackend().Poll(1000, keys)) {
  }
}

}  // namespace

void EndProgram(int status) { throw ProgramEnd{status}; }

int RunProgram(int argc, char** argv, const char* name, const std::function<void()>& body, const char* summary,
               LastScreen last, const char* options) {
  bool window = false;
  for (int i = 1; i < argc; ++i) {
    const bool help = std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0;
    const bool version = std::strcmp(argv[i], "--version") == 0;
    if ((help || version) && argc > 2) {
      std::fprintf(stderr, "%s: %s takes no other argument (try --help)\n", name, argv[i]);
      return 2;
    }
    if (help) {
      PrintUsage(name, summary, options);
      return 0;
    }
    if (version) {
      std::printf("%s %s\n", name, VESP_VERSION);
      return 0;
    }
    if (std::strcmp(argv[i], "--window") == 0) {
      window = true;
    } else if (std::strcmp(argv[i], "--terminal") == 0) {
      window = false;
    } else {
      std::fprintf(stderr, "%s: unknown option '%s' (try --help)\n", name, argv[i]);
      return 2;
    }
  }

  std::string whyNot;
  std::unique_ptr<Backend> backend;
  if (window) {
#ifdef VESP_HAVE_WINDOW
    backend = LoadWindowBackend(whyNot);
#else
    whyNot = "this build has no window support";
#endif
  } else {
    backend = MakeTerminalBackend(whyNot);
  }
  if (!backend) {
    std::fprintf(stderr, "%s: %s\n", name, whyNot.c_str());
    return 1;
  }
  InstallBackend(std::move(backend));

  int status = 0;
  bool inputOpen = true;
  try {
    body();
  } catch (const ProgramEnd& end) {
    status = end.status;
  } catch (const InputClosed& closed) {
    status = closed.status;
    inputOpen = false;
  } catch (...) {
    // A fault: the host is given back first, so that its report is read on
    // the normal screen.
    TheBackend().Shutdown();
    throw;
  }
  if (window && inputOpen && last == LastScreen::kHoldInWindow) HoldLastScreen();
  TheBackend().Shutdown();
  host::WriteStandardOutput(LastScreenAsUtf8());
  return status;
}

}  // namespace pc
