#include "platform/program.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/backends/terminal.h"
#include "platform/cp437.h"
#include "platform/machine.h"
#include "platform/screen.h"
#ifdef VESP_HAVE_WINDOW
#include "platform/backends/window_loader.h"
#endif

namespace pc {

namespace {

void PrintUsage(const char* name) {
  std::printf(
      "Usage: %s [--terminal | --window]\n"
      "  --terminal  run in this terminal (the default)\n"
      "  --window    run in a desktop window\n"
      "  --help      show this text\n"
      "  --version   show the version\n",
      name);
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

}  // namespace

int RunProgram(int argc, char** argv, const char* name, void (*body)()) {
  bool window = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      PrintUsage(name);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s 3.0\n", name);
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
  try {
    body();
  } catch (const ProgramEnd& end) {
    status = end.status;
  } catch (const InputClosed& closed) {
    status = closed.status;
  } catch (...) {
    // A fault: the host is given back first, so that its report is read on
    // the normal screen.
    TheBackend().Shutdown();
    throw;
  }
  TheBackend().Shutdown();
  std::fputs(LastScreenAsUtf8().c_str(), stdout);
  return status;
}

}  // namespace pc
