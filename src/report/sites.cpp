// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/sites.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>

#include "journal/journal.h"
#include "report/analysis.h"
#include "report/csv.h"
#include "report/html_text.h"
#include "report/meta.h"
#include "report/outfile.h"
#include "report/run.h"

namespace report {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// One site: its name, its data directory, its analysis and what its
// verification found.
struct SiteResult {
  std::string name, dataPath;
  Report report;
  std::size_t damage = 0;  // findings of tampering or damage
};

// One test across the sites that have sessions of it.
struct AcrossSites {
  std::string test;
  std::int64_t n = 0, hits = 0;
  MetaAnalysis meta;
};

// The site's data directory read and analysed once, for its own report and
// for the figures across sites.
bool ReadSite(const PublishedSite& site, const Options& options, SiteResult& result, std::ostream& err) {
  result.name = site.name;
  const pc::TextResult<DataDirectory> found = FindDataDirectory(site.dataPath);
  pc::TextResult<Report> report = found ? ReadReport(options, found->path) : pc::TextResult<Report>(found.error());
  if (!report) {
    err << "vspreport: site " << site.name << ": " << report.error() << "\n";
    return false;
  }
  result.dataPath = found->path;
  result.report = std::move(*report);
  for (const journal::Finding& f : journal::VerifyDataDirectory(site.dataPath).findings) result.damage += f.IsDamage();
  return true;
}

// Baseline runs test the generator, not a subject: they are not pooled.
std::vector<AcrossSites> PoolAcrossSites(const std::vector<SiteResult>& sites) {
  std::vector<AcrossSites> pooled;
  for (const std::string& test : kAllTests) {
    if (TwoSidedOnly(test)) continue;
    AcrossSites across{test, 0, 0, {}};
    std::vector<EffectSize> effects;
    for (const SiteResult& site : sites) {
      for (const OverallResult& o : site.report.overall) {
        if (o.test != test || o.stats.n == 0) continue;
        across.n += o.stats.n;
        across.hits += o.stats.hits;
        effects.push_back({o.stats.es, 1 / std::sqrt(static_cast<double>(o.stats.n))});
      }
    }
    if (effects.empty()) continue;
    across.meta = Meta(effects);
    pooled.push_back(across);
  }
  return pooled;
}

std::string Figure(double value, int decimals) {
  if (!std::isfinite(value)) return "-";
  std::ostringstream text;
  text.setf(std::ios::fixed);
  text.precision(decimals);
  text << value;
  return text.str();
}

std::string Verdict(const SiteResult& site) {
  return site.damage == 0 ? "journal and files whole"
                          : std::to_string(site.damage) + " finding" + (site.damage == 1 ? "" : "s") +
                                " of tampering or damage (vspreport --verify lists them)";
}

void WriteAcrossText(const std::vector<AcrossSites>& pooled, std::ostream& out) {
  out << "\nAcross sites: each site's pooled effect size z/sqrt(N), random effects (DerSimonian-Laird)\n"
      << "Test Sites          N      Hits      es        95 % interval    tau^2     I^2  p(>=)\n";
  for (const AcrossSites& a : pooled) {
    char line[160];
    std::snprintf(line, sizeof line, "%-4s %5d %10lld %9lld %7s %8s..%-8s %7s %7s %6s\n", a.test.c_str(), a.meta.k,
                  static_cast<long long>(a.n), static_cast<long long>(a.hits), Figure(a.meta.random, 4).c_str(),
                  Figure(a.meta.randomLow, 4).c_str(), Figure(a.meta.randomHigh, 4).c_str(),
                  Figure(a.meta.tau2, 5).c_str(), Figure(a.meta.i2, 3).c_str(), Figure(a.meta.pRandom, 4).c_str());
    out << line;
  }
}

Json AcrossJson(const std::vector<AcrossSites>& pooled) {
  Json list = Json::array();
  auto number = [](double v) { return std::isfinite(v) ? Json(v) : Json(); };
  for (const AcrossSites& a : pooled) {
    list.push_back({{"test", a.test},
                    {"sites", a.meta.k},
                    {"n", a.n},
                    {"hits", a.hits},
                    {"random_es", number(a.meta.random)},
                    {"ci_low", number(a.meta.randomLow)},
                    {"ci_high", number(a.meta.randomHigh)},
                    {"tau2", number(a.meta.tau2)},
                    {"i2", number(a.meta.i2)},
                    {"p_random", number(a.meta.pRandom)}});
  }
  return list;
}

void WriteAcrossCsv(const std::vector<AcrossSites>& pooled, std::ostream& out) {
  out << "test,sites,n,hits,random_es,ci_low,ci_high,tau2,i2,p_random\r\n";
  for (const Json& a : AcrossJson(pooled)) {
    bool first = true;
    for (const auto& [key, value] : a.items()) {
      out << (first ? "" : ",") << (value.is_null() ? "" : value.is_string() ? value.get<std::string>() : value.dump());
      first = false;
    }
    out << "\r\n";
  }
}

// Every site's sessions.csv as one table, with the site as its first column.
void WriteSessionsWithSite(const std::vector<std::pair<std::string, std::string>>& csvOfSites, std::ostream& out) {
  bool header = true;
  for (const auto& [site, csv] : csvOfSites) {
    std::istringstream in(csv);
    std::string line;
    for (bool first = true; std::getline(in, line); first = false) {
      if (first && !header) continue;
      out << (first ? std::string("site") : CsvField(site)) << ',' << line << '\n';
    }
    header = false;
  }
}

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

pc::TextResult<> WriteIndexHtml(const std::vector<SiteResult>& sites, const std::vector<AcrossSites>& pooled,
                                const fs::path& outDir, const std::string& sub) {
  std::ostringstream page;
  page
      << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      << "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'self'; style-src 'unsafe-inline'\">"
      << "<title>Sessions of " << sites.size() << " sites</title>"
      << "<style>body{font-family:sans-serif;margin:2em}table{border-collapse:collapse}"
      << "td,th{border:1px solid #bbb;padding:.2em .5em;text-align:right}td:first-child,th:first-child{text-align:left}"
      << "</style></head><body>\n<h1>Sessions of " << sites.size() << " sites</h1>\n<h2>Sites</h2>\n<ul>\n";
  for (const SiteResult& site : sites) {
    page << "<li><a href=\"sites/" << EscapeMarkup(site.name) << "/" << sub << "\">" << EscapeMarkup(site.name)
         << "</a>: " << site.report.sessions.size() << " sessions; " << EscapeMarkup(Verdict(site)) << "</li>\n";
  }
  page << "</ul>\n<h2>Across sites</h2>\n<p>Each site's pooled effect size z/&radic;N with its standard error "
       << "1/&radic;N, pooled with random effects (DerSimonian-Laird).</p>\n<table><tr><th>Test</th><th>Sites</th>"
       << "<th>N</th><th>Hits</th><th>Effect size</th><th>95 % interval</th><th>&tau;&sup2;</th><th>I&sup2;</th>"
       << "<th>p</th></tr>\n";
  for (const AcrossSites& a : pooled) {
    page << "<tr><td>" << a.test << "</td><td>" << a.meta.k << "</td><td>" << a.n << "</td><td>" << a.hits
         << "</td><td>" << Figure(a.meta.random, 4) << "</td><td>" << Figure(a.meta.randomLow, 4) << " to "
         << Figure(a.meta.randomHigh, 4) << "</td><td>" << Figure(a.meta.tau2, 5) << "</td><td>" << Figure(a.meta.i2, 3)
         << "</td><td>" << Figure(a.meta.pRandom, 4) << "</td></tr>\n";
  }
  page << "</table>\n</body></html>\n";
  return WriteOutputFile(outDir / "index.html", page.str());
}

}  // namespace

int RunSitesReport(const Options& options, const std::vector<PublishedSite>& sites, std::ostream& out,
                   std::ostream& err) {
  std::vector<SiteResult> results(sites.size());
  for (std::size_t k = 0; k < sites.size(); ++k) {
    if (!ReadSite(sites[k], options, results[k], err)) return 1;
  }
  const std::vector<AcrossSites> pooled = PoolAcrossSites(results);
  const fs::path outDir = options.outDir;
  Json document = {{"sites", Json::array()}};
  std::vector<std::pair<std::string, std::string>> csvOfSites;
  for (std::size_t k = 0; k < sites.size(); ++k) {
    Options site = options;
    std::ostringstream siteOut;
    if (!options.outDir.empty() && options.format != Format::kJson)
      site.outDir = (outDir / "sites" / sites[k].name).string();
    if (options.format == Format::kJson) site.outDir.clear();
    if (options.format == Format::kText) {
      out << "Site " << sites[k].name << ": " << Verdict(results[k]) << "\n";
    }
    if (const int status = WriteReport(site, results[k].dataPath, results[k].report,
                                       options.format == Format::kText ? out : siteOut, err))
      return status;
    if (options.format == Format::kJson) {
      document["sites"].push_back(
          {{"site", sites[k].name}, {"damage_findings", results[k].damage}, {"report", Json::parse(siteOut.str())}});
    }
    if (options.format == Format::kCsv) {
      csvOfSites.emplace_back(sites[k].name,
                              site.outDir.empty() ? siteOut.str() : FileText(fs::path(site.outDir) / "sessions.csv"));
    }
    if (options.format == Format::kText) out << "\n";
  }
  pc::TextResult<> written;
  switch (options.format) {
    case Format::kText: WriteAcrossText(pooled, out); break;
    case Format::kJson: {
      document["across_sites"] = AcrossJson(pooled);
      if (options.outDir.empty()) {
        out << document.dump(2) << "\n";
      } else {
        written = WriteOutputFile(outDir / "report.json", document.dump(2) + "\n");
      }
      break;
    }
    case Format::kCsv: {
      if (options.outDir.empty()) {
        WriteSessionsWithSite(csvOfSites, out);
        break;
      }
      written = WriteOutputFile(outDir / "across_sites.csv", [&](std::ostream& o) { WriteAcrossCsv(pooled, o); });
      if (written)
        written =
            WriteOutputFile(outDir / "sessions.csv", [&](std::ostream& o) { WriteSessionsWithSite(csvOfSites, o); });
      break;
    }
    case Format::kHtml: written = WriteIndexHtml(results, pooled, outDir, "index.html"); break;
    case Format::kPsychDs: break;
  }
  if (written) return 0;
  err << "vspreport: " << written.error() << "\n";
  return 1;
}

}  // namespace report
