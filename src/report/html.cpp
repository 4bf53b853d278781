// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/html.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "report/charts.h"
#include "report/html_style.h"
#include "report/html_text.h"
#include "report/outfile.h"
#include "report/plot.h"

namespace report {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const json kNull;

const json& Field(const json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? kNull : *it;
}

std::string Text(const json& object, const char* key) {
  const json& value = Field(object, key);
  if (value.is_string()) return value.get<std::string>();
  return value.is_null() ? std::string() : value.dump();
}

std::string Escaped(const json& object, const char* key) { return EscapeMarkup(Text(object, key)); }

// One row of a table of figures: its label, its key in the report, how it is written.
struct FigureRow {
  const char* label;
  const char* key;
  Figure figure;
};

const std::vector<FigureRow>& ResultRows() {
  static const std::vector<FigureRow> kRows = {
      {"Cards or flips (N)", "n", Figure::kCount},
      {"Hits", "hits", Figure::kCount},
      {"Chance of a hit", "chance", Figure::kDecimal},
      {"Expected hits", "expected", Figure::kDecimal},
      {"Hit rate", "hit_rate", Figure::kDecimal},
      {"p, exact one-sided P(X \xE2\x89\xA5 hits)", "p_exact", Figure::kProbability},
      {"Mid-p", "p_mid", Figure::kProbability},
      {"p, psi-missing side P(X \xE2\x89\xA4 hits)", "p_missing", Figure::kProbability},
      {"p, two-sided", "p_two_sided", Figure::kProbability},
      {"Critical ratio z", "z", Figure::kDecimal},
      {"z, continuity-corrected", "z_corrected", Figure::kDecimal},
      {"Effect size z/\xE2\x88\x9AN", "es", Figure::kDecimal},
      {"Rosenthal's \xCF\x80", "pi", Figure::kDecimal},
      {"BF10, uniform prior", "bf10_uniform", Figure::kBayesFactor},
      {"BF10, small-effect prior", "bf10_small", Figure::kBayesFactor},
      {"BF10, uniform prior on the hitting side", "bf:uniform-hitting", Figure::kBayesFactor},
      {"BF10, uniform prior on the missing side", "bf:uniform-missing", Figure::kBayesFactor},
      {"BF10, small-effect prior on the hitting side", "bf:small-effect-hitting", Figure::kBayesFactor},
      {"BF10, small-effect prior on the missing side", "bf:small-effect-missing", Figure::kBayesFactor},
      {"BF10, replication prior", "bf:replication", Figure::kBayesFactor},
      {"Trials done", "trials_done", Figure::kCount},
      {"Trials whose result matched their target", "trials_matched", Figure::kCount},
      {"p of the matching trials", "p_trials", Figure::kProbability},
      {"Stouffer's Z (sessions weighted alike)", "stouffer_z", Figure::kDecimal},
      {"p of Stouffer's Z", "p_stouffer", Figure::kProbability},
      {"p after Holm (all the subject's sessions of the test)", "p_holm", Figure::kProbability},
      {"p of all the group's sessions in the directory", "p_all_sessions", Figure::kProbability},
      {"p after Holm across subject and test groups", "p_holm_groups", Figure::kProbability},
  };
  return kRows;
}

// A figure of the object by its key; "bf:NAME" is the Bayes factor of the prior NAME.
const json& FigureOf(const json& object, const char* key) {
  const std::string_view name(key);
  if (name.starts_with("bf:")) return Field(Field(object, "bayes_factors"), key + 3);
  return Field(object, key);
}

bool HasFigure(const json& object, const char* key) {
  const std::string_view name(key);
  if (name.starts_with("bf:")) return Field(object, "bayes_factors").contains(name.substr(3));
  return object.contains(key);
}

std::string Interval(const json& value) {
  if (!value.is_array() || value.size() != 2) return FormatFigure(kNull, Figure::kDecimal);
  return FormatFigure(value[0], Figure::kDecimal) + "\xE2\x80\x93" + FormatFigure(value[1], Figure::kDecimal);
}

std::string Cell(const std::string& html, bool number = false) {
  return number ? "<td class=\"num\">" + html + "</td>" : "<td>" + html + "</td>";
}

std::string Link(const std::string& href, const std::string& html) {
  return "<a href=\"" + EscapeMarkup(href) + "\">" + html + "</a>";
}

std::string FigureLine(const char* label, const std::string& html) {
  return "<tr><th scope=\"row\">" + std::string(label) + "</th>" + Cell(html, true) + "</tr>\n";
}

std::string DispersionTable(const json& object) {
  const json& d = Field(object, "dispersion");
  if (!d.is_object()) return "";
  const std::string method = Text(d, "method");
  if (method == "none")
    return "<h2>Spread of the trials</h2>\n<p>No test: with one flip per trial the spread is fixed.</p>\n";
  return "<h2>Spread of the trials</h2>\n<p>The sum of the squared trial z values against its distribution under "
         "chance (" +
         std::string(method == "exact" ? "exact, convolved trial by trial"
                                       : "chi-square scaled to its exact mean and variance") +
         "); two-sided figures only.</p>\n<table class=\"figures\">\n<tbody>\n" +
         FigureLine("Sum of squared z", FormatFigure(Field(d, "value"), Figure::kDecimal)) +
         FigureLine("Trials", FormatFigure(Field(d, "trials"), Figure::kCount)) +
         FigureLine("p, two-sided", FormatFigure(Field(d, "p_two_sided"), Figure::kProbability)) +
         FigureLine("p, spread wider than chance", FormatFigure(Field(d, "p_wider"), Figure::kProbability)) +
         FigureLine("p, spread narrower than chance", FormatFigure(Field(d, "p_narrower"), Figure::kProbability)) +
         "</tbody>\n</table>\n";
}

std::string StoppedText(const json& object) {
  const json& stopped = Field(object, "stopped_early");
  if (!stopped.is_array() || stopped.empty()) return "none";
  std::string text = std::to_string(stopped.size()) + ":";
  for (const json& s : stopped) {
    const std::string detail = Text(s, "detail");
    text += " " + Text(s, "file") + " " + Text(s, "ended") + (detail.empty() ? "" : " (" + detail + ")") + ";";
  }
  text.pop_back();
  return EscapeMarkup(text);
}

// The group's figures besides its pooled ones: sessions with data, those
// stopped early and the figures without them, the meta-analysis, power and
// the fit of hits per set or trial.
std::string GroupTable(const json& object, const std::string& heading = "Sessions together") {
  if (!Field(object, "meta").is_object()) return "";
  const json& meta = Field(object, "meta");
  const json& without = Field(object, "without_stopped");
  const json& power = Field(object, "power");
  const json& histogram = Field(object, "histogram");
  std::string html = "<h2>" + heading + "</h2>\n<table class=\"figures\">\n<tbody>\n";
  html += FigureLine("Sessions with data", FormatFigure(Field(object, "sessions_with_data"), Figure::kCount));
  html += FigureLine("Sessions without data", FormatFigure(Field(object, "sessions_without_data"), Figure::kCount));
  html += FigureLine("Stopped early (how)", StoppedText(object));
  html += FigureLine("Without them: hits / N", FormatFigure(Field(without, "hits"), Figure::kCount) + " / " +
                                                   FormatFigure(Field(without, "n"), Figure::kCount));
  html += FigureLine("Without them: p exact", FormatFigure(Field(without, "p_exact"), Figure::kProbability));
  html += FigureLine("Random effects (DerSimonian-Laird): effect size",
                     FormatFigure(Field(meta, "random"), Figure::kDecimal));
  html += FigureLine("Its 95 % interval", Interval(Field(meta, "random_ci95")));
  html += FigureLine("p of the random-effects mean", FormatFigure(Field(meta, "p_random"), Figure::kProbability));
  html += FigureLine("\xCF\x84\xC2\xB2 between sessions", FormatFigure(Field(meta, "tau2"), Figure::kDecimal));
  html += FigureLine("I\xC2\xB2", FormatFigure(Field(meta, "i2"), Figure::kDecimal));
  html += FigureLine("Cochran's Q, p", FormatFigure(Field(meta, "q"), Figure::kDecimal) + ", " +
                                           FormatFigure(Field(meta, "p_q"), Figure::kProbability));
  html += FigureLine("Egger's intercept, p", FormatFigure(Field(meta, "egger_intercept"), Figure::kDecimal) + ", " +
                                                 FormatFigure(Field(meta, "p_egger"), Figure::kProbability));
  if (power.is_object()) {
    html += FigureLine(
        ("Needed for 80 % power at a hit rate of " + FormatFigure(Field(power, "rate"), Figure::kShort)).c_str(),
        FormatFigure(Field(power, "needed"), Figure::kCount));
    html += FigureLine("Power of these attempts", FormatFigure(Field(power, "achieved"), Figure::kDecimal));
  }
  html += FigureLine("Hits per set or trial against the binomial: chi-square (df), p",
                     FormatFigure(Field(histogram, "chi_square"), Figure::kDecimal) + " (" +
                         FormatFigure(Field(histogram, "df"), Figure::kCount) + "), " +
                         FormatFigure(Field(histogram, "p"), Figure::kProbability));
  return html + "</tbody>\n</table>\n";
}

// The table of every figure the objects carry: one column per object.
std::string ResultsTable(const std::vector<std::pair<std::string, const json*>>& columns) {
  std::string html = "<table class=\"figures\">\n<thead><tr><th scope=\"col\">Figure</th>";
  for (const auto& column : columns) html += "<th scope=\"col\">" + EscapeMarkup(column.first) + "</th>";
  html += "</tr></thead>\n<tbody>\n";
  const auto present = [&](const char* key) {
    return std::any_of(columns.begin(), columns.end(), [&](const auto& c) { return HasFigure(*c.second, key); });
  };
  for (const FigureRow& row : ResultRows()) {
    if (!present(row.key)) continue;
    html += "<tr><th scope=\"row\">" + EscapeMarkup(row.label) + "</th>";
    for (const auto& column : columns) html += Cell(FormatFigure(FigureOf(*column.second, row.key), row.figure), true);
    html += "</tr>\n";
    if (std::string_view(row.key) == "hit_rate" && present("ci95")) {
      html += "<tr><th scope=\"row\">95 % interval of the hit rate (Clopper-Pearson)</th>";
      for (const auto& column : columns) html += Cell(Interval(Field(*column.second, "ci95")), true);
      html += "</tr>\n";
    }
  }
  return html + "</tbody>\n</table>\n";
}

// The pages load only their stylesheet and plots, from beside them (file: for
// browsers that give each file on disk an origin of its own): no script runs
// and nothing is fetched from the network, whatever the data hold.
std::string Page(const std::string& title, const std::string& root, const std::string& body, const json& doc) {
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src 'self' file:; style-src "
      "'self' file:\">\n<title>" +
      EscapeMarkup(title) + "</title>\n<link rel=\"stylesheet\" href=\"" + root + "report.css\">\n</head>\n<body>\n";
  html += body;
  const json& generator = Field(doc, "generator");
  html += "<footer>Written by " + Escaped(generator, "name") + " " + Escaped(generator, "version") + " on " +
          Escaped(generator, "created") + " from " + Escaped(generator, "directory") +
          ". BF10 of the small-effect prior: " + Escaped(generator, "small_prior") + ".";
  return html + "</footer>\n</body>\n</html>\n";
}

bool HasData(const Plot& plot) { return !plot.traces.empty() && plot.traces.front().points.size() >= 2; }

// The plot drawn in the page, so that its words can be selected and found,
// with links to it as a file of its own; "no data" for a session without any.
std::string PlotFigure(const std::string& base, const Plot& plot, bool png) {
  if (!HasData(plot)) return "<p class=\"nodata\">No data: no plot.</p>\n";
  const std::string boundary =
      plot.boundaryC > 0 ? " The solid curves are the simultaneous boundary (\xC2\xB1" +
                               FormatFigure(plot.boundaryC, Figure::kDecimal) +
                               " \xE2\x88\x9A(Npq)): under chance the walk crosses it anywhere along the planned "
                               "length with probability 0.05 (exact first passage of the binomial walk); the "
                               "pointwise envelope is crossed far more often."
                         : "";
  return "<figure>\n" + PlotSvg(plot, SvgForm::kInline) +
         "<figcaption>Cumulative deviation from chance with the 95 % envelope "
         "(\xC2\xB1"
         "1.96 \xE2\x88\x9A(Npq) after N " +
         plot.unit + "), pointwise; each trace is drawn against its own " + plot.unit + "." + boundary + " " +
         (png ? Link(base + ".png", "PNG") + " " : "") + Link(base + ".svg", "SVG") + "</figcaption>\n</figure>\n";
}

// A chart of a group's figures, written beside its page as BASE-SUFFIX.svg.
struct Chart {
  const char* suffix;
  const char* caption;
  std::string svg;
};

std::vector<Chart> ChartsOf(const json& group, const std::string& title) {
  std::vector<Chart> charts = {
      {"forest",
       "Forest plot: each session's effect size z/\xE2\x88\x9AN with its 95 % interval (\xC2\xB1"
       "1.96/\xE2\x88\x9AN), the random-effects mean (DerSimonian-Laird) as a diamond.",
       ForestSvg(group, title)},
      {"funnel",
       "Funnel plot: effect size against its standard error; the dashed lines are \xC2\xB1"
       "1.96 se about the fixed-effect mean. Egger's test asks whether small sessions lean to one side.",
       FunnelSvg(group, title)},
      {"robustness",
       "Robustness of BF10: the Bayes factor under a Beta prior centred on chance, over its standard deviation "
       "from 0.001 to 0.2.",
       RobustnessSvg(group, title)},
      {"histogram",
       "Hits per set or trial (bars) against the binomial distribution of chance (dots), with the chi-square of "
       "fit over bins that expect at least 5.",
       HistogramSvg(group, title)},
  };
  std::erase_if(charts, [](const Chart& c) { return c.svg.empty(); });
  return charts;
}

std::string ChartFigures(const std::string& base, const std::vector<Chart>& charts) {
  std::string html;
  for (const Chart& c : charts) {
    html += "<figure class=\"chart\">\n<img src=\"" + EscapeMarkup(base) + "-" + c.suffix + ".svg\" alt=\"" +
            EscapeMarkup(c.caption) + "\">\n<figcaption>" + c.caption + "</figcaption>\n</figure>\n";
  }
  return html;
}

// What the pages' layout and the index need of every session, kept while
// each session's object is built only for the pages that show it.
struct SessionSummary {
  std::string file, code, test;  // as the document has them
  size_t warnings = 0;
};

size_t WarningCount(const json& session) {
  const json& warnings = Field(session, "warnings");
  return warnings.is_array() ? warnings.size() : 0;
}

SessionSummary SummaryOf(const json& s) {
  return {.file = Text(s, "file"), .code = Text(s, "code"), .test = Text(s, "test"), .warnings = WarningCount(s)};
}

// File names of the pages, numbered in the document's order so that no two
// can meet whatever the codes and file names hold.
struct Layout {
  std::vector<std::string> sessionPages, subjectPages;  // without directory and extension
  std::vector<int> subjectOfSession;                    // -1: no subject object lists it
  std::vector<std::vector<size_t>> sessionsOfSubject;   // in date order
  std::vector<size_t> placeInSubject;                   // a session's index in its subject's list
};

std::string Numbered(const char* kind, size_t index, size_t count, const std::string& name) {
  std::string number = std::to_string(index + 1);
  number.insert(0, std::to_string(count).size() - number.size(), '0');
  const std::string piece = FileNamePiece(name);
  return std::string(kind) + "-" + number + (piece.empty() ? "" : "-" + piece);
}

// The charts of the test overall: overall-1-cl-forest.svg and so on, beside index.html.
std::string OverallBase(size_t index, size_t count, const json& overall) {
  return Numbered("overall", index, count, Text(overall, "test"));
}

// What the layout and the index need of a subject object, kept while the
// object is built only for its own page.
struct SubjectSummary {
  std::string code, test;
  std::vector<std::string> files;  // its sessions' trial data files in date order
  std::string row;                 // its row of the index, up to its warnings
};

// Puts a subject's sessions in the order of its "files" (date order), those
// it does not name last in the order of the document.
void ChainInFileOrder(const SubjectSummary& subject, const std::vector<SessionSummary>& sessions,
                      std::vector<size_t>& list) {
  std::map<std::string, size_t> rank;
  const std::vector<std::string>& files = subject.files;
  for (size_t i = 0; i < files.size(); ++i) rank.emplace(files[i], i);
  const auto rankOf = [&](size_t session) {
    const auto it = rank.find(sessions[session].file);
    return it == rank.end() ? files.size() : it->second;
  };
  std::stable_sort(list.begin(), list.end(), [&](size_t a, size_t b) { return rankOf(a) < rankOf(b); });
}

Layout LayoutOf(const std::vector<SubjectSummary>& subjects, const std::vector<SessionSummary>& sessions) {
  Layout layout;
  for (size_t i = 0; i < subjects.size(); ++i) {
    layout.subjectPages.push_back(Numbered("subject", i, subjects.size(), subjects[i].code + " " + subjects[i].test));
  }
  layout.sessionsOfSubject.resize(subjects.size());
  std::map<std::pair<std::string, std::string>, int> subjectIndex;
  for (size_t s = subjects.size(); s-- > 0;) subjectIndex[{subjects[s].code, subjects[s].test}] = static_cast<int>(s);
  for (size_t i = 0; i < sessions.size(); ++i) {
    layout.sessionPages.push_back(Numbered("session", i, sessions.size(), sessions[i].file));
    const auto owner = subjectIndex.find({sessions[i].code, sessions[i].test});
    layout.subjectOfSession.push_back(owner == subjectIndex.end() ? -1 : owner->second);
    if (owner != subjectIndex.end()) layout.sessionsOfSubject[owner->second].push_back(i);
  }
  layout.placeInSubject.resize(sessions.size());
  for (size_t s = 0; s < subjects.size(); ++s) {
    ChainInFileOrder(subjects[s], sessions, layout.sessionsOfSubject[s]);
    for (size_t place = 0; place < layout.sessionsOfSubject[s].size(); ++place) {
      layout.placeInSubject[layout.sessionsOfSubject[s][place]] = place;
    }
  }
  return layout;
}

std::string WarningCell(size_t count) {
  return count ? "<td class=\"warn\">" + std::to_string(count) + "</td>" : Cell("");
}

// The row of session i (its object s), linking its page from a page in
// the directory dir leads to.
std::string SessionRow(const json& s, size_t i, const Layout& layout, const std::string& dir, bool withSubject) {
  return "<tr>" + Cell(Escaped(s, "date")) + Cell(Escaped(s, "time")) +
         Cell(Link(dir + layout.sessionPages[i] + ".html", Escaped(s, "session"))) + Cell(Escaped(s, "file")) +
         (withSubject ? Cell(Escaped(s, "subject")) + Cell(Escaped(s, "test_name")) : "") +
         Cell(
             FormatFigure(Field(s, "done"), Figure::kCount) + " / " + FormatFigure(Field(s, "planned"), Figure::kCount),
             true) +
         Cell(FormatFigure(Field(s, "n"), Figure::kCount), true) +
         Cell(FormatFigure(Field(s, "hits"), Figure::kCount), true) +
         Cell(FormatFigure(Field(s, "p_exact"), Figure::kProbability), true) +
         Cell(FormatFigure(Field(s, "p_holm"), Figure::kProbability), true) +
         Cell(FormatFigure(Field(s, "z"), Figure::kDecimal), true) + WarningCell(WarningCount(s)) + "</tr>\n";
}

// A table of sessions around their rows.
std::string SessionTable(const std::string& rows, bool withSubject) {
  return std::string(
             "<table class=\"sessions\">\n<thead><tr><th scope=\"col\">Date</th><th scope=\"col\">Time</th>"
             "<th scope=\"col\">Session</th><th scope=\"col\">File</th>") +
         (withSubject ? "<th scope=\"col\">Subject</th><th scope=\"col\">Test</th>" : "") +
         "<th scope=\"col\">Sets or trials done / planned</th><th scope=\"col\">N</th>"
         "<th scope=\"col\">Hits</th><th scope=\"col\">p exact</th><th scope=\"col\">p after Holm</th>"
         "<th scope=\"col\">z</th><th scope=\"col\">Warnings</th></tr></thead>\n<tbody>\n" +
         rows + "</tbody>\n</table>\n";
}

std::string FilterValue(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (!value.is_array()) return value.dump();
  std::string text;
  for (const json& item : value) text += (text.empty() ? "" : ", ") + FilterValue(item);
  return text;
}

std::string FiltersText(const json& doc) {
  std::string text;
  for (const auto& [key, value] : Field(doc, "filters").items()) {
    if (value.is_null() || (value.is_array() && value.empty())) continue;
    text += (text.empty() ? "" : "; ") + EscapeMarkup(key) + " " + EscapeMarkup(FilterValue(value));
  }
  return text.empty() ? "all recorded sessions" : text;
}

constexpr const char* kDecoyNote =
    "<p class=\"decoy\">Decoy: the session's decoy targets, drawn with every card from the same source at the same "
    "moment and never shown, against the same calls (psychokinesis: a decoy run of the same length each trial): "
    "what chance gives with the same source, calls and day.</p>\n";

bool HasDecoy(const json& object) { return Field(object, "decoy").is_object(); }

// The decoys' hits and p beside the real ones, where the report has them.
std::string DecoyCells(const json& object) {
  const json& decoy = Field(object, "decoy");
  return Cell(FormatFigure(Field(decoy, "hits"), Figure::kCount), true) +
         Cell(FormatFigure(Field(decoy, "p_exact"), Figure::kProbability), true);
}

// A test's cells of the overall table, its decoys' apart.
std::string OverallCells(const json& o) {
  return Cell(Escaped(o, "test_name")) + Cell(FormatFigure(Field(o, "sessions_with_data"), Figure::kCount), true) +
         Cell(FormatFigure(Field(o, "sessions_without_data"), Figure::kCount), true) +
         Cell(FormatFigure(Field(o, "subjects"), Figure::kCount), true) +
         Cell(FormatFigure(Field(o, "n"), Figure::kCount), true) +
         Cell(FormatFigure(Field(o, "hits"), Figure::kCount), true) +
         Cell(FormatFigure(Field(o, "hit_rate"), Figure::kDecimal), true) +
         Cell(FormatFigure(Field(o, "p_exact"), Figure::kProbability), true) +
         Cell(FormatFigure(Field(o, "stouffer_z"), Figure::kDecimal), true) +
         Cell(FormatFigure(Field(o, "p_stouffer"), Figure::kProbability), true);
}

// The overall table's parts, gathered one test at a time.
struct OverallParts {
  std::vector<std::string> rows;        // each test's cells
  std::vector<std::string> decoyCells;  // each test's decoy cells, empty without decoys
  std::string sections;
};

void AddOverall(OverallParts& parts, const json& o) {
  parts.rows.push_back(OverallCells(o));
  parts.decoyCells.push_back(HasDecoy(o) ? DecoyCells(o) : "");
}

std::string OverallTable(const OverallParts& parts) {
  if (parts.rows.empty()) return "";
  const bool decoys =
      std::any_of(parts.decoyCells.begin(), parts.decoyCells.end(), [](const std::string& c) { return !c.empty(); });
  std::string html =
      "<h2>All subjects together</h2>\n<table class=\"overall\">\n<thead><tr><th scope=\"col\">Test</th>"
      "<th scope=\"col\">Sessions with data</th><th scope=\"col\">Without data</th><th scope=\"col\">Subjects</th><th "
      "scope=\"col\">N</th>"
      "<th scope=\"col\">Hits</th><th scope=\"col\">Hit rate</th><th scope=\"col\">p exact</th>"
      "<th scope=\"col\">Stouffer's Z</th><th scope=\"col\">p of Z</th>" +
      std::string(decoys ? "<th scope=\"col\">Decoy hits</th><th scope=\"col\">Decoy p exact</th>" : "") +
      "</tr></thead>\n<tbody>\n";
  for (std::size_t k = 0; k < parts.rows.size(); ++k) {
    const std::string& decoy = parts.decoyCells[k];
    html += "<tr>" + parts.rows[k] + (!decoys ? "" : decoy.empty() ? Cell("") + Cell("") : decoy) + "</tr>\n";
  }
  return html + "</tbody>\n</table>\n" + (decoys ? kDecoyNote : "");
}

std::string LeftOutGroups(const json& doc) {
  const json& groups = Field(doc, "left_out_groups");
  if (!groups.is_array() || groups.empty()) return "";
  std::string html = "<h2>Left out by the dates</h2>\n<ul class=\"left-out\">\n";
  for (const json& g : groups)
    html += "<li>" + Escaped(g, "name") + " (" + Escaped(g, "code") + ") \xE2\x80\x94 " + Escaped(g, "test_name") +
            ": " + FormatFigure(Field(g, "sessions"), Figure::kCount) + " sessions</li>\n";
  return html + "</ul>\n";
}

std::string WarningList(const json& warnings) {
  std::string html = "<ul class=\"warnings\">\n";
  for (const json& warning : warnings) {
    html += "<li>" + EscapeMarkup(warning.is_string() ? warning.get<std::string>() : warning.dump()) + "</li>\n";
  }
  return html + "</ul>\n";
}

std::string DirectoryWarnings(const json& doc) {
  const json& warnings = Field(doc, "warnings");
  if (!warnings.is_array() || warnings.empty()) return "";
  return "<h2>Warnings about the data directory</h2>\n" + WarningList(warnings);
}

// The warnings of a subject's sessions, together.
size_t SubjectWarnings(const std::vector<SessionSummary>& sessions, const Layout& layout, size_t subject) {
  size_t count = 0;
  for (const size_t s : layout.sessionsOfSubject[subject]) count += sessions[s].warnings;
  return count;
}

// The index's part on the tests over every subject: the table's rows, and
// each test's figures and charts.
// The subject's row of the index, up to its warnings.
std::string SubjectRow(const json& s, const std::string& page) {
  return "<tr>" + Cell(Link("subjects/" + page + ".html", Escaped(s, "name"))) + Cell(Escaped(s, "code")) +
         Cell(Escaped(s, "test_name")) + Cell(FormatFigure(Field(s, "sessions"), Figure::kCount), true) +
         Cell(FormatFigure(Field(s, "left_out"), Figure::kCount), true) +
         Cell(FormatFigure(Field(s, "n"), Figure::kCount), true) +
         Cell(FormatFigure(Field(s, "hits"), Figure::kCount), true) +
         Cell(FormatFigure(Field(s, "hit_rate"), Figure::kDecimal), true) +
         Cell(FormatFigure(Field(s, "p_exact"), Figure::kProbability), true) +
         Cell(FormatFigure(Field(s, "stouffer_z"), Figure::kDecimal), true) +
         Cell(FormatFigure(Field(s, "p_stouffer"), Figure::kProbability), true) +
         Cell(FormatFigure(Field(s, "p_holm_groups"), Figure::kProbability), true);
}

std::string IndexBody(const json& doc, const std::vector<SubjectSummary>& subjects,
                      const std::vector<SessionSummary>& sessions, const SessionObject& sessionAt, const Layout& layout,
                      const OverallParts& overall) {
  std::string html = "<main>\n<h1>Session report</h1>\n<p>Sessions: " + std::to_string(sessions.size()) +
                     ". Selection: " + FiltersText(doc) + ".</p>\n<h2>Subjects</h2>\n";
  html +=
      "<table class=\"subjects\">\n<thead><tr><th scope=\"col\">Subject</th><th scope=\"col\">Code</th>"
      "<th scope=\"col\">Test</th><th scope=\"col\">Sessions</th><th scope=\"col\">Left out</th><th "
      "scope=\"col\">N</th>"
      "<th scope=\"col\">Hits</th><th scope=\"col\">Hit rate</th><th scope=\"col\">p exact</th>"
      "<th scope=\"col\">Stouffer's Z</th><th scope=\"col\">p of Z</th><th scope=\"col\">p, Holm across "
      "groups</th><th scope=\"col\">Warnings</th></tr>"
      "</thead>\n<tbody>\n";
  for (size_t i = 0; i < subjects.size(); ++i) {
    html += subjects[i].row + WarningCell(SubjectWarnings(sessions, layout, i)) + "</tr>\n";
  }
  html +=
      "</tbody>\n</table>\n<p>Multiplicity: each session's p is adjusted with Holm's method over every session "
      "of its subject and test in the directory, and each group's pooled p over all its sessions with Holm's "
      "method across the " +
      FormatFigure(Field(doc, "group_family"), Figure::kCount) +
      " subject and test groups of the directory (baseline runs, two-sided, not among them), whatever the "
      "selection. Stouffer's Z weighs the sessions alike.</p>\n" +
      LeftOutGroups(doc) + OverallTable(overall) + overall.sections + DirectoryWarnings(doc);
  std::vector<size_t> unlisted;
  for (size_t i = 0; i < layout.subjectOfSession.size(); ++i) {
    if (layout.subjectOfSession[i] < 0) unlisted.push_back(i);
  }
  if (!unlisted.empty()) {
    std::string rows;
    for (const size_t i : unlisted) rows += SessionRow(sessionAt(i), i, layout, "sessions/", true);
    html += "<h2>Sessions of no listed subject</h2>\n" + SessionTable(rows, true);
  }
  return html + "</main>\n";
}

std::string SubjectRows(const std::vector<const json*>& chained, size_t index, const Layout& layout) {
  std::string rows;
  for (size_t place = 0; place < chained.size(); ++place) {
    rows += SessionRow(*chained[place], layout.sessionsOfSubject[index][place], layout, "../sessions/", false);
  }
  return rows;
}

// The subject's page; chained holds its sessions' objects in its order.
std::string SubjectBody(const json& subject, const std::vector<const json*>& chained, size_t index,
                        const Layout& layout, const Plot& plot, const std::vector<Chart>& charts, bool png) {
  std::string html = "<nav>" + Link("../index.html", "Report") + "</nav>\n<main>\n<h1>" + Escaped(subject, "name") +
                     " (" + Escaped(subject, "code") + ") \xE2\x80\x94 " + Escaped(subject, "test_name") +
                     "</h1>\n<p>Sessions included: " + FormatFigure(Field(subject, "sessions"), Figure::kCount) +
                     "; left out by the selection: " + FormatFigure(Field(subject, "left_out"), Figure::kCount) +
                     ".</p>\n";
  html += "<p>Sessions with p below 0.05: " + FormatFigure(Field(subject, "significant"), Figure::kCount) +
          "; after Holm's adjustment: " + FormatFigure(Field(subject, "significant_holm"), Figure::kCount) + ".</p>\n";
  std::vector<std::pair<std::string, const json*>> columns = {{"All sessions", &subject}};
  if (Field(subject, "high").is_object()) columns.emplace_back("HIGH aim", &Field(subject, "high"));
  if (Field(subject, "low").is_object()) columns.emplace_back("LOW aim", &Field(subject, "low"));
  if (HasDecoy(subject)) columns.emplace_back("Decoy", &Field(subject, "decoy"));
  html += PlotFigure(layout.subjectPages[index], plot, png);
  html += "<h2>Pooled results</h2>\n" + ResultsTable(columns) + (HasDecoy(subject) ? kDecoyNote : "") +
          DispersionTable(subject) + GroupTable(subject) + ChartFigures(layout.subjectPages[index], charts);
  html += "<h2>Sessions</h2>\n" + SessionTable(SubjectRows(chained, index, layout), false);
  return html + "</main>\n";
}

std::string Notes(const json& session) {
  const json& notes = Field(session, "notes");
  std::string html = "<h2>Notes</h2>\n<dl class=\"notes\">\n";
  html += "<dt>Before the session</dt><dd>" + Escaped(notes, "begin") + "</dd>\n";
  html += "<dt>After the session</dt><dd>" + Escaped(notes, "closing") + "</dd>\n";
  return html + "</dl>\n";
}

std::string Warnings(const json& session) {
  const json& warnings = Field(session, "warnings");
  if (!warnings.is_array() || warnings.empty()) return "<h2>Warnings</h2>\n<p>None.</p>\n";
  return "<h2>Warnings</h2>\n" + WarningList(warnings);
}

bool CountsCards(const json& object) { return Text(object, "unit") == "cards"; }

std::string TrialTable(const json& session) {
  const json& trials = Field(session, "trials");
  if (!trials.is_array() || trials.empty()) return "";
  const bool cards = CountsCards(session), aimed = Text(session, "test") == "KN";
  std::string html = std::string("<h2>") + (cards ? "Sets" : "Trials") +
                     "</h2>\n<table class=\"trials\">\n<thead><tr><th scope=\"col\">" + (cards ? "Set" : "Trial") +
                     "</th>" + (aimed ? "<th scope=\"col\">Target</th>" : "") +
                     "<th scope=\"col\">Deviation</th><th scope=\"col\">Running total</th><th scope=\"col\">" +
                     (cards ? "Cards" : "Flips") + "</th><th scope=\"col\">Hits</th></tr></thead>\n<tbody>\n";
  for (const json& t : trials) {
    html += "<tr>" + Cell(FormatFigure(Field(t, "trial"), Figure::kCount), true) +
            (aimed ? Cell(Escaped(t, "target")) : "") +
            Cell(FormatFigure(Field(t, "deviation"), Figure::kShort), true) +
            Cell(FormatFigure(Field(t, "running"), Figure::kShort), true) +
            Cell(FormatFigure(Field(t, "flips"), Figure::kCount), true) +
            Cell(FormatFigure(Field(t, "hits"), Figure::kCount), true) + "</tr>\n";
  }
  return html + "</tbody>\n</table>\n";
}

std::string DetailRow(const char* label, const std::string& html) {
  return "<tr><th scope=\"row\">" + std::string(label) + "</th>" + Cell(html) + "</tr>\n";
}

// Links to the sessions of the same subject and test before and after this one in date order.
std::string NeighbourLinks(size_t index, const Layout& layout) {
  const int owner = layout.subjectOfSession[index];
  if (owner < 0) return "";
  const std::vector<size_t>& list = layout.sessionsOfSubject[owner];
  const size_t place = layout.placeInSubject[index];
  std::string html;
  if (place > 0) {
    html += " \xC2\xB7 " + Link(layout.sessionPages[list[place - 1]] + ".html", "\xE2\x80\xB9 earlier session");
  }
  if (place + 1 < list.size()) {
    html += " \xC2\xB7 " + Link(layout.sessionPages[list[place + 1]] + ".html", "later session \xE2\x80\xBA");
  }
  return html;
}

// What the session journal says of the session: its source, planned
// against done, and how it ended.
std::string JournalText(const json& session) {
  const json& j = Field(session, "journal");
  if (!Field(j, "journalled").is_boolean() || !Field(j, "journalled").get<bool>()) return "no entry";
  std::string text = Text(j, "source") + " source, " + FormatFigure(Field(j, "planned"), Figure::kCount) + " planned, ";
  if (Text(j, "ended") == "open") return text + "not closed (running, or interrupted)";
  const std::string detail = Text(j, "detail");
  return text + FormatFigure(Field(j, "done"), Figure::kCount) + " done, " + Text(j, "ended") +
         (detail.empty() ? "" : " (" + detail + ")");
}

std::string SessionBody(const json& session, size_t index, const Layout& layout, const Plot& plot, bool png) {
  const int owner = layout.subjectOfSession[index];
  const std::string subject =
      owner < 0 ? Escaped(session, "subject")
                : Link("../subjects/" + layout.subjectPages[owner] + ".html", Escaped(session, "subject"));
  std::string html = "<nav>" + Link("../index.html", "Report") + (owner < 0 ? "" : " \xE2\x80\xBA " + subject) +
                     NeighbourLinks(index, layout) + "</nav>\n<main>\n<h1>" + Escaped(session, "test_name") +
                     " session " + Escaped(session, "session") + "</h1>\n";
  html += "<table class=\"details\">\n<tbody>\n" + DetailRow("Subject", subject) +
          DetailRow("Code", Escaped(session, "code")) + DetailRow("File", Escaped(session, "file")) +
          DetailRow("Date", Escaped(session, "date")) + DetailRow("Time", Escaped(session, "time")) +
          DetailRow(CountsCards(session) ? "Sets of 25 cards planned" : "Trials planned",
                    FormatFigure(Field(session, "planned"), Figure::kCount)) +
          DetailRow(CountsCards(session) ? "Sets read" : "Trials read",
                    FormatFigure(Field(session, "done"), Figure::kCount)) +
          DetailRow("Journal", EscapeMarkup(JournalText(session))) + "</tbody>\n</table>\n";
  html += Warnings(session) + PlotFigure(layout.sessionPages[index], plot, png);
  std::vector<std::pair<std::string, const json*>> columns = {{"Session", &session}};
  if (Field(session, "high").is_object()) columns.emplace_back("HIGH aim", &Field(session, "high"));
  if (Field(session, "low").is_object()) columns.emplace_back("LOW aim", &Field(session, "low"));
  if (HasDecoy(session)) columns.emplace_back("Decoy", &Field(session, "decoy"));
  html +=
      "<h2>Results</h2>\n" + ResultsTable(columns) + (HasDecoy(session) ? kDecoyNote : "") + DispersionTable(session);
  html += Notes(session) + TrialTable(session);
  return html + "</main>\n";
}

bool WriteFile(const fs::path& file, const std::string& content, std::string& error) {
  return WriteOutputFile(file, content, error);
}

bool WriteCharts(const fs::path& dir, const std::string& base, const std::vector<Chart>& charts, std::string& error) {
  for (const Chart& c : charts)
    if (!WriteFile(dir / (base + "-" + c.suffix + ".svg"), c.svg, error)) return false;
  return true;
}

// The page, and its plot when there is anything to draw.
bool WritePage(const fs::path& dir, const std::string& base, const std::string& html, const Plot& plot, bool png,
               std::string& error) {
  if (!WriteFile(dir / (base + ".html"), html, error)) return false;
  if (!HasData(plot)) return true;
  return WriteFile(dir / (base + ".svg"), PlotSvg(plot), error) &&
         (!png || WritePlotPng(plot, dir / (base + ".png"), error));
}

bool MakeDirectories(const fs::path& outDir, std::string& error) {
  for (const fs::path& dir : {outDir, outDir / "subjects", outDir / "sessions"}) {
    if (!MakeOutputDirectory(dir, error)) return false;
  }
  return true;
}

// Runs write(i, error) for every i below count on all processors, until one
// fails; gives false with that failure's error. Item 0 runs first on this
// thread, so that fontconfig and cairo's font caches (which measure the
// plots' text) are set up before the workers share them. written() is called after each item, one call at a time.
bool ForEachInParallel(size_t count, const std::function<bool(size_t, std::string&)>& write,
                       const std::function<void()>& written, std::string& error) {
  if (count == 0) return true;
  if (!write(0, error)) return false;
  written();
  std::atomic<size_t> next = 1;
  std::atomic<bool> failed = false;
  std::mutex lock;
  const auto work = [&] {
    std::string failure;
    for (size_t i = next++; i < count && !failed; i = next++) {
      const bool ok = write(i, failure);
      const std::lock_guard guard(lock);
      if (ok) {
        written();
      } else if (!failed.exchange(true)) {
        error = failure;
      }
    }
  };
  std::vector<std::jthread> workers(std::max(1u, std::thread::hardware_concurrency()) - 1);
  for (std::jthread& worker : workers) worker = std::jthread(work);
  work();
  workers.clear();
  return !failed;
}

}  // namespace

bool WriteHtmlReport(const json& doc, const HtmlParts& parts, const fs::path& outDir, const HtmlOptions& options,
                     std::string& error) {
  if (!MakeDirectories(outDir, error)) return false;
  std::vector<SessionSummary> sessions(parts.sessionCount);
  const auto summarise = [&](size_t i, std::string&) {
    sessions[i] = SummaryOf(parts.sessionAt(i));
    return true;
  };
  ForEachInParallel(
      parts.sessionCount, summarise, [] {}, error);
  std::vector<SubjectSummary> subjects;
  for (size_t i = 0; i < parts.subjectCount; ++i) {
    const json subject = parts.subjectAt(i);
    SubjectSummary& summary = subjects.emplace_back(
        SubjectSummary{.code = Text(subject, "code"), .test = Text(subject, "test"), .files = {}, .row = {}});
    for (const json& file : Field(subject, "files")) {
      if (file.is_string()) summary.files.push_back(file.get<std::string>());
    }
  }
  const Layout layout = LayoutOf(subjects, sessions);
  for (size_t i = 0; i < subjects.size(); ++i) subjects[i].row = SubjectRow(parts.subjectAt(i), layout.subjectPages[i]);
  OverallParts overall;
  for (size_t i = 0; i < parts.overallCount; ++i) {
    const json o = parts.overallAt(i);
    const std::string base = OverallBase(i, parts.overallCount, o);
    const std::vector<Chart> charts = ChartsOf(o, Text(o, "test_name") + ", all subjects");
    if (!WriteCharts(outDir, base, charts, error)) return false;
    AddOverall(overall, o);
    overall.sections += GroupTable(o, Escaped(o, "test_name") + ", all subjects") + ChartFigures(base, charts);
  }
  if (!WriteFile(outDir / "report.css", std::string(kReportStyle) + kPlotStyle + kChartStyle, error) ||
      !WriteFile(outDir / "index.html",
                 Page("Session report", "", IndexBody(doc, subjects, sessions, parts.sessionAt, layout, overall), doc),
                 error))
    return false;
  const auto subjectPage = [&](size_t i, std::string& failure) {
    const json subject = parts.subjectAt(i);
    std::vector<json> objects;
    objects.reserve(layout.sessionsOfSubject[i].size());
    for (const size_t s : layout.sessionsOfSubject[i]) objects.push_back(parts.sessionAt(s));
    std::vector<const json*> chained;
    chained.reserve(objects.size());
    for (const json& object : objects) chained.push_back(&object);
    const Plot plot = SubjectPlot(subject, chained);
    const std::vector<Chart> charts = ChartsOf(subject, plot.title);
    const std::string body = SubjectBody(subject, chained, i, layout, plot, charts, options.png);
    return WritePage(outDir / "subjects", layout.subjectPages[i], Page(plot.title, "../", body, doc), plot, options.png,
                     failure) &&
           WriteCharts(outDir / "subjects", layout.subjectPages[i], charts, failure);
  };
  const auto sessionPage = [&](size_t i, std::string& failure) {
    const json session = parts.sessionAt(i);
    const Plot plot = SessionPlot(session);
    const std::string body = SessionBody(session, i, layout, plot, options.png);
    return WritePage(outDir / "sessions", layout.sessionPages[i], Page(plot.title, "../", body, doc), plot, options.png,
                     failure);
  };
  size_t pages = 0;
  const auto written = [&] {
    if (options.progress) options.progress(++pages, subjects.size() + parts.sessionCount);
  };
  return ForEachInParallel(subjects.size(), subjectPage, written, error) &&
         ForEachInParallel(parts.sessionCount, sessionPage, written, error);
}

bool WriteHtmlReport(const json& doc, const fs::path& outDir, std::string& error, const HtmlOptions& options) {
  const json& sessions = Field(doc, "sessions");
  const json& subjects = Field(doc, "subjects");
  const json& overall = Field(doc, "overall");
  const HtmlParts parts{.sessionCount = sessions.size(),
                        .sessionAt = [&](size_t i) { return sessions[i]; },
                        .subjectCount = subjects.size(),
                        .subjectAt = [&](size_t i) { return subjects[i]; },
                        .overallCount = overall.size(),
                        .overallAt = [&](size_t i) { return overall[i]; }};
  return WriteHtmlReport(doc, parts, outDir, options, error);
}

}  // namespace report
