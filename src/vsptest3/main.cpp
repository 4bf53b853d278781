#include <cstdio>
#include <cstring>
#include <string>

#include "platform/program.h"
#include "random/random.h"
#include "study/study.h"
#include "vsptest3/mainmenu.h"

namespace {

constexpr const char* kOwnUsage =
    "  --random=SOURCE  where the targets and flips come from: classic (the\n"
    "                   default generator), system (the operating system's),\n"
    "                   or device:PATH (a hardware generator)\n"
    "  --study=ID       run the sessions of the sealed study ID only (see\n"
    "                   vspstudy): its test, subjects, source and length\n";

constexpr const char* kPublishUsage =
    "  --publish        after every session, publish the closed sessions with\n"
    "                   vspsync push (in the background; see vspsync init)\n";

constexpr std::string_view kRandomOption = "--random=";
constexpr std::string_view kStudyOption = "--study";

// Takes --publish out of the arguments; tells whether it was there.
bool TakePublishOption(int& argc, char** argv) {
  int kept = 1;
  bool found = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--publish") {
      found = true;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  argv[argc] = nullptr;
  return found;
}

// Takes --random=SOURCE out of the arguments; false with a message when
// the source is not one the program knows.
bool TakeRandomOption(int& argc, char** argv, rnd::SourceChoice& choice) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.substr(0, kRandomOption.size()) != kRandomOption) {
      argv[kept++] = argv[i];
      continue;
    }
    std::string why;
    if (!rnd::ParseSourceChoice(arg.substr(kRandomOption.size()), choice, why)) {
      std::fprintf(stderr, "vsptest3: %s\n", why.c_str());
      return false;
    }
  }
  argc = kept;
  argv[argc] = nullptr;
  return true;
}

// Takes --study=ID or --study ID out of the arguments; false with a
// message when the id is missing or not one a protocol can give.
bool TakeStudyOption(int& argc, char** argv, std::string& studyId) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == kStudyOption && i + 1 < argc) {
      studyId = argv[++i];
    } else if (arg.starts_with(std::string(kStudyOption) + "=")) {
      studyId = arg.substr(kStudyOption.size() + 1);
    } else if (arg == kStudyOption) {
      std::fprintf(stderr, "vsptest3: --study needs a study id\n");
      return false;
    } else {
      argv[kept++] = argv[i];
      continue;
    }
    if (!study::IsStudyId(studyId)) {
      std::fprintf(stderr, "vsptest3: '%s' is no study id (letters, digits and hyphens)\n", studyId.c_str());
      return false;
    }
  }
  argc = kept;
  argv[argc] = nullptr;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  rnd::SourceChoice choice;
  std::string studyId;
  if (!TakeRandomOption(argc, argv, choice) || !TakeStudyOption(argc, argv, studyId)) return 2;
  const bool publish = TakePublishOption(argc, argv);
  static const std::string usage = std::string(kOwnUsage) + kPublishUsage;
  return pc::RunProgram(
      argc, argv, "vsptest3", [&choice, publish, &studyId] { MainMenu(choice, publish, studyId); },
      "The Vespran Tester: card-guessing tests (clairvoyance, precognition,\n"
      "telepathy), a psychokinesis test, baseline runs and plots of recorded sessions.\n"
      "Its settings are read from VSPSETUP.TBL in the current directory; the station's\n"
      "key for signing the session journal is kept in $XDG_CONFIG_HOME/vespran\n"
      "(else $HOME/.config/vespran).",
      pc::LastScreen::kClose, usage.c_str());
}
