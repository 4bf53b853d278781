// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/options.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <tuple>

#include "cli/cli.h"
#include "report/plot.h"

#ifndef VESP_VERSION
#define VESP_VERSION "unknown"
#endif

namespace report {

namespace {

constexpr const char* kDescription =
    "vspreport: statistics, exports and plots of the sessions recorded by the Vespran Tester.\n"
    "Reads DIR (a program directory holding VSPSETUP.TBL, or a data directory holding\n"
    "VTRECORD.TBL; default the current directory) and writes nothing into it.";

constexpr const char* kFooter =
    "Statistics: card tests count cards called (chance 1/5), psychokinesis and\n"
    "baseline runs count flips (chance 1/2; psychokinesis hits are flips in the\n"
    "aimed direction).\n"
    "Each gets the exact binomial p = P(X >= hits), its mid-p, the psi-missing side\n"
    "P(X <= hits), the two-sided p, the critical ratio with and without continuity\n"
    "correction, z/sqrt(N), Rosenthal's pi, a 95 % Clopper-Pearson interval and Bayes\n"
    "factors against chance under named priors:\n"
    "  uniform:      hit rate uniform on 0..1, Beta(1,1); uniform-hitting and\n"
    "                uniform-missing keep one side of chance (renormalised).\n"
    "  small-effect: Beta(c p, c q) centred on chance p: Beta(20,80) for cards (sd\n"
    "                0.04), Beta(5000,5000) for flips (sd 0.005), as claimed\n"
    "                effects are a few points of hit rate for cards and below 0.01\n"
    "                per flip; -hitting and -missing keep one side.\n"
    "  replication:  Beta(1 + HITS, 1 + N - HITS) from --replication-prior HITS/N.\n"
    "Baseline runs get two-sided figures only, and an exact test of the spread of\n"
    "their trials. Per subject and test: pooled numbers, Stouffer's Z (sessions\n"
    "weighted alike), Holm over every session of the subject and test in the\n"
    "directory (the selection only chooses what is shown), Holm across the\n"
    "directory's subject and test groups, sessions stopped early and the pooled\n"
    "figures without them, a DerSimonian-Laird random-effects meta-analysis with\n"
    "Egger's test, power, and hits per set or trial against the binomial.\n"
    "\n"
    "Files in --out DIR: sessions.csv and groups.csv (with trials.csv, raw.csv),\n"
    "report.json, report.txt, index.html with subjects/ and sessions/ (pages with\n"
    "their plots drawn in, the plots and charts as SVG files; the plots as PNG too\n"
    "with --png), or a Psych-DS dataset (dataset_description.json, data/).\n"
    "Without --out, text, json and sessions.csv go to standard output.\n"
    "\n"
    "Exit status: 0 done (damaged data are warnings in the report), 1 an error,\n"
    "2 a usage error. With --verify: 0 nothing tampered with or damaged (sessions\n"
    "without journal entries, stopped early or interrupted are listed), 1 the\n"
    "journal or the data were tampered with or damaged.\n"
    "\n"
    "--head prints HASH SIGNATURE KEY of the journal's last entry; publish it, and\n"
    "--verify --anchor HASH later shows that the journal still holds that entry.\n"
    "--verify reads the journals this station wrote from $XDG_CONFIG_HOME/vespran\n"
    "(else $HOME/.config/vespran) to tell one that is missing or was replaced.";

// Checks the values CLI11 cannot check; empty when they are sound.
std::string Validate(Options& options, const std::vector<std::string>& tests, const std::string& from,
                     const std::string& to) {
  for (const std::string& t : tests) {
    const std::string code = Upper(t);
    if (std::find(kAllTests.begin(), kAllTests.end(), code) == kAllTests.end())
      return "--test: unknown test '" + t + "' (CL, PC, TL, KN or BL)";
    auto& chosen = options.selection.tests;
    if (std::find(chosen.begin(), chosen.end(), code) == chosen.end()) chosen.push_back(code);
  }
  for (const auto& [name, text, target] :
       {std::tuple{"--from", &from, &options.selection.from}, std::tuple{"--to", &to, &options.selection.to}}) {
    if (text->empty()) continue;
    auto iso = IsoDate(*text);
    if (!iso) return std::string(name) + ": '" + *text + "' is not a date (mm-dd-yyyy or yyyy-mm-dd)";
    *target = *iso;
  }
  if (options.selection.from && options.selection.to && *options.selection.from > *options.selection.to)
    return "--from is after --to";
  const Selection& chosen = options.selection;
  if (!options.study.empty() && (chosen.subject || !chosen.tests.empty() || chosen.from || chosen.to))
    return "--study reports the sessions its protocol admits: no --subject, --test, --from or --to";
  if (!options.study.empty() && (options.trials || options.raw)) return "--study has no --trials or --raw";
  if (!options.study.empty() && options.format == Format::kPsychDs)
    return "--study writes text, json, csv or html (its sessions' dataset is the ordinary --format psych-ds)";
  if (options.raw) options.trials = true;
  if ((!options.trustFiles.empty() || !options.anchor.empty()) && !options.verify)
    return "--trust and --anchor go with --verify";
  if (!options.anchor.empty() &&
      (options.anchor.size() != 64 || options.anchor.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos))
    return "--anchor: '" + options.anchor + "' is not a SHA-256 (64 hex digits)";
  if (options.head && options.verify) return "--head and --verify are two runs";
  if (options.format == Format::kCsv && options.trials && options.outDir.empty())
    return "--format csv with --trials or --raw writes several files: give --out DIR";
  if (options.format == Format::kHtml && options.outDir.empty())
    return "--format html writes a directory of pages and plots: give --out DIR";
  if (options.png && options.format != Format::kHtml) return "--png draws the plots of --format html";
  if (options.png && !DrawsPng()) return "--png needs a build with cairo; this one writes its plots as SVG only";
  if (options.format == Format::kPsychDs && options.outDir.empty())
    return "--format psych-ds writes a dataset directory: give --out DIR";
  return {};
}

// HITS/N with 0 <= HITS <= N, N > 0.
std::string ParseReplication(const std::string& text, Options& options) {
  const std::size_t slash = text.find('/');
  const auto whole = [](const std::string& digits) {
    return !digits.empty() && digits.size() <= 15 &&
           std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
  };
  if (slash == std::string::npos || !whole(text.substr(0, slash)) || !whole(text.substr(slash + 1)))
    return "--replication-prior: '" + text + "' is not HITS/N";
  const std::int64_t hits = std::stoll(text.substr(0, slash)), n = std::stoll(text.substr(slash + 1));
  if (n <= 0 || hits > n) return "--replication-prior: HITS/N needs 0 <= HITS <= N and N > 0";
  options.analysis.replication = ReplicationPrior(hits, n);
  return {};
}

}  // namespace

pc::Result<Options, CommandLineEnd> ParseCommandLine(int argc, const char* const* argv) {
  Options options;
  CLI::App app(kDescription, "vspreport");
  cli::FollowConventions(app, VESP_VERSION);
  app.footer(kFooter);
  std::string subject, from, to, format = "text";
  std::vector<std::string> tests;
  app.add_option("DIR", options.directory, "program or data directory (default .)")->type_name("");
  app.add_option("--subject", subject, "only this subject file code (007; tbl: baseline runs)")->type_name("CODE");
  app.add_option("--test", tests, "only these tests: CL,PC,TL,KN,BL")
      ->delimiter(',')
      ->allow_extra_args(false)
      ->type_name("LIST");
  app.add_option("--from", from, "only sessions on or after DATE (mm-dd-yyyy or yyyy-mm-dd)")->type_name("DATE");
  app.add_option("--to", to, "only sessions on or before DATE")->type_name("DATE");
  app.add_option("--format", format, "text (default), csv, json, html or psych-ds")
      ->check(CLI::IsMember({"text", "csv", "json", "html", "psych-ds"}))
      ->type_name("FORMAT");
  std::string replication, side = "hitting";
  app.add_option("--replication-prior", replication,
                 "add the replication prior Beta(1+HITS, 1+N-HITS) of an earlier study's HITS of N")
      ->type_name("HITS/N");
  app.add_option("--side", side, "the side of chance of the directional priors shown: hitting (default) or missing")
      ->check(CLI::IsMember({"hitting", "missing"}))
      ->type_name("SIDE");
  app.add_option("--power-cards", options.analysis.powerRateCards,
                 "the hit rate of card tests at which power is worked out (default 0.21)")
      ->check(cli::HitRateAbove(0.2))
      ->type_name("RATE");
  app.add_option("--power-flips", options.analysis.powerRateFlips,
                 "the hit rate of flips at which power is worked out (default 0.501)")
      ->check(cli::HitRateAbove(0.5))
      ->type_name("RATE");
  app.add_option("--out", options.outDir, "write the files into DIR (see below), not in the data directory")
      ->type_name("DIR");
  app.add_flag("--trials", options.trials, "add one row per set of cards or trial of flips");
  app.add_flag("--raw", options.raw, "add one row per card or flip from the raw-data files (implies --trials)");
  app.add_flag("--png", options.png, "html: draw each plot as PNG too, beside its SVG");
  app.add_flag("--verify", options.verify,
               "check the session journal's chain, its signatures and every session's files against the hashes it "
               "recorded, and list what was found; exit 1 when the journal or the data were tampered with or damaged");
  app.add_option("--trust", options.trustFiles,
                 "with --verify: refuse entries not signed by a station key in KEYFILE (one key a line, as "
                 "station.pub holds it); may be given more than once")
      ->type_name("KEYFILE")
      ->allow_extra_args(false);
  app.add_option("--anchor", options.anchor, "with --verify: the journal must still hold the entry of this hash")
      ->type_name("HASH");
  app.add_flag("--head", options.head,
               "print the hash of the journal's last entry and its signature (an anchor to publish)");
  app.add_option("--study", options.study,
                 "the confirmatory report of the sealed study ID: its protocol, looks, primary and sensitivity "
                 "analyses, exclusions and exploratory sessions (progress only until a look ends it)")
      ->type_name("ID");
  std::ostringstream out, err;
  if (const std::optional<int> end = cli::Parse(app, argc, argv, out, err))
    return CommandLineEnd{*end, *end == 0 ? out.str() : err.str()};
  if (!subject.empty()) options.selection.subject = subject;
  options.format = format == "csv"        ? Format::kCsv
                   : format == "json"     ? Format::kJson
                   : format == "html"     ? Format::kHtml
                   : format == "psych-ds" ? Format::kPsychDs
                                          : Format::kText;
  options.analysis.side = side == "missing" ? PriorSide::kMissing : PriorSide::kHitting;
  options.analysis.boundaries = options.format != Format::kText;
  if (std::string problem = replication.empty() ? "" : ParseReplication(replication, options); !problem.empty())
    return CommandLineEnd{2, "vspreport: " + problem + " (try --help)\n"};
  if (std::string problem = Validate(options, tests, from, to); !problem.empty())
    return CommandLineEnd{2, "vspreport: " + problem + " (try --help)\n"};
  return options;
}

}  // namespace report
