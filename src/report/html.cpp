// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/html.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "report/charts.h"
#include "report/columns.h"
#include "report/html_style.h"
#include "report/html_text.h"
#include "report/outfile.h"
#include "report/plot.h"
#include "report/selection.h"

namespace report {
namespace {

namespace fs = std::filesystem;

// Marks a figure that does not apply. Inside an optional it still counts as a value, so
// ResultsTable keeps the row: baseline runs show the one-sided rows, without a probability in
// them.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
// The en dash in UTF-8, written in a cell whose column has no such figure.
constexpr const char* kDash = "\xE2\x80\x93";

std::string Count(std::int64_t value) { return std::to_string(value); }

// One column of a table of figures: a session, a subject and test, their
// HIGH or LOW aims, or their decoys. The JSON document gives each its
// figures under the same keys.
struct FigureColumn {
  // Plain text; ResultsTable escapes it.
  std::string heading;
  // Must be set before the column reaches ResultsTable, since the rows read through it without a
  // test. Like the other pointers it owns nothing: the report has to outlive the column.
  const BinomialStats* stats = nullptr;
  bool twoSidedOnly = false;               // baseline runs: no one-sided figures
  const KinesisResult* kinesis = nullptr;  // psychokinesis: the trials as a test of their own
  std::optional<double> pHolm;             // a session's
  const GroupFigures* group = nullptr;     // a subject's: Stouffer's Z
  const SubjectResult* subject = nullptr;  // a subject's: Holm across groups
};

// A one-sided figure, none for baseline runs.
double OneSidedOf(const std::string& test, double value) { return TwoSidedOnly(test) ? kNone : value; }
// The same rule by the column's own flag, since a column does not know its test: the HIGH and LOW
// aims are marked as one-sided whatever test they come from.
double OneSided(const FigureColumn& c, double value) { return c.twoSidedOnly ? kNone : value; }

std::optional<double> BayesFactorOf(const FigureColumn& c, PriorIndex prior) {
  // The list of Bayes factors may be shorter than the prior's index; the column then has no such
  // figure, and the row disappears if no other column has it.
  if (c.stats->bf10.size() <= prior) return std::nullopt;
  // The hitting and missing priors take a side, so they are withheld from two-sided columns. The
  // replication prior is shown for those too.
  return prior == kReplication ? c.stats->bf10[prior] : OneSided(c, c.stats->bf10[prior]);
}

// One row of a table of figures: its label, its key in the report, how it is
// written, and its value in a column (nothing where the column has no such figure).
struct FigureRow {
  // Escaped by ResultsTable, so a label may hold characters that mean something in markup.
  const char* label;
  // ResultsTable looks for "hit_rate" here to place the row of the interval; renaming that key
  // would make the interval vanish from the pages.
  const char* key;
  Figure figure;
  // A plain function pointer, so the functions in ResultRows cannot capture anything; whatever a
  // row needs has to be in the FigureColumn.
  std::optional<double> (*value)(const FigureColumn&);
};

using C = const FigureColumn&;

// The order here is the order on the page. The list is built at the first call and shared; the
// language makes that safe to do from several threads, which matters because the workers build
// their pages at the same time.
const std::vector<FigureRow>& ResultRows() {
  static const std::vector<FigureRow> kRows = {
      {"Cards or flips (N)", "n", Figure::kCount, [](C c) { return std::optional<double>(c.stats->n); }},
      {"Hits", "hits", Figure::kCount, [](C c) { return std::optional<double>(c.stats->hits); }},
      {"Chance of a hit", "chance", Figure::kDecimal, [](C c) { return std::optional(c.stats->chance); }},
      {"Expected hits", "expected", Figure::kDecimal, [](C c) { return std::optional(c.stats->expected); }},
      {"Hit rate", "hit_rate", Figure::kDecimal, [](C c) { return std::optional(c.stats->hitRate); }},
      {"p, exact one-sided P(X \xE2\x89\xA5 hits)", "p_exact", Figure::kProbability,
       [](C c) { return std::optional(OneSided(c, c.stats->pExact)); }},
      {"Mid-p", "p_mid", Figure::kProbability, [](C c) { return std::optional(OneSided(c, c.stats->pMid)); }},
      {"p, psi-missing side P(X \xE2\x89\xA4 hits)", "p_missing", Figure::kProbability,
       [](C c) { return std::optional(OneSided(c, c.stats->pMissing)); }},
      {"p, two-sided", "p_two_sided", Figure::kProbability, [](C c) { return std::optional(c.stats->pTwoSided); }},
      {"Critical ratio z", "z", Figure::kDecimal, [](C c) { return std::optional(c.stats->z); }},
      {"z, continuity-corrected", "z_corrected", Figure::kDecimal,
       [](C c) { return std::optional(c.stats->zCorrected); }},
      {"Effect size z/\xE2\x88\x9AN", "es", Figure::kDecimal, [](C c) { return std::optional(c.stats->es); }},
      {"Rosenthal's \xCF\x80", "pi", Figure::kDecimal, [](C c) { return std::optional(c.stats->pi); }},
      {"BF10, uniform prior", "bf10_uniform", Figure::kBayesFactor,
       [](C c) { return std::optional(c.stats->bf10Uniform); }},
      {"BF10, small-effect prior", "bf10_small", Figure::kBayesFactor,
       [](C c) { return std::optional(c.stats->bf10Small); }},
      {"BF10, uniform prior on the hitting side", "bf:uniform-hitting", Figure::kBayesFactor,
       [](C c) { return BayesFactorOf(c, kUniformHitting); }},
      {"BF10, uniform prior on the missing side", "bf:uniform-missing", Figure::kBayesFactor,
       [](C c) { return BayesFactorOf(c, kUniformMissing); }},
      {"BF10, small-effect prior on the hitting side", "bf:small-effect-hitting", Figure::kBayesFactor,
       [](C c) { return BayesFactorOf(c, kSmallEffectHitting); }},
      {"BF10, small-effect prior on the missing side", "bf:small-effect-missing", Figure::kBayesFactor,
       [](C c) { return BayesFactorOf(c, kSmallEffectMissing); }},
      {"BF10, replication prior", "bf:replication", Figure::kBayesFactor,
       [](C c) { return BayesFactorOf(c, kReplication); }},
      {"Trials done", "trials_done", Figure::kCount,
       [](C c) { return c.kinesis ? std::optional<double>(c.kinesis->trialsDone) : std::nullopt; }},
      {"Trials whose result matched their target", "trials_matched", Figure::kCount,
       [](C c) { return c.kinesis ? std::optional<double>(c.kinesis->trialsMatched) : std::nullopt; }},
      {"p of the matching trials", "p_trials", Figure::kProbability,
       [](C c) { return c.kinesis ? std::optional(c.kinesis->pTrials) : std::nullopt; }},
      {"Stouffer's Z (sessions weighted alike)", "stouffer_z", Figure::kDecimal,
       [](C c) { return c.group ? std::optional(c.group->stoufferZ) : std::nullopt; }},
      {"p of Stouffer's Z", "p_stouffer", Figure::kProbability,
       [](C c) { return c.group ? std::optional(OneSided(c, c.group->pStouffer)) : std::nullopt; }},
      {"p after Holm (all the subject's sessions of the test)", "p_holm", Figure::kProbability,
       [](C c) { return c.pHolm; }},
      {"p of all the group's sessions in the directory", "p_all_sessions", Figure::kProbability,
       [](C c) { return c.subject ? std::optional(c.subject->pAllSessions) : std::nullopt; }},
      {"p after Holm across subject and test groups", "p_holm_groups", Figure::kProbability,
       [](C c) { return c.subject ? std::optional(c.subject->pHolmGroups) : std::nullopt; }},
  };
  return kRows;
}

// The 95 % interval of a rate or an effect: "low–high".
std::string Interval(double low, double high) {
  return ReportFigure(low, Figure::kDecimal) + "\xE2\x80\x93" + ReportFigure(high, Figure::kDecimal);
}

// Without a card or flip there is no rate and so no interval to show.
std::string HitRateInterval(const BinomialStats& s) { return s.n > 0 ? Interval(s.ciLow, s.ciHigh) : kDash; }

// The text goes in as it is. Callers escape what comes from the data first, which lets them pass
// links and other markup too.
std::string Cell(const std::string& html, bool number = false) {
  return number ? "<td class=\"num\">" + html + "</td>" : "<td>" + html + "</td>";
}

// The address is escaped here, the content is not: it may be markup, and callers escape names
// before they hand them in.
std::string Link(const std::string& href, const std::string& html) {
  return "<a href=\"" + EscapeMarkup(href) + "\">" + html + "</a>";
}

// Neither label nor value is escaped. Labels are literals or built from formatted figures; a value
// that holds data, such as StoppedText's, has to arrive escaped.
std::string FigureLine(const char* label, const std::string& html) {
  return "<tr><th scope=\"row\">" + std::string(label) + "</th>" + Cell(html, true) + "</tr>\n";
}

// Gives empty text without a dispersion, so that the page bodies can append the result untested.
std::string DispersionTable(const std::optional<Dispersion>& dispersion) {
  if (!dispersion) return "";
  const Dispersion& d = *dispersion;
  const std::string method = DispersionMethodName(d.method);
  // With a single flip, a trial's z is +1 or -1 and its square 1, so 20 such trials sum to 20
  // whatever the flips were, and there is nothing to test.
  if (method == "none")
    return "<h2>Spread of the trials</h2>\n<p>No test: with one flip per trial the spread is fixed.</p>\n";
  return "<h2>Spread of the trials</h2>\n<p>The sum of the squared trial z values against its distribution under "
         "chance (" +
         std::string(method == "exact" ? "exact, convolved trial by trial"
                                       : "chi-square scaled to its exact mean and variance") +
         "); two-sided figures only.</p>\n<table class=\"figures\">\n<tbody>\n" +
         FigureLine("Sum of squared z", ReportFigure(d.value, Figure::kDecimal)) +
         FigureLine("Trials", Count(d.trials)) +
         FigureLine("p, two-sided", ReportFigure(d.pTwoSided, Figure::kProbability)) +
         FigureLine("p, spread wider than chance", ReportFigure(d.pWider, Figure::kProbability)) +
         FigureLine("p, spread narrower than chance", ReportFigure(d.pNarrower, Figure::kProbability)) +
         "</tbody>\n</table>\n";
}

// Gives a line such as "2: CL000001.ABC stopped (Esc after trial 2); CL000002.ABC interrupted",
// the number being how many sessions follow.
std::string StoppedText(const Report& report, const GroupFigures& f) {
  if (f.stopped.empty()) return "none";
  std::string text = std::to_string(f.stopped.size()) + ":";
  for (const StoppedSession& s : f.stopped) {
    // s.session is an index into report.sessions, not the session number of the record.
    text += " " + report.sessions[s.session].data.file + " " + s.ended +
            (s.detail.empty() ? "" : " (" + s.detail + ")") + ";";
  }
  // Takes off the semicolon after the last session; the early return above makes sure that there
  // was one.
  text.pop_back();
  // Escaped once as a whole, since file names and details come from the data.
  return EscapeMarkup(text);
}

// The group's figures besides its pooled ones: sessions with data, those
// stopped early and the figures without them, the meta-analysis, power and
// the fit of hits per set or trial.
std::string GroupTable(const Report& report, const GroupFigures& f, const std::string& test,
                       const std::string& heading = "Sessions together") {
  // The heading goes into the page unescaped, so a caller that builds one from data has to escape
  // it, as WriteHtmlReport does.
  const MetaAnalysis& meta = f.meta;
  const BinomialStats& without = f.withoutStopped;
  const Histogram& histogram = f.histogram;
  std::string html = "<h2>" + heading + "</h2>\n<table class=\"figures\">\n<tbody>\n";
  html += FigureLine("Sessions with data", Count(f.sessionsWithData));
  html += FigureLine("Sessions without data", Count(f.sessionsWithoutData));
  html += FigureLine("Stopped early (how)", StoppedText(report, f));
  html += FigureLine("Without them: hits / N", Count(without.hits) + " / " + Count(without.n));
  // Goes by the test code, as there is no column here to carry the two-sided flag.
  html += FigureLine("Without them: p exact", ReportFigure(OneSidedOf(test, without.pExact), Figure::kProbability));
  html += FigureLine("Random effects (DerSimonian-Laird): effect size", ReportFigure(meta.random, Figure::kDecimal));
  html += FigureLine("Its 95 % interval", Interval(meta.randomLow, meta.randomHigh));
  html += FigureLine("p of the random-effects mean", ReportFigure(meta.pRandom, Figure::kProbability));
  html += FigureLine("\xCF\x84\xC2\xB2 between sessions", ReportFigure(meta.tau2, Figure::kDecimal));
  html += FigureLine("I\xC2\xB2", ReportFigure(meta.i2, Figure::kDecimal));
  html += FigureLine("Cochran's Q, p",
                     ReportFigure(meta.q, Figure::kDecimal) + ", " + ReportFigure(meta.pQ, Figure::kProbability));
  html += FigureLine("Egger's intercept, p", ReportFigure(meta.eggerIntercept, Figure::kDecimal) + ", " +
                                                 ReportFigure(meta.pEgger, Figure::kProbability));
  // A group without power figures just lacks these two rows.
  if (f.power) {
    // The joined label is a temporary; its c_str() stays valid until the call has returned, and
    // FigureLine copies it into its result.
    html +=
        FigureLine(("Needed for 80 % power at a hit rate of " + ReportFigure(f.power->rate, Figure::kShort)).c_str(),
                   Count(f.power->needed));
    html += FigureLine("Power of these attempts", ReportFigure(f.power->achieved, Figure::kDecimal));
  }
  html += FigureLine("Hits per set or trial against the binomial: chi-square (df), p",
                     ReportFigure(histogram.chiSquare, Figure::kDecimal) + " (" + Count(histogram.df) + "), " +
                         ReportFigure(histogram.p, Figure::kProbability));
  return html + "</tbody>\n</table>\n";
}

// The table of every figure the columns carry: one column each.
std::string ResultsTable(const std::vector<FigureColumn>& columns) {
  // Rows run over the figures and columns over what is compared, so the same function serves a
  // session alone and a subject with aims and decoys beside it.
  std::string html = "<table class=\"figures\">\n<thead><tr><th scope=\"col\">Figure</th>";
  for (const FigureColumn& column : columns) html += "<th scope=\"col\">" + EscapeMarkup(column.heading) + "</th>";
  html += "</tr></thead>\n<tbody>\n";
  for (const FigureRow& row : ResultRows()) {
    // A row is left out when no column has the figure: a card session shows no rows about matched
    // trials, because its columns have no kinesis result.
    const bool present =
        std::any_of(columns.begin(), columns.end(), [&](const FigureColumn& c) { return row.value(c).has_value(); });
    if (!present) continue;
    html += "<tr><th scope=\"row\">" + EscapeMarkup(row.label) + "</th>";
    for (const FigureColumn& column : columns) {
      const std::optional<double> value = row.value(column);
      // Another column may have the figure, so the cell is filled with a dash to keep the columns
      // in line. The Decoy column gets one in the Stouffer rows, for example.
      html += Cell(value ? ReportFigure(*value, row.figure) : kDash, true);
    }
    html += "</tr>\n";
    // The interval is two numbers and does not fit a FigureRow, so its row is added by hand under
    // the rate it belongs to.
    if (std::string_view(row.key) == "hit_rate") {
      html += "<tr><th scope=\"row\">95 % interval of the hit rate (Clopper-Pearson)</th>";
      for (const FigureColumn& column : columns) html += Cell(HitRateInterval(*column.stats), true);
      html += "</tr>\n";
    }
  }
  return html + "</tbody>\n</table>\n";
}

// A column of the binomial figures alone.
FigureColumn StatsColumn(const std::string& heading, const BinomialStats& stats, bool twoSidedOnly) {
  // Keeps the address of stats. A temporary would also bind to this parameter and leave the column
  // pointing at nothing, so callers pass members of the report.
  FigureColumn column;
  column.heading = heading;
  column.stats = &stats;
  column.twoSidedOnly = twoSidedOnly;
  return column;
}

// The columns of a session's or a subject's table of figures after the
// first: the HIGH and LOW aims, the decoys.
void AddAimsAndDecoy(std::vector<FigureColumn>& columns, const std::optional<KinesisResult>& kinesis,
                     const std::optional<BinomialStats>& decoy, const std::string& test) {
  // Columns point into the optionals given here, which therefore have to live as long as the
  // columns do.
  if (kinesis) {
    // An aim has a direction, so the one-sided figures hold for both of these columns and the flag
    // is false.
    columns.push_back(StatsColumn("HIGH aim", kinesis->high, false));
    columns.push_back(StatsColumn("LOW aim", kinesis->low, false));
  }
  // The decoys follow the rule of their own test, so the flag comes from the test code.
  if (decoy) columns.push_back(StatsColumn("Decoy", *decoy, TwoSidedOnly(test)));
}

// The pages load only their stylesheet and plots, from beside them (file: for
// browsers that give each file on disk an origin of its own): no script runs
// and nothing is fetched from the network, whatever the data hold.
std::string Page(const std::string& title, const std::string& root, const std::string& body, const Report& report,
                 const std::string& created) {
  // The title is escaped here; the body is markup already. root leads from the page to the
  // directory of report.css: empty for index.html, "../" for pages in subjects and sessions.
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src 'self' file:; style-src "
      "'self' file:\">\n<title>" +
      EscapeMarkup(title) + "</title>\n<link rel=\"stylesheet\" href=\"" + root + "report.css\">\n</head>\n<body>\n";
  html += body;
  // The data path and the date come from outside this code and are escaped like other data.
  html += "<footer>Written by vspreport " + EscapeMarkup(ReportVersion()) + " on " + EscapeMarkup(created) + " from " +
          EscapeMarkup(report.dataPath) + ". BF10 of the small-effect prior: " + EscapeMarkup(kSmallPriorText) + ".";
  return html + "</footer>\n</body>\n</html>\n";
}

// A line needs two points, and the first trace decides for the whole plot. PlotFigure and
// WritePage both ask here, which keeps the links on a page in step with the plot files written
// beside it.
bool HasData(const Plot& plot) { return !plot.traces.empty() && plot.traces.front().points.size() >= 2; }

// The plot drawn in the page, so that its words can be selected and found,
// with links to it as a file of its own; "no data" for a session without any.
std::string PlotFigure(const std::string& base, const Plot& plot, bool png) {
  // WritePage writes no plot files in this case, so the page must not link to them.
  if (!HasData(plot)) return "<p class=\"nodata\">No data: no plot.</p>\n";
  // The sentence about the boundary appears when the plot has one, which a boundaryC above 0 says.
  const std::string boundary =
      plot.boundaryC > 0 ? " The solid curves are the simultaneous boundary (\xC2\xB1" +
                               FormatFigure(plot.boundaryC, Figure::kDecimal) +
                               " \xE2\x88\x9A(Npq)): under chance the walk crosses it anywhere along the planned "
                               "length with probability 0.05 (exact first passage of the binomial walk); the "
                               "pointwise envelope is crossed far more often."
                         : "";
  // Looks through the traces themselves, so the caption speaks of a grey trace just when one is in
  // the plot.
  const bool decoys = std::any_of(plot.traces.begin(), plot.traces.end(),
                                  [](const PlotTrace& t) { return t.kind == TraceKind::kDecoy; });
  const std::string decoy =
      decoys ? " The thin grey trace follows the decoys against the same calls, never shown to the subject." : "";
  // The links are bare file names, as the plot files lie in the page's own directory. The PNG link
  // depends on the same flag that makes WritePage draw the file; the two have to be given the same
  // value.
  return "<figure>\n" + PlotSvg(plot, SvgForm::kInline) +
         "<figcaption>Cumulative deviation from chance with the 95 % envelope "
         "(\xC2\xB1"
         "1.96 \xE2\x88\x9A(Npq) after N " +
         plot.unit + "), pointwise; each trace is drawn against its own " + plot.unit + "." + boundary + decoy + " " +
         (png ? Link(base + ".png", "PNG") + " " : "") + Link(base + ".svg", "SVG") + "</figcaption>\n</figure>\n";
}

// A chart of a group's figures, written beside its page as BASE-SUFFIX.svg.
struct Chart {
  // Part of the file name as well as of the image's address; ChartFigures and WriteCharts both put
  // it after the base and a hyphen.
  const char* suffix;
  // Used twice by ChartFigures: escaped in the image's alt text and as it stands below the image.
  const char* caption;
  // The finished drawing, kept in memory until WriteCharts writes it; empty when there was nothing
  // to draw.
  std::string svg;
};

// Draws the charts of a group in the order the page shows them. The caller passes one list both to
// the page and to WriteCharts.
std::vector<Chart> ChartsOf(const ChartGroup& group, const std::string& title) {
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
  // Charts with nothing to draw are dropped here, before the list is used, so that the page does
  // not show an image whose file is not written.
  std::erase_if(charts, [](const Chart& c) { return c.svg.empty(); });
  return charts;
}

std::string ChartFigures(const std::string& base, const std::vector<Chart>& charts) {
  std::string html;
  for (const Chart& c : charts) {
    // Unlike the main plot, a chart is loaded from its own file. The address is relative, so the
    // charts have to be written to the directory of the page.
    html += "<figure class=\"chart\">\n<img src=\"" + EscapeMarkup(base) + "-" + c.suffix + ".svg\" alt=\"" +
            EscapeMarkup(c.caption) + "\">\n<figcaption>" + c.caption + "</figcaption>\n</figure>\n";
  }
  return html;
}

// What the pages' layout and the index need of every session.
struct SessionSummary {
  // The file gives the session its page name and its place in the subject's list; code and test
  // together find the subject.
  std::string file, code, test;
  size_t warnings = 0;
};

// File names of the pages, numbered in the report's order so that no two
// can meet whatever the codes and file names hold.
struct Layout {
  // Entry i belongs to report.sessions[i] or report.subjects[i]. The other lists use the same
  // numbering, so the report must not be reordered once the layout is made.
  std::vector<std::string> sessionPages, subjectPages;  // without directory and extension
  std::vector<int> subjectOfSession;                    // -1: no subject lists it
  std::vector<std::vector<size_t>> sessionsOfSubject;   // in date order
  // Stays 0 for a session no subject lists, where it says nothing; subjectOfSession has to be
  // tested first.
  std::vector<size_t> placeInSubject;                   // a session's index in its subject's list
};

std::string Numbered(const char* kind, size_t index, size_t count, const std::string& name) {
  // Counted from 1 and padded to the width of count: index 4 of 120 becomes "005", so that the
  // files also sort in the report's order.
  std::string number = std::to_string(index + 1);
  // index has to be below count. Otherwise the number could be longer than the count and the
  // unsigned difference would wrap around to a huge one.
  number.insert(0, std::to_string(count).size() - number.size(), '0');
  // Two names may give the same piece, or none at all; the number before it keeps the file names
  // apart.
  const std::string piece = FileNamePiece(name);
  return std::string(kind) + "-" + number + (piece.empty() ? "" : "-" + piece);
}

// The charts of the test overall: overall-1-cl-forest.svg and so on, beside index.html.
std::string OverallBase(size_t index, size_t count, const OverallResult& overall) {
  return Numbered("overall", index, count, overall.test);
}

// What the layout needs of a subject and test.
struct SubjectSummary {
  // Matched with the code and test of a session to decide which subject the session belongs to.
  std::string code, test;
  std::vector<std::string> files;  // its sessions' trial data files in date order
};

// Puts a subject's sessions in the order of its files (date order), those
// it does not name last in the order of the report.
void ChainInFileOrder(const SubjectSummary& subject, const std::vector<SessionSummary>& sessions,
                      std::vector<size_t>& list) {
  // emplace keeps the first place of a file that is named twice.
  std::map<std::string, size_t> rank;
  const std::vector<std::string>& files = subject.files;
  for (size_t i = 0; i < files.size(); ++i) rank.emplace(files[i], i);
  const auto rankOf = [&](size_t session) {
    const auto it = rank.find(sessions[session].file);
    // One more than the last rank, which puts sessions without a place behind those that have one.
    return it == rank.end() ? files.size() : it->second;
  };
  // The sort has to be stable, because sessions of equal rank must keep the report's order. With
  // files A, B, C, a list of sessions C, X, A becomes A, C, X.
  std::stable_sort(list.begin(), list.end(), [&](size_t a, size_t b) { return rankOf(a) < rankOf(b); });
}

// Works in three steps: name the subjects' pages, give each session a page and an owner, then
// order each subject's sessions and note their places.
Layout LayoutOf(const std::vector<SubjectSummary>& subjects, const std::vector<SessionSummary>& sessions) {
  Layout layout;
  for (size_t i = 0; i < subjects.size(); ++i) {
    layout.subjectPages.push_back(Numbered("subject", i, subjects.size(), subjects[i].code + " " + subjects[i].test));
  }
  layout.sessionsOfSubject.resize(subjects.size());
  std::map<std::pair<std::string, std::string>, int> subjectIndex;
  // Runs backwards so that the first subject wins if two share code and test, its assignment being
  // the last. The condition tests before it counts down, so the loop visits index 0 and stops
  // there, although the type is unsigned.
  for (size_t s = subjects.size(); s-- > 0;) subjectIndex[{subjects[s].code, subjects[s].test}] = static_cast<int>(s);
  for (size_t i = 0; i < sessions.size(); ++i) {
    layout.sessionPages.push_back(Numbered("session", i, sessions.size(), sessions[i].file));
    const auto owner = subjectIndex.find({sessions[i].code, sessions[i].test});
    // Sessions without an owner still get a page; IndexBody lists them in a table of their own.
    layout.subjectOfSession.push_back(owner == subjectIndex.end() ? -1 : owner->second);
    if (owner != subjectIndex.end()) layout.sessionsOfSubject[owner->second].push_back(i);
  }
  // Filled after the lists are in order: places taken earlier would point NeighbourLinks at the
  // wrong sessions.
  layout.placeInSubject.resize(sessions.size());
  for (size_t s = 0; s < subjects.size(); ++s) {
    ChainInFileOrder(subjects[s], sessions, layout.sessionsOfSubject[s]);
    for (size_t place = 0; place < layout.sessionsOfSubject[s].size(); ++place) {
      layout.placeInSubject[layout.sessionsOfSubject[s][place]] = place;
    }
  }
  return layout;
}

// No warnings gives an empty, unmarked cell instead of a 0.
std::string WarningCell(size_t count) {
  return count ? "<td class=\"warn\">" + std::to_string(count) + "</td>" : Cell("");
}

// A table's header row, of the columns it shows.
template <class Item>
std::string HeaderRow(std::span<const Column<Item>> columns, bool cards = false) {
  // Headers are literals of the column tables and go in unescaped. A column may carry a second
  // header for card tests, which is used when cards is set.
  std::string html = "<thead><tr>";
  for (const Column<Item>& c : columns)
    html += std::string("<th scope=\"col\">") + (cards && c.cardsHeader ? c.cardsHeader : c.header) + "</th>";
  return html + "</tr></thead>\n";
}

// A row's cell of the column; href is where a link cell leads.
template <class Item>
std::string CellOf(const Column<Item>& column, const Item& item, const std::string& href = "") {
  // The column's function makes the value, its kind decides the markup and its figure the way a
  // number is written. Text is escaped here, so the column functions return it plain.
  const CellValue value = column.value(item);
  switch (column.kind) {
    case CellKind::kText: return Cell(EscapeMarkup(CellText(value, column.figure)));
    case CellKind::kNumber: return Cell(EscapeMarkup(CellText(value, column.figure)), true);
    case CellKind::kLink: return Cell(Link(href, EscapeMarkup(CellText(value, column.figure))));
    // std::get throws if the value is of another type, so the function of a kWarnings column has
    // to return a std::int64_t; the columns here cast to it.
    case CellKind::kWarnings: return WarningCell(static_cast<size_t>(std::get<std::int64_t>(value)));
  }
  // Each kind named above returns by itself; this line serves a value outside them.
  return Cell("");
}

// One address serves the whole row; only a column of kind kLink makes use of it.
template <class Item>
std::string CellsOf(std::span<const Column<Item>> columns, const Item& item, const std::string& href = "") {
  std::string html;
  for (const Column<Item>& c : columns) html += CellOf(c, item, href);
  return html;
}

// A session in a table of sessions; "subject" and "test_name" only in the
// index's table of the sessions no subject lists.
const std::vector<Column<SessionResult>>& SessionColumns() {
  using S = const SessionResult&;
  static const std::vector<Column<SessionResult>> kColumns = {
      {.header = "Date", .key = "date", .kind = CellKind::kText, .value = [](S s) { return CellValue(s.data.date); }},
      {.header = "Time", .key = "time", .kind = CellKind::kText, .value = [](S s) { return CellValue(s.data.time); }},
      {.header = "Session",
       .key = "session",
       .kind = CellKind::kLink,
       .value = [](S s) { return CellValue(std::to_string(s.data.session)); }},
      {.header = "File", .key = "file", .kind = CellKind::kText, .value = [](S s) { return CellValue(s.data.file); }},
      {.header = "Subject",
       .key = "subject",
       .kind = CellKind::kText,
       .value = [](S s) { return CellValue(s.data.subject); }},
      {.header = "Test",
       .key = "test_name",
       .kind = CellKind::kText,
       .value = [](S s) { return CellValue(TestName(s.data.test)); }},
      {.header = "Sets or trials done / planned",
       .key = "done",
       .value =
           [](S s) {
             // Done counts the trials the report holds for the session, not the number the
             // journal's closing entry gives.
             return CellValue(Count(static_cast<std::int64_t>(s.trials.size())) + " / " + Count(s.data.planned));
           }},
      {.header = "N", .key = "n", .value = [](S s) { return CellValue(s.stats.n); }},
      {.header = "Hits", .key = "hits", .value = [](S s) { return CellValue(s.stats.hits); }},
      {.header = "p exact",
       .key = "p_exact",
       .figure = Figure::kProbability,
       .value = [](S s) { return CellValue(OneSidedOf(s.data.test, s.stats.pExact)); }},
      {.header = "p after Holm",
       .key = "p_holm",
       .figure = Figure::kProbability,
       .value = [](S s) { return CellValue(s.pHolm); }},
      {.header = "z", .key = "z", .figure = Figure::kDecimal, .value = [](S s) { return CellValue(s.stats.z); }},
      {.header = "Warnings",
       .key = "warnings",
       .kind = CellKind::kWarnings,
       .value = [](S s) { return CellValue(static_cast<std::int64_t>(s.warnings.size())); }},
  };
  return kColumns;
}

// The session columns of a table, with or without the subject's.
std::vector<Column<SessionResult>> SessionColumnsOf(bool withSubject) {
  // A copy, because columns are erased from it below and the list it comes from is shared by the
  // other pages.
  std::vector<Column<SessionResult>> columns = SessionColumns();
  if (!withSubject) {
    std::erase_if(columns, [](const auto& c) {
      return std::string_view(c.key) == "subject" || std::string_view(c.key) == "test_name";
    });
  }
  return columns;
}

// The row of session i, linking its page from a page in the directory dir leads to.
std::string SessionRow(std::span<const Column<SessionResult>> columns, const SessionResult& s, size_t i,
                       const Layout& layout, const std::string& dir) {
  // i has to be the index of s in report.sessions, as it picks the page name. dir is "sessions/"
  // from index.html and "../sessions/" from a subject's page.
  return "<tr>" + CellsOf(columns, s, dir + layout.sessionPages[i] + ".html") + "</tr>\n";
}

// A table of sessions around their rows.
std::string SessionTable(std::span<const Column<SessionResult>> columns, const std::string& rows) {
  // Takes finished rows, which lets IndexBody see first whether there are any and leave out the
  // table when there are none.
  return "<table class=\"sessions\">\n" + HeaderRow(columns) + "<tbody>\n" + rows + "</tbody>\n</table>\n";
}

// The selection as the JSON's "filters" name it, in their order there.
std::string FiltersText(const Selection& selection) {
  // The result is markup: values are escaped as they are added, and IndexBody puts the text in as
  // it is.
  std::string text;
  const auto add = [&](const char* key, const std::string& value) {
    // The separator goes before each filter but the first, so the text needs no trimming at the
    // end.
    text += (text.empty() ? "" : "; ") + std::string(key) + " " + EscapeMarkup(value);
  };
  if (selection.from) add("from", *selection.from);
  if (selection.subject) add("subject", *selection.subject);
  std::string tests;
  // An empty choice of tests stands for all of them, so their codes are written out instead of
  // leaving the filter unnamed.
  for (const std::string& test : selection.tests.empty() ? kAllTests : selection.tests)
    tests += (tests.empty() ? "" : ", ") + test;
  if (!tests.empty()) add("tests", tests);
  if (selection.to) add("to", *selection.to);
  return text.empty() ? "all recorded sessions" : text;
}

// Fixed markup, added without escaping after the tables that have a decoy column.
constexpr const char* kDecoyNote =
    "<p class=\"decoy\">Decoy: the session's decoy targets, drawn with every card from the same source at the same "
    "moment and never shown, against the same calls (psychokinesis: a decoy run of the same length each trial): "
    "what chance gives with the same source, calls and day.</p>\n";

// A test over every subject, in the index's table; the decoy columns only
// where a test has decoys.
const std::vector<Column<OverallResult>>& OverallColumns() {
  using O = const OverallResult&;
  // The last two functions read the decoy figures without testing that there are any. OverallTable
  // therefore must not call them for a test without decoys.
  static const std::vector<Column<OverallResult>> kColumns = {
      {.header = "Test",
       .key = "test_name",
       .kind = CellKind::kText,
       .value = [](O o) { return CellValue(TestName(o.test)); }},
      {.header = "Sessions with data",
       .key = "sessions_with_data",
       .value = [](O o) { return CellValue(std::int64_t{o.figures.sessionsWithData}); }},
      {.header = "Without data",
       .key = "sessions_without_data",
       .value = [](O o) { return CellValue(std::int64_t{o.figures.sessionsWithoutData}); }},
      {.header = "Subjects", .key = "subjects", .value = [](O o) { return CellValue(std::int64_t{o.subjects}); }},
      {.header = "N", .key = "n", .value = [](O o) { return CellValue(o.stats.n); }},
      {.header = "Hits", .key = "hits", .value = [](O o) { return CellValue(o.stats.hits); }},
      {.header = "Hit rate",
       .key = "hit_rate",
       .figure = Figure::kDecimal,
       .value = [](O o) { return CellValue(o.stats.hitRate); }},
      {.header = "p exact",
       .key = "p_exact",
       .figure = Figure::kProbability,
       .value = [](O o) { return CellValue(OneSidedOf(o.test, o.stats.pExact)); }},
      {.header = "Stouffer's Z",
       .key = "stouffer_z",
       .figure = Figure::kDecimal,
       .value = [](O o) { return CellValue(o.figures.stoufferZ); }},
      {.header = "p of Z",
       .key = "p_stouffer",
       .figure = Figure::kProbability,
       .value = [](O o) { return CellValue(OneSidedOf(o.test, o.figures.pStouffer)); }},
      {.header = "Decoy hits", .key = "decoy_hits", .value = [](O o) { return CellValue(o.figures.decoy->hits); }},
      {.header = "Decoy p exact",
       .key = "decoy_p_exact",
       .figure = Figure::kProbability,
       .value = [](O o) { return CellValue(OneSidedOf(o.test, o.figures.decoy->pExact)); }},
  };
  return kColumns;
}

// Goes by the start of the key. A new column that reads decoy figures needs the same start, or
// OverallTable would call it for tests that have none.
bool IsDecoyColumn(const Column<OverallResult>& column) { return std::string_view(column.key).starts_with("decoy_"); }

std::string OverallTable(const std::vector<OverallResult>& overall) {
  if (overall.empty()) return "";
  // One test with decoys is enough to keep the two decoy columns for the whole table; without any,
  // they are erased from the copy below and the note is left out.
  const bool decoys =
      std::any_of(overall.begin(), overall.end(), [](const auto& o) { return o.figures.decoy.has_value(); });
  std::vector<Column<OverallResult>> columns = OverallColumns();
  if (!decoys) std::erase_if(columns, IsDecoyColumn);
  // The item type is spelled out because a vector turns into a span by conversion, and a template
  // argument is not deduced through one.
  std::string html =
      "<h2>All subjects together</h2>\n<table class=\"overall\">\n" + HeaderRow<OverallResult>(columns) + "<tbody>\n";
  // In a table with decoy columns, a test without decoys gets empty cells there, which keeps its
  // row as long as the others and avoids reading figures it does not have.
  for (const OverallResult& o : overall) {
    html += "<tr>";
    for (const Column<OverallResult>& c : columns)
      html += IsDecoyColumn(c) && !o.figures.decoy ? Cell("") : CellOf(c, o);
    html += "</tr>\n";
  }
  return html + "</tbody>\n</table>\n" + (decoys ? kDecoyNote : "");
}

// Without such groups there is no heading either. The names and codes come from the data directory
// and are escaped; the count is a plain number.
std::string LeftOutGroups(const std::vector<LeftOutGroup>& groups) {
  if (groups.empty()) return "";
  std::string html = "<h2>Left out by the dates</h2>\n<ul class=\"left-out\">\n";
  for (const LeftOutGroup& g : groups)
    html += "<li>" + EscapeMarkup(g.name) + " (" + EscapeMarkup(g.code) + ") \xE2\x80\x94 " +
            EscapeMarkup(TestName(g.test)) + ": " + Count(g.sessions) + " sessions</li>\n";
  return html + "</ul>\n";
}

// Warnings can quote lines and names from damaged files, so each one is escaped.
std::string WarningList(const std::vector<std::string>& warnings) {
  std::string html = "<ul class=\"warnings\">\n";
  for (const std::string& warning : warnings) html += "<li>" + EscapeMarkup(warning) + "</li>\n";
  return html + "</ul>\n";
}

std::string DirectoryWarnings(const std::vector<std::string>& warnings) {
  if (warnings.empty()) return "";
  return "<h2>Warnings about the data directory</h2>\n" + WarningList(warnings);
}

// A subject and test in the index's table, with the warnings of its sessions together.
struct SubjectLine {
  // A reference, so a SubjectLine must not outlive the report; IndexBody makes one for each row
  // and drops it again.
  const SubjectResult& subject;
  std::int64_t warnings = 0;
};

const std::vector<Column<SubjectLine>>& SubjectColumns() {
  using L = const SubjectLine&;
  // Only the name links to the subject's page. The warnings come from the SubjectLine, since a
  // subject's result does not carry a sum over its sessions to this table.
  static const std::vector<Column<SubjectLine>> kColumns = {
      {.header = "Subject",
       .key = "name",
       .kind = CellKind::kLink,
       .value = [](L l) { return CellValue(l.subject.name); }},
      {.header = "Code",
       .key = "code",
       .kind = CellKind::kText,
       .value = [](L l) { return CellValue(l.subject.code); }},
      {.header = "Test",
       .key = "test_name",
       .kind = CellKind::kText,
       .value = [](L l) { return CellValue(TestName(l.subject.test)); }},
      {.header = "Sessions",
       .key = "sessions",
       .value = [](L l) { return CellValue(static_cast<std::int64_t>(l.subject.sessions.size())); }},
      {.header = "Left out",
       .key = "left_out",
       .value = [](L l) { return CellValue(std::int64_t{l.subject.leftOut}); }},
      {.header = "N", .key = "n", .value = [](L l) { return CellValue(l.subject.stats.n); }},
      {.header = "Hits", .key = "hits", .value = [](L l) { return CellValue(l.subject.stats.hits); }},
      {.header = "Hit rate",
       .key = "hit_rate",
       .figure = Figure::kDecimal,
       .value = [](L l) { return CellValue(l.subject.stats.hitRate); }},
      {.header = "p exact",
       .key = "p_exact",
       .figure = Figure::kProbability,
       .value = [](L l) { return CellValue(OneSidedOf(l.subject.test, l.subject.stats.pExact)); }},
      {.header = "Stouffer's Z",
       .key = "stouffer_z",
       .figure = Figure::kDecimal,
       .value = [](L l) { return CellValue(l.subject.figures.stoufferZ); }},
      {.header = "p of Z",
       .key = "p_stouffer",
       .figure = Figure::kProbability,
       .value = [](L l) { return CellValue(OneSidedOf(l.subject.test, l.subject.figures.pStouffer)); }},
      {.header = "p, Holm across groups",
       .key = "p_holm_groups",
       .figure = Figure::kProbability,
       .value = [](L l) { return CellValue(l.subject.pHolmGroups); }},
      {.header = "Warnings",
       .key = "warnings",
       .kind = CellKind::kWarnings,
       .value = [](L l) { return CellValue(l.warnings); }},
  };
  return kColumns;
}

// The warnings of a subject's sessions, together.
size_t SubjectWarnings(const std::vector<SessionSummary>& sessions, const Layout& layout, size_t subject) {
  // subject is an index into report.subjects, the numbering the layout uses too.
  size_t count = 0;
  for (const size_t s : layout.sessionsOfSubject[subject]) count += sessions[s].warnings;
  return count;
}

// The parts of the index in order: the selection, the subjects, what the dates left out, the tests
// overall, the directory's warnings, and last the sessions that no subject lists. Parts with
// nothing to show give empty text, except the table of subjects.
std::string IndexBody(const Report& report, const std::vector<SessionSummary>& sessions, const Layout& layout,
                      const std::string& overallSections) {
  std::string html = "<main>\n<h1>Session report</h1>\n<p>Sessions: " + std::to_string(sessions.size()) +
                     ". Selection: " + FiltersText(report.selection) + ".</p>\n<h2>Subjects</h2>\n";
  html += "<table class=\"subjects\">\n" + HeaderRow<SubjectLine>(SubjectColumns()) + "<tbody>\n";
  for (size_t i = 0; i < report.subjects.size(); ++i) {
    const SubjectLine line{report.subjects[i], static_cast<std::int64_t>(SubjectWarnings(sessions, layout, i))};
    // The address starts from the output directory, where index.html lies.
    html += "<tr>" + CellsOf<SubjectLine>(SubjectColumns(), line, "subjects/" + layout.subjectPages[i] + ".html") +
            "</tr>\n";
  }
  html +=
      "</tbody>\n</table>\n<p>Multiplicity: each session's p is adjusted with Holm's method over every session "
      "of its subject and test in the directory, and each group's pooled p over all its sessions with Holm's "
      "method across the " +
      Count(report.groupFamily) +
      " subject and test groups of the directory (baseline runs, two-sided, not among them), whatever the "
      "selection. Stouffer's Z weighs the sessions alike.</p>\n" +
      LeftOutGroups(report.leftOutGroups) + OverallTable(report.overall) + overallSections +
      DirectoryWarnings(report.warnings);
  // Rows are gathered first, so that the heading and the table can be left out when each session
  // has a subject.
  std::string rows;
  const std::vector<Column<SessionResult>> columns = SessionColumnsOf(true);
  // An owner of -1 is LayoutOf's mark for a session whose code and test match no subject. This
  // table is the place where the index links such a session.
  for (size_t i = 0; i < layout.subjectOfSession.size(); ++i) {
    if (layout.subjectOfSession[i] < 0) rows += SessionRow(columns, report.sessions[i], i, layout, "sessions/");
  }
  if (!rows.empty()) html += "<h2>Sessions of no listed subject</h2>\n" + SessionTable(columns, rows);
  return html + "</main>\n";
}

// The subject's page; chained holds its sessions in its order.
std::string SubjectBody(const Report& report, const SubjectResult& subject,
                        const std::vector<const SessionResult*>& chained, size_t index, const Layout& layout,
                        const Plot& plot, const std::vector<Chart>& charts, bool png) {
  std::string html = "<nav>" + Link("../index.html", "Report") + "</nav>\n<main>\n<h1>" + EscapeMarkup(subject.name) +
                     " (" + EscapeMarkup(subject.code) + ") \xE2\x80\x94 " + EscapeMarkup(TestName(subject.test)) +
                     "</h1>\n<p>Sessions included: " + Count(static_cast<std::int64_t>(subject.sessions.size())) +
                     "; left out by the selection: " + Count(subject.leftOut) + ".</p>\n";
  html += "<p>Sessions with p below 0.05: " + Count(subject.significant) +
          "; after Holm's adjustment: " + Count(subject.significantHolm) + ".</p>\n";
  // The first column holds the pooled figures and is the one that also gets the group's and the
  // subject's, so the rows for Stouffer's Z and Holm have a value here alone.
  FigureColumn all = StatsColumn("All sessions", subject.stats, TwoSidedOnly(subject.test));
  // Points into the subject's own optional, or is null for a test without one, which hides the
  // three rows about trials.
  all.kinesis = subject.kinesis ? &*subject.kinesis : nullptr;
  all.group = &subject.figures;
  all.subject = &subject;
  std::vector<FigureColumn> columns = {all};
  AddAimsAndDecoy(columns, subject.kinesis, subject.figures.decoy, subject.test);
  // The plot's links and the charts use the page's own base name, the one WritePage and
  // WriteCharts are given for the files.
  html += PlotFigure(layout.subjectPages[index], plot, png);
  html += "<h2>Pooled results</h2>\n" + ResultsTable(columns) + (subject.figures.decoy ? kDecoyNote : "") +
          DispersionTable(subject.dispersion) + GroupTable(report, subject.figures, subject.test) +
          ChartFigures(layout.subjectPages[index], charts);
  // The subject and the test are in the page's heading, so their columns are left out.
  const std::vector<Column<SessionResult>> sessionColumns = SessionColumnsOf(false);
  std::string rows;
  // chained[place] and the layout's entry at the same place must be one session, or a row would
  // link another session's page. WriteHtmlReport builds chained from that very list.
  for (size_t place = 0; place < chained.size(); ++place)
    rows += SessionRow(sessionColumns, *chained[place], layout.sessionsOfSubject[index][place], layout, "../sessions/");
  html += "<h2>Sessions</h2>\n" + SessionTable(sessionColumns, rows);
  return html + "</main>\n";
}

// Both notes are shown even when they are empty. They are free text from the record and therefore
// escaped.
std::string Notes(const SessionData& session) {
  std::string html = "<h2>Notes</h2>\n<dl class=\"notes\">\n";
  html += "<dt>Before the session</dt><dd>" + EscapeMarkup(session.beginNotes) + "</dd>\n";
  html += "<dt>After the session</dt><dd>" + EscapeMarkup(session.closingNotes) + "</dd>\n";
  return html + "</dl>\n";
}

std::string Warnings(const std::vector<std::string>& warnings) {
  // A session's page says that there are none, whereas DirectoryWarnings leaves its section out of
  // the index.
  if (warnings.empty()) return "<h2>Warnings</h2>\n<p>None.</p>\n";
  return "<h2>Warnings</h2>\n" + WarningList(warnings);
}

std::string TrialTable(const SessionResult& session) {
  // A session without trials gets no table, not even a heading.
  if (session.trials.empty()) return "";
  // KN sessions have a target for each trial; for the other tests that column is taken out of the
  // copy below.
  const bool cards = IsCardTest(session.data.test), aimed = session.data.test == "KN";
  std::vector<Column<TrialPoint>> columns(TrialColumns().begin(), TrialColumns().end());
  if (!aimed) std::erase_if(columns, [](const auto& c) { return std::string_view(c.key) == "target"; });
  // The same columns serve sets of cards and trials of flips; the flag changes the heading and
  // those headers that have a form for cards.
  std::string html = std::string("<h2>") + (cards ? "Sets" : "Trials") + "</h2>\n<table class=\"trials\">\n" +
                     HeaderRow<TrialPoint>(columns, cards) + "<tbody>\n";
  for (const TrialPoint& t : session.trials) html += "<tr>" + CellsOf<TrialPoint>(columns, t) + "</tr>\n";
  return html + "</tbody>\n</table>\n";
}

// Like FigureLine, but the cell is not marked as a number. The value is markup, so callers escape
// text from the data.
std::string DetailRow(const char* label, const std::string& html) {
  return "<tr><th scope=\"row\">" + std::string(label) + "</th>" + Cell(html) + "</tr>\n";
}

// Links to the sessions of the same subject and test before and after this one in date order.
std::string NeighbourLinks(size_t index, const Layout& layout) {
  const int owner = layout.subjectOfSession[index];
  // Returning here also keeps placeInSubject from being used for a session that has no place.
  if (owner < 0) return "";
  const std::vector<size_t>& list = layout.sessionsOfSubject[owner];
  const size_t place = layout.placeInSubject[index];
  std::string html;
  // Tested first because place is unsigned, and 0 - 1 would wrap around. With the list 4, 0, 7,
  // session 0 has place 1: the earlier link leads to session 4 and the later one to session 7.
  if (place > 0) {
    html += " \xC2\xB7 " + Link(layout.sessionPages[list[place - 1]] + ".html", "\xE2\x80\xB9 earlier session");
  }
  // Adding on the left side avoids taking 1 from a size. The pages lie in one directory, so the
  // links are bare file names.
  if (place + 1 < list.size()) {
    html += " \xC2\xB7 " + Link(layout.sessionPages[list[place + 1]] + ".html", "later session \xE2\x80\xBA");
  }
  return html;
}

// What the session journal says of the session: its source, planned
// against done, and how it ended.
std::string JournalText(const JournalFacts& j) {
  // Gives plain text for SessionBody to escape, such as "system source, 10 planned, 2 done,
  // stopped (Esc after trial 2)".
  if (!j.journalled) return "no entry";
  std::string text = j.source + " source, " + Count(j.planned) + " planned, ";
  // A session without a closing entry has no way of ending to name, so it counts as open and its
  // number done, which is still 0, is not shown.
  const std::string ended = j.closed ? j.ended : "open";
  if (ended == "open") return text + "not closed (running, or interrupted)";
  return text + Count(j.done) + " done, " + ended + (j.detail.empty() ? "" : " (" + j.detail + ")");
}

std::string SessionBody(const SessionResult& session, size_t index, const Layout& layout, const Plot& plot, bool png) {
  const SessionData& s = session.data;
  const int owner = layout.subjectOfSession[index];
  // Markup in both cases, a link or an escaped name, and used twice below; it must not be escaped
  // again.
  const std::string subject =
      owner < 0 ? EscapeMarkup(s.subject)
                : Link("../subjects/" + layout.subjectPages[owner] + ".html", EscapeMarkup(s.subject));
  const bool cards = IsCardTest(s.test);
  std::string html = "<nav>" + Link("../index.html", "Report") + (owner < 0 ? "" : " \xE2\x80\xBA " + subject) +
                     NeighbourLinks(index, layout) + "</nav>\n<main>\n<h1>" + EscapeMarkup(TestName(s.test)) +
                     " session " + Count(s.session) + "</h1>\n";
  html += "<table class=\"details\">\n<tbody>\n" + DetailRow("Subject", subject) +
          DetailRow("Code", EscapeMarkup(s.code)) + DetailRow("File", EscapeMarkup(s.file)) +
          DetailRow("Date", EscapeMarkup(s.date)) + DetailRow("Time", EscapeMarkup(s.time)) +
          DetailRow(cards ? "Sets of 25 cards planned" : "Trials planned", Count(s.planned)) +
          DetailRow(cards ? "Sets read" : "Trials read", Count(static_cast<std::int64_t>(session.trials.size()))) +
          DetailRow("Journal", EscapeMarkup(JournalText(s.journal))) + "</tbody>\n</table>\n";
  // Warnings come before the plot and the figures, so that a reader meets them first. The plot's
  // links take the session's page name, as WritePage does for its files.
  html += Warnings(session.warnings) + PlotFigure(layout.sessionPages[index], plot, png);
  // The session's own column comes first. It has neither group nor subject, so the rows for pooled
  // figures are left out of the table.
  FigureColumn own = StatsColumn("Session", session.stats, TwoSidedOnly(s.test));
  own.kinesis = session.kinesis ? &*session.kinesis : nullptr;
  own.pHolm = session.pHolm;
  std::vector<FigureColumn> columns = {own};
  // The added columns point into the session, which belongs to the report and outlives this call.
  AddAimsAndDecoy(columns, session.kinesis, session.decoy, s.test);
  html += "<h2>Results</h2>\n" + ResultsTable(columns) + (session.decoy ? kDecoyNote : "") +
          DispersionTable(session.dispersion);
  html += Notes(s) + TrialTable(session);
  return html + "</main>\n";
}

// The names have to match the addresses ChartFigures writes. The first failure ends the loop and
// is returned; charts written before it stay on disk.
pc::TextResult<> WriteCharts(const fs::path& dir, const std::string& base, const std::vector<Chart>& charts) {
  for (const Chart& c : charts)
    if (pc::TextResult<> done = WriteOutputFile(dir / (base + "-" + c.suffix + ".svg"), c.svg); !done) return done;
  return {};
}

// The page, and its plot when there is anything to draw.
pc::TextResult<> WritePage(const fs::path& dir, const std::string& base, const std::string& html, const Plot& plot,
                           bool png) {
  if (pc::TextResult<> done = WriteOutputFile(dir / (base + ".html"), html); !done) return done;
  // A page without a plot is complete here and counts as success; PlotFigure has put its "No data"
  // text in the page instead of links.
  if (!HasData(plot)) return {};
  // Drawn again for the file, since PlotFigure asks for the inline form and this call for the
  // default one.
  if (pc::TextResult<> done = WriteOutputFile(dir / (base + ".svg"), PlotSvg(plot)); !done) return done;
  if (!png) return {};
  // Reached only when PNG files are wanted; PlotFigure adds the link to them under the same flag.
  return WritePlotPng(plot, dir / (base + ".png"));
}

pc::TextResult<> MakeDirectories(const fs::path& outDir) {
  // The output directory comes first because the other two lie inside it.
  for (const fs::path& dir : {outDir, outDir / "subjects", outDir / "sessions"}) {
    if (pc::TextResult<> made = MakeOutputDirectory(dir); !made) return made;
  }
  return {};
}

// Runs write(i) for every i below count on all processors, until one
// fails; gives that failure. Item 0 runs first on this
// thread, so that fontconfig and cairo's font caches (which measure the
// plots' text) are set up before the workers share them. written() is called after each item, one call at a time.
pc::TextResult<> ForEachInParallel(size_t count, const std::function<pc::TextResult<>(size_t)>& write,
                                   const std::function<void()>& written) {
  if (count == 0) return {};
  if (pc::TextResult<> first = write(0); !first) return first;
  written();
  // Item 0 is done, so the workers start at 1.
  std::atomic<size_t> next = 1;
  std::atomic<bool> failed = false;
  std::mutex lock;
  pc::TextResult<> outcome;
  const auto work = [&] {
    // The atomic counter hands each index to one thread. After a failure no further item is begun,
    // but those already under way are finished.
    for (size_t i = next++; i < count && !failed; i = next++) {
      pc::TextResult<> done = write(i);
      // Taken after the item is written, so the slow part runs in parallel while written() and the
      // storing of a failure happen one at a time.
      const std::lock_guard guard(lock);
      if (done) {
        written();
      } else if (!failed.exchange(true)) {
        // Only the failure that sets the flag first is kept; others that come in from items under
        // way are dropped.
        outcome = std::move(done);
      }
    }
  };
  // One fewer than the processors, as this thread works too: 8 processors give 7 workers.
  // hardware_concurrency may return 0 when the number is not known; max then makes it 1, and this
  // thread does the work alone.
  std::vector<std::jthread> workers(std::max(1u, std::thread::hardware_concurrency()) - 1);
  for (std::jthread& worker : workers) worker = std::jthread(work);
  // Returns once the indexes are used up or an item has failed, which may be while workers still
  // finish theirs.
  work();
  // Destroying a jthread joins it. This has to happen before outcome is returned, since a worker
  // may still be storing its failure there.
  workers.clear();
  return outcome;
}

}  // namespace

// Writes the whole report in a fixed order: directories, charts of the tests overall, stylesheet,
// index, subjects' pages, sessions' pages. The first failure ends it and is returned; files
// written up to then stay.
pc::TextResult<> WriteHtmlReport(const Report& report, const fs::path& outDir, const HtmlOptions& options) {
  if (pc::TextResult<> made = MakeDirectories(outDir); !made) return made;
  // In the order of report.sessions, because the layout and the page functions use one index for
  // both.
  std::vector<SessionSummary> sessions;
  sessions.reserve(report.sessions.size());
  for (const SessionResult& s : report.sessions)
    sessions.push_back({.file = s.data.file, .code = s.data.code, .test = s.data.test, .warnings = s.warnings.size()});
  std::vector<SubjectSummary> subjects;
  for (const SubjectResult& g : report.subjects) {
    SubjectSummary& summary = subjects.emplace_back(SubjectSummary{.code = g.code, .test = g.test, .files = {}});
    // g.sessions holds indexes into report.sessions; their file names tell LayoutOf the order of
    // the subject's sessions.
    for (const size_t i : g.sessions) summary.files.push_back(report.sessions[i].data.file);
  }
  const Layout layout = LayoutOf(subjects, sessions);
  // The sections are gathered while the charts are written, so that each chart is drawn once and
  // both the index and its file use the same list.
  std::string overallSections;
  for (size_t i = 0; i < report.overall.size(); ++i) {
    const OverallResult& o = report.overall[i];
    const std::string base = OverallBase(i, report.overall.size(), o);
    const std::vector<Chart> charts =
        ChartsOf(ChartGroupOf(report, o.figures, o.test), TestName(o.test) + ", all subjects");
    if (pc::TextResult<> done = WriteCharts(outDir, base, charts); !done) return done;
    // GroupTable takes its heading as markup, hence the escaping here. The charts lie beside
    // index.html, so their base needs no directory.
    overallSections += GroupTable(report, o.figures, o.test, EscapeMarkup(TestName(o.test)) + ", all subjects") +
                       ChartFigures(base, charts);
  }
  const std::string& created = options.created;
  // One stylesheet for all pages: the style of the report followed by those of the plots and the
  // charts. Page links it as report.css.
  if (pc::TextResult<> done =
          WriteOutputFile(outDir / "report.css", std::string(kReportStyle) + kPlotStyle + kChartStyle);
      !done)
    return done;
  if (pc::TextResult<> done = WriteOutputFile(
          outDir / "index.html",
          Page("Session report", "", IndexBody(report, sessions, layout, overallSections), report, created));
      !done)
    return done;
  // Runs on several threads at once. It reads the report and the layout, which no longer change,
  // and writes to files named after its own index.
  const auto subjectPage = [&](size_t i) -> pc::TextResult<> {
    const SubjectResult& subject = report.subjects[i];
    std::vector<const SessionResult*> chained;
    chained.reserve(layout.sessionsOfSubject[i].size());
    // Follows the layout's order, which SubjectBody relies on when it pairs rows with page names.
    for (const size_t s : layout.sessionsOfSubject[i]) chained.push_back(&report.sessions[s]);
    const Plot plot = SubjectPlot(subject, chained);
    const std::vector<Chart> charts = ChartsOf(ChartGroupOf(report, subject.figures, subject.test), plot.title);
    const std::string body = SubjectBody(report, subject, chained, i, layout, plot, charts, options.png);
    if (pc::TextResult<> done = WritePage(outDir / "subjects", layout.subjectPages[i],
                                          Page(plot.title, "../", body, report, created), plot, options.png);
        !done)
      return done;
    // After the page itself: a failure there returns before the charts are written.
    return WriteCharts(outDir / "subjects", layout.subjectPages[i], charts);
  };
  // Like subjectPage it touches nothing shared but what it reads, so that ForEachInParallel can
  // call it from any worker.
  const auto sessionPage = [&](size_t i) {
    const SessionResult& session = report.sessions[i];
    const Plot plot = SessionPlot(session);
    const std::string body = SessionBody(session, i, layout, plot, options.png);
    return WritePage(outDir / "sessions", layout.sessionPages[i], Page(plot.title, "../", body, report, created), plot,
                     options.png);
  };
  // A plain number is enough, because ForEachInParallel calls written one at a time. It runs on
  // across both calls below, so progress counts subjects and sessions together: 3 subjects and 20
  // sessions end at 23 of 23.
  size_t pages = 0;
  const auto written = [&] {
    if (options.progress) options.progress(++pages, subjects.size() + report.sessions.size());
  };
  // The call returns after its workers have been joined, so the sessions' pages begin when the
  // subjects' are finished, and are not begun after a failure.
  if (pc::TextResult<> done = ForEachInParallel(subjects.size(), subjectPage, written); !done) return done;
  return ForEachInParallel(report.sessions.size(), sessionPage, written);
}

}  // namespace report
