// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/run.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

#include "journal/journal.h"
#include "platform/files.h"
#include "platform/host.h"
#include "report/csv.h"
#include "report/directory.h"
#include "report/html.h"
#include "report/json.h"
#include "report/outfile.h"
#include "report/progress.h"
#include "report/psychds.h"
#include "report/sites.h"
#include "report/text.h"

namespace report {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kTrustFileLimit = std::size_t{1} << 20;

// Whether path is dir or lies in it (symbolic links resolved as far as the
// paths exist).
bool IsInside(const fs::path& path, const fs::path& dir) {
  auto normal = [](const fs::path& p) {
    std::error_code ec;
    std::string text = fs::weakly_canonical(fs::absolute(p), ec).string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text + "/";
  };
  return normal(path).starts_with(normal(dir));
}

// Writes one output file, or standard output when there is no directory.
bool WriteOutput(const Options& options, const std::string& name, std::ostream& out, std::ostream& err,
                 const std::function<void(std::ostream&)>& write) {
  if (options.outDir.empty()) {
    write(out);
    return static_cast<bool>(out);
  }
  const pc::TextResult<> written = WriteOutputFile(fs::path(options.outDir) / name, write);
  if (written) return true;
  err << "vspreport: " << written.error() << "\n";
  return false;
}

// The HTML report, under a progress bar that is gone before any message.
pc::TextResult<> WriteHtmlPages(const Options& options, const Report& report) {
  ProgressBar bar("writing pages");
  const HtmlOptions html{.png = options.png,
                         .progress = [&bar](std::size_t done, std::size_t total) { bar.Update(done, total); },
                         .created = pc::host::UtcTimestamp()};
  return WriteHtmlReport(report, options.outDir, html);
}

bool WriteFormat(const Options& options, const Report& report, std::ostream& out, std::ostream& err) {
  switch (options.format) {
    case Format::kText:
      return WriteOutput(options, "report.txt", out, err,
                         [&](std::ostream& o) { WriteTextReport(report, o, options.trials); });
    case Format::kJson: {
      JsonOptions json{options.trials, options.raw, pc::host::UtcTimestamp()};
      return WriteOutput(options, "report.json", out, err, [&](std::ostream& o) { WriteReportJson(report, json, o); });
    }
    case Format::kCsv: {
      bool ok = WriteOutput(options, "sessions.csv", out, err, [&](std::ostream& o) { WriteSessionsCsv(report, o); });
      if (ok && !options.outDir.empty())
        ok = WriteOutput(options, "groups.csv", out, err, [&](std::ostream& o) { WriteGroupsCsv(report, o); });
      if (ok && options.trials)
        ok = WriteOutput(options, "trials.csv", out, err, [&](std::ostream& o) { WriteTrialsCsv(report, o); });
      if (ok && options.raw)
        ok = WriteOutput(options, "raw.csv", out, err, [&](std::ostream& o) { WriteRawCsv(report, o); });
      return ok;
    }
    case Format::kHtml: {
      const pc::TextResult<> written = WriteHtmlPages(options, report);
      if (written) return true;
      err << "vspreport: " << written.error() << "\n";
      return false;
    }
    case Format::kPsychDs: {
      const pc::TextResult<> written = WritePsychDs(report, options.outDir, options.raw);
      if (written) return true;
      err << "vspreport: " << written.error() << "\n";
      return false;
    }
  }
  return false;
}

bool PrepareOutDir(const Options& options, const std::string& dataPath, std::ostream& err) {
  if (options.outDir.empty()) return true;
  if (IsInside(options.outDir, dataPath)) {
    err << "vspreport: --out " << options.outDir << " lies in the data directory " << dataPath
        << ", which the report never writes into\n";
    return false;
  }
  const pc::TextResult<> made = MakeOutputDirectory(options.outDir);
  if (made) return true;
  err << "vspreport: cannot make the directory " << made.error() << "\n";
  return false;
}

// The trusted keys of the --trust files; false with the error told.
bool ReadTrustFiles(const Options& options, journal::VerifyOptions& verify, std::ostream& err) {
  for (const std::string& file : options.trustFiles) {
    const pc::Result<std::string> text = pc::ReadFileStart(file, kTrustFileLimit);
    if (!text) {
      err << "vspreport: --trust: cannot read " << file << "\n";
      return false;
    }
    const pc::TextResult<std::vector<std::string>> keys = journal::ReadTrustedKeys(*text);
    if (!keys) {
      err << "vspreport: --trust: " << file << ": " << keys.error() << "\n";
      return false;
    }
    verify.trusted.insert(verify.trusted.end(), keys->begin(), keys->end());
  }
  if (!options.trustFiles.empty() && verify.trusted.empty()) {
    err << "vspreport: --trust: no key in " << options.trustFiles.front() << "\n";
    return false;
  }
  return true;
}

std::string WithSlash(const std::string& dir) { return dir.ends_with('/') ? dir : dir + "/"; }

// One line per finding, then the verdict; the exit status of --verify.
int Verify(const Options& options, const std::string& dataPath, std::ostream& out, std::ostream& err,
           const ExtraChecks& extra) {
  const std::string dir = WithSlash(dataPath);
  journal::VerifyOptions verify;
  verify.anchor = options.anchor;
  if (!ReadTrustFiles(options, verify, err)) return 1;
  journal::Verification v = journal::VerifyDataDirectory(dir, verify);
  if (extra) extra(dir, v.findings);
  for (const std::string& station : v.stations) out << "Station key " << station << '\n';
  for (const journal::Finding& f : v.findings) out << journal::FindingLine(f) << '\n';
  const auto damaged = std::count_if(v.findings.begin(), v.findings.end(), [](const auto& f) { return f.IsDamage(); });
  if (damaged > 0) {
    out << "Verification of " << dir << ": " << damaged << " finding" << (damaged == 1 ? "" : "s")
        << " of tampering or damage.\n";
  } else {
    out << "Verification of " << dir << ": no tampering or damage found.\n";
  }
  return v.ExitStatus();
}

// The journal's head anchor: HASH SIGNATURE KEY.
int Head(const std::string& dataPath, std::ostream& out, std::ostream& err) {
  const pc::TextResult<journal::Anchor> anchor = journal::HeadAnchor(WithSlash(dataPath));
  if (!anchor) {
    err << "vspreport: " << anchor.error() << "\n";
    return 1;
  }
  out << anchor->sha256 << ' ' << anchor->signature << ' ' << anchor->keyId << '\n';
  return 0;
}

}  // namespace

// --verify of a publication repository: every site, each as its own data
// directory.
int VerifySites(const Options& options, const std::vector<PublishedSite>& sites, std::ostream& out, std::ostream& err,
                const ExtraChecks& extra) {
  int status = 0;
  for (const PublishedSite& site : sites) {
    out << "Site " << site.name << ":\n";
    status = std::max(status, Verify(options, site.dataPath, out, err, extra));
  }
  return status;
}

pc::TextResult<Report> ReadReport(const Options& options, const std::string& dataPath) {
  pc::TextResult<DirectoryData> data = [&] {
    ProgressBar bar("reading sessions");
    ReadOptions read;
    read.allRaw = options.raw && options.format == Format::kJson;
    read.progress = [&bar](std::size_t done, std::size_t total) { bar.Update(done, total); };
    return ReadDataDirectory(dataPath, options.selection, read);
  }();
  if (!data) return data.error();
  return Analyse(std::move(*data), options.selection, options.analysis);
}

int WriteReport(const Options& options, const std::string& dataPath, const Report& report, std::ostream& out,
                std::ostream& err) {
  if (options.head) return Head(dataPath, out, err);
  if (!PrepareOutDir(options, dataPath, err)) return 1;
  return WriteFormat(options, report, out, err) ? 0 : 1;
}

int RunReport(const Options& options, std::ostream& out, std::ostream& err, const ExtraChecks& extra) {
  if (const auto sites = PublishedSites(options.directory); !sites.empty()) {
    return options.verify ? VerifySites(options, sites, out, err, extra) : RunSitesReport(options, sites, out, err);
  }
  const pc::TextResult<DataDirectory> found = FindDataDirectory(options.directory);
  if (!found) {
    err << "vspreport: " << found.error() << "\n";
    return 1;
  }
  const std::string& dataPath = found->path;
  if (options.verify) return Verify(options, dataPath, out, err, extra);
  if (options.head) return Head(dataPath, out, err);
  if (!PrepareOutDir(options, dataPath, err)) return 1;
  const pc::TextResult<Report> report = ReadReport(options, dataPath);
  if (!report) {
    err << "vspreport: " << report.error() << "\n";
    return 1;
  }
  return WriteFormat(options, *report, out, err) ? 0 : 1;
}

}  // namespace report
