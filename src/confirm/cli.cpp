// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of vspstudy and its five subcommands.
#include "cli/cli.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "confirm/confirm.h"
#include "confirm/power.h"
#include "crypto/crypto.h"
#include "platform/files.h"
#include "report/analysis.h"
#include "report/directory.h"

#ifndef VESP_VERSION
// A build that defines no version still compiles, and --version then prints "vspstudy unknown".
#define VESP_VERSION "unknown"
#endif

namespace confirm {

namespace {

namespace fs = std::filesystem;

constexpr const char* kDescription =
    "vspstudy: study protocols for the Vespran Tester, sealed before the data.\n"
    "A protocol (TOML) fixes the test, direction, subjects, random source and\n"
    "session length, the decision rule with its planned looks, and the exclusions.\n"
    "Sealing writes it into the data directory's journal; vsptest3 --study=ID then\n"
    "runs only the sessions it plans, and a look decides only when the sessions\n"
    "reach its planned count.";

// Status 2 comes from cli::Parse, 0 and 1 from the functions of the subcommands. The line breaks
// written here survive the wrapping.
constexpr const char* kFooter =
    "DIR is a program directory (holding VSPSETUP.TBL) or a data directory (holding\n"
    "VTRECORD.TBL); default the current directory.\n"
    "\n"
    "Exit status: 0 done, 1 refused or failed (a faulty protocol, an early look,\n"
    "...), 2 a usage error.";

// Binary mode keeps the bytes as they are in the file, which matters because Seal hashes this
// text. The test is on in, not on bytes: an empty file sets only the failure flag of bytes, so it
// counts as read and goes on to the protocol check as an empty text. On failure text stays as it
// was.
bool ReadText(const std::string& file, std::string& text, std::ostream& err) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (!in) {
    err << "vspstudy: cannot read " << file << "\n";
    return false;
  }
  text = bytes.str();
  return true;
}

// Reads and checks a protocol; its faults go to err, one line each.
bool ReadChecked(const std::string& file, std::string& text, study::Protocol& protocol, std::ostream& err) {
  // The text is handed back beside the protocol so that Seal works on exactly the bytes checked
  // here, without a second read of a file that may have changed.
  if (!ReadText(file, text, err)) return false;
  const std::vector<study::Fault> faults = study::ReadProtocol(text, protocol);
  for (const study::Fault& f : faults) err << study::FaultLine(file, f) << "\n";
  return faults.empty();
}

// The result ends in a slash, so callers can append a file name directly: "data" becomes "data/".
// An empty result means failure, with the message already written.
std::string DataPath(const std::string& dir, std::ostream& err) {
  const pc::TextResult<report::DataDirectory> found = report::FindDataDirectory(dir);
  if (!found) {
    err << "vspstudy: " << found.error() << "\n";
    return {};
  }
  const std::string& path = found->path;
  return path.ends_with('/') ? path : path + "/";
}

int Init(const std::string& file, std::ostream& out, std::ostream& err) {
  // An existing file is refused before the stream is opened, since opening it for output would
  // empty it.
  if (fs::exists(file)) {
    err << "vspstudy: " << file << " exists already; nothing was written\n";
    return 1;
  }
  std::ofstream o(file, std::ios::binary);
  o << study::ExampleProtocol();
  // Buffered bytes may reach the disk only here, so the stream is closed before it is tested; a
  // write that fails on closing is then reported too.
  o.close();
  if (!o) {
    err << "vspstudy: cannot write " << file << "\n";
    return 1;
  }
  out << "Wrote the example protocol " << file << "; edit it, then: vspstudy check " << file << "\n";
  return 0;
}

// The hit rates at which `check` works out the plan's power.
struct PowerRates {
  // The defaults are taken from the report's analysis options, so the two agree. The option help
  // in RunStudyProgram gives its defaults as plain text, which doesn't follow a change made there.
  double cards = report::AnalysisOptions{}.powerRateCards, flips = report::AnalysisOptions{}.powerRateFlips;
};

// The status depends on the protocol's faults alone: the note on the generator and the power are
// information and leave it at 0. No data directory is needed.
int Check(const std::string& file, const PowerRates& rates, std::ostream& out, std::ostream& err) {
  std::string text;
  study::Protocol protocol;
  if (!ReadChecked(file, text, protocol, err)) return 1;
  out << file << ": study " << protocol.id << " is sound (" << study::TestTitle(protocol.test) << ", "
      << study::RuleName(protocol.rule) << ", looks at";
  for (std::int32_t look : protocol.looks) out << " " << look;
  out << ")\n";
  if (protocol.OnClassicGenerator())
    out << "note: the classic generator is seeded from the clock; every output of the study will say so\n";
  // Test KN is counted in flips (chance 1/2), the others in cards (1/5). The rate and the option
  // name passed on must be of the same kind.
  const bool flips = protocol.test == "KN";
  WritePowerText(protocol, PowerOfPlan(protocol, flips ? rates.flips : rates.cards),
                 flips ? "--power-flips" : "--power-cards", out);
  return 0;
}

int Seal(const std::string& file, const std::string& dir, std::ostream& out, std::ostream& err) {
  std::string text;
  study::Protocol protocol;
  // The protocol is checked and the directory found before SealProtocol is called, so a faulty
  // file or a wrong DIR never gets as far as the journal.
  if (!ReadChecked(file, text, protocol, err)) {
    err << "vspstudy: " << file << " was not sealed\n";
    return 1;
  }
  const std::string dataPath = DataPath(dir, err);
  if (dataPath.empty()) return 1;
  std::error_code ec;
  // The path is made absolute because a relative one would mean nothing from another working
  // directory. Normalising works on the text alone: "/a/b/../p.toml" becomes "/a/p.toml". With ec,
  // a failure gives an empty path instead of an exception.
  const std::string absolute = fs::absolute(file, ec).lexically_normal().string();
  const pc::TextResult<study::SealAnchor> sealed = study::SealProtocol(dataPath, protocol, text, absolute);
  if (!sealed) {
    err << "vspstudy: " << sealed.error() << "\n";
    return 1;
  }
  out << "Sealed study " << protocol.id << " in " << dataPath << journal::kJournalFileName << "\n";
  // The hash is over the file's unchanged bytes, so any SHA-256 tool run on the same file gives
  // the same value.
  out << "protocol sha256: " << crypto::Sha256Hex(text) << "\n";
  out << "journal line sha256: " << sealed->lineSha256 << "\n";
  out << "Publish the journal line's hash (or mail it to a registry): it anchors the sealed protocol.\n";
  return 0;
}

// On false the message is already on err and state is untouched, though dataPath may be set.
bool LoadState(const std::string& id, const std::string& dir, study::State& state, std::string& dataPath,
               std::ostream& err) {
  dataPath = DataPath(dir, err);
  if (dataPath.empty()) return false;
  pc::TextResult<study::State> read = study::ReadState(dataPath, id);
  if (!read) {
    err << "vspstudy: " << read.error() << "\n";
    return false;
  }
  state = std::move(*read);
  return true;
}

int Status(const std::string& id, const std::string& dir, const std::string& format, std::ostream& out,
           std::ostream& err) {
  study::State state;
  std::string dataPath;
  if (!LoadState(id, dir, state, dataPath, err)) return 1;
  // The option's validator lets only "text" and "json" through, so the other branch is text.
  if (format == "json") {
    // The replace handler puts a substitute character for invalid UTF-8; the library's default
    // would throw and end the program without a status report.
    out << StatusJson(state).dump(1, '\t', false, journal::Json::error_handler_t::replace) << "\n";
  } else {
    WriteStatusText(state, out);
  }
  return 0;
}

int Look(const std::string& id, const std::string& dir, std::ostream& out, std::ostream& err) {
  const std::string dataPath = DataPath(dir, err);
  if (dataPath.empty()) return 1;
  // The look is taken first and the state read afterwards, so that the state printed with it
  // already includes this look. If that second read fails the status is 1, although the look has
  // been taken.
  const pc::TextResult<study::Look> look = TakeLook(dataPath, id);
  if (!look) {
    err << "vspstudy: " << look.error() << "\n";
    return 1;
  }
  const pc::TextResult<study::State> state = study::ReadState(dataPath, id);
  if (!state) {
    err << "vspstudy: " << state.error() << "\n";
    return 1;
  }
  WriteLookText(*state, *look, out);
  return 0;
}

}  // namespace

// CLI11 keeps references to the local variables given to add_option, so they must live until Parse
// has returned. All options must be defined before that call.
int RunStudyProgram(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app(kDescription, "vspstudy");
  cli::FollowConventions(app, VESP_VERSION);
  app.footer(kFooter);
  // Exactly one subcommand is required: none, or two, is a usage error. The last line relies on
  // this when it runs Look without a test.
  app.require_subcommand(1);
  // The subcommands can share these variables because only one of them runs. An argument left out
  // leaves its variable alone, so "." and "text" act as the defaults.
  std::string file, dir = ".", id, format = "text";
  CLI::App* init = app.add_subcommand("init", "write the commented example protocol into FILE");
  // The empty type name keeps CLI11 from printing its own word for the type, such as TEXT, beside
  // FILE.
  init->add_option("FILE", file, "the protocol file to write (must not exist)")->required()->type_name("");
  CLI::App* check = app.add_subcommand("check", "check FILE, one message per fault; the plan's power");
  check->add_option("FILE", file, "the protocol file")->required()->type_name("");
  PowerRates rates;
  // The bound is the chance of a card, 1/5, and is itself refused: 0.2 is an error, 0.21 is
  // accepted.
  check
      ->add_option("--power-cards", rates.cards,
                   "the hit rate of cards at which the plan's power is worked out (default 0.21)")
      ->check(cli::HitRateAbove(0.2))
      ->type_name("RATE");
  check
      ->add_option("--power-flips", rates.flips,
                   "the hit rate of flips at which the plan's power is worked out (default 0.501)")
      ->check(cli::HitRateAbove(0.5))
      ->type_name("RATE");
  CLI::App* seal = app.add_subcommand("seal", "seal FILE into the journal before the first session");
  seal->add_option("FILE", file, "the protocol file")->required()->type_name("");
  seal->add_option("DIR", dir, "program or data directory (default .)")->type_name("");
  CLI::App* status = app.add_subcommand("status", "the study's progress and its next look");
  status->add_option("ID", id, "the study id")->required()->type_name("");
  status->add_option("DIR", dir, "program or data directory (default .)")->type_name("");
  status->add_option("--format", format, "text (default) or json")
      ->check(CLI::IsMember({"text", "json"}))
      ->type_name("FORMAT");
  CLI::App* look = app.add_subcommand("look", "take the next planned look once it is due");
  look->add_option("ID", id, "the study id")->required()->type_name("");
  look->add_option("DIR", dir, "program or data directory (default .)")->type_name("");
  // The test is whether a status is present, not its value: after --help it is 0, and the program
  // must still end here.
  if (const std::optional<int> end = cli::Parse(app, argc, argv, out, err)) return *end;
  if (init->parsed()) return Init(file, out, err);
  if (check->parsed()) return Check(file, rates, out, err);
  if (seal->parsed()) return Seal(file, dir, out, err);
  if (status->parsed()) return Status(id, dir, format, out, err);
  return Look(id, dir, out, err);
}

}  // namespace confirm
