// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cards/remote.h"
#include "datafiles/datafiles.h"
#include "platform/program.h"
#include "random/random.h"
#include "study/study.h"
#include "vsptest3/mainmenu.h"

using cards::RunSenderStation;
using cards::SenderChoice;
using cards::SenderStation;
using datafiles::FindSetupProblem;
using datafiles::kSetupFileName;
using datafiles::ReadSetupFile;
using datafiles::Settings;
using datafiles::SettingsOf;
using datafiles::SetupProblem;
using datafiles::SetupValues;
using values::kGraphic;
using vsptest3::MainMenu;

namespace {

constexpr const char* kOptionsUsage =
    "  --random=SOURCE  where the targets and flips come from: classic (the\n"
    "                   default generator), system (the operating system's),\n"
    "                   or device:PATH (a hardware generator)\n"
    "  --sender [ADDRESS:PORT]\n"
    "                   run the sender's station of a Telepathy test: listen\n"
    "                   (on every address, port 47025, unless told) and show\n"
    "                   the targets the subject's station sends\n"
    "  --sender-at HOST:PORT\n"
    "                   run the Telepathy test with the sender at that station\n"
    "  --send-seconds=N how long the sender's station shows each card (1 to\n"
    "                   600, default 5), with --sender-at\n"
    "                   (with either, VESP_LINK_TRACE=FILE appends each\n"
    "                   message the station receives to FILE, in hex)\n"
    "  --study=ID       run the sessions of the sealed study ID only (see\n"
    "                   vspstudy): its test, subjects, source and length\n"
    "  --publish        after every session, publish the closed sessions with\n"
    "                   vspsync push (in the background; see vspsync init)\n";

// The options this program reads itself, before the platform's.
struct Options {
  rnd::SourceChoice source;
  SenderChoice sender;
  bool senderStation = false;
  pc::NetAddress listenAt{"", telelink::kDefaultPort};
  bool publish = false;
  std::string studyId;
};

bool Refuse(const std::string& why) {
  std::fprintf(stderr, "vsptest3: %s\n", why.c_str());
  return false;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Takes the value of an option given as --name=VALUE or --name VALUE.
bool TakeValue(int argc, char** argv, int& i, std::string_view name, std::string& value, bool optional) {
  const std::string_view arg = argv[i];
  if (arg.size() > name.size() && arg[name.size()] == '=') {
    value = std::string(arg.substr(name.size() + 1));
    return true;
  }
  if (i + 1 < argc && argv[i + 1][0] != '-') {
    value = argv[++i];
    return true;
  }
  value.clear();
  return optional;
}

bool TakeOption(int argc, char** argv, int& i, Options& options) {
  const std::string_view arg = argv[i];
  std::string value;
  if (StartsWith(arg, "--random=")) {
    pc::TextResult<rnd::SourceChoice> source = rnd::ParseSourceChoice(arg.substr(9));
    if (!source) return Refuse(source.error());
    options.source = std::move(*source);
    return true;
  }
  if (arg == "--sender" || StartsWith(arg, "--sender=")) {
    options.senderStation = true;
    TakeValue(argc, argv, i, "--sender", value, true);
    if (value.empty()) return true;
    const std::optional<pc::NetAddress> address = pc::ParseNetAddress(value);
    if (!address) return Refuse("not an ADDRESS:PORT: " + value);
    options.listenAt = *address;
    return true;
  }
  if (arg == "--sender-at" || StartsWith(arg, "--sender-at=")) {
    if (!TakeValue(argc, argv, i, "--sender-at", value, false)) return Refuse("--sender-at needs HOST:PORT");
    const std::optional<pc::NetAddress> address = pc::ParseNetAddress(value);
    if (!address || address->host.empty() || address->port == 0) return Refuse("not a HOST:PORT: " + value);
    options.sender.address = address;
    return true;
  }
  if (arg == "--study" || StartsWith(arg, "--study=")) {
    if (!TakeValue(argc, argv, i, "--study", options.studyId, false)) return Refuse("--study needs a study id");
    if (!study::IsStudyId(options.studyId)) {
      return Refuse("'" + options.studyId + "' is no study id (letters, digits and hyphens)");
    }
    return true;
  }
  if (arg == "--publish") {
    options.publish = true;
    return true;
  }
  if (StartsWith(arg, "--send-seconds=")) {
    const int seconds = std::atoi(std::string(arg.substr(15)).c_str());
    if (seconds < 1 || seconds > 600) return Refuse("--send-seconds takes 1 to 600");
    options.sender.seconds = seconds;
    return true;
  }
  return true;
}

bool IsOwnOption(std::string_view arg) {
  return StartsWith(arg, "--random=") || arg == "--sender" || StartsWith(arg, "--sender=") || arg == "--sender-at" ||
         StartsWith(arg, "--sender-at=") || StartsWith(arg, "--send-seconds=") || arg == "--publish" ||
         arg == "--study" || StartsWith(arg, "--study=");
}

// Takes this program's options out of the arguments; false with a message
// for one it cannot use.
bool TakeOptions(int& argc, char** argv, Options& options) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (!IsOwnOption(argv[i])) {
      argv[kept++] = argv[i];
      continue;
    }
    if (!TakeOption(argc, argv, i, options)) return false;
  }
  argc = kept;
  argv[argc] = nullptr;
  if (options.senderStation && options.sender.address) return Refuse("--sender and --sender-at exclude each other");
  return true;
}

// The sender's station journals in the data directory of the setup file in
// the current directory, or in the current directory without one; its
// card picture takes the setup's graphic colours.
void ReadStationSetup(SenderStation& station) {
  const pc::Result<SetupValues> values = ReadSetupFile(kSetupFileName);
  if (!values || FindSetupProblem(*values)) return;
  const Settings settings = SettingsOf(*values);
  station.dataPath = settings.dataPath;
  station.graphic = settings.colors[kGraphic];
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!TakeOptions(argc, argv, options)) return 2;
  const char* trace = std::getenv("VESP_LINK_TRACE");
  options.sender.trace = trace == nullptr ? "" : trace;
  const char* summary =
      "The Vespran Tester: card-guessing tests (clairvoyance, precognition,\n"
      "telepathy), a psychokinesis test, baseline runs and plots of recorded sessions.\n"
      "Its settings are read from VSPSETUP.TBL in the current directory; the station's\n"
      "key for signing the session journal is kept in $XDG_CONFIG_HOME/vespran\n"
      "(else $HOME/.config/vespran).";
  if (!options.senderStation) {
    return pc::RunProgram(
        argc, argv, "vsptest3",
        [&options] { MainMenu(options.source, options.sender, options.publish, options.studyId); }, summary,
        pc::LastScreen::kClose, kOptionsUsage);
  }
  SenderStation station;
  station.trace = options.sender.trace;
  ReadStationSetup(station);
  if (int err = station.listener.Listen(options.listenAt)) {
    std::fprintf(stderr, "vsptest3: cannot listen on port %u: %s\n", options.listenAt.port,
                 pc::NetErrorText(err).c_str());
    return 1;
  }
  return pc::RunProgram(
      argc, argv, "vsptest3", [&station] { RunSenderStation(station); }, summary, pc::LastScreen::kClose,
      kOptionsUsage);
}
