// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/text.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "report/html_text.h"

namespace report {

namespace {

constexpr std::size_t kWidth = 80;
constexpr const char* kIndent = "        ";

// mingw's printf archetype is the old C runtime's, without %zu; the Windows
// build formats with the C99 conversions (__USE_MINGW_ANSI_STDIO), which
// gnu_printf checks. clang knows only printf.
#if defined(__MINGW32__)
#define VESP_PRINTF_LIKE(text, first) __attribute__((format(gnu_printf, text, first)))
#else
#define VESP_PRINTF_LIKE(text, first) __attribute__((format(printf, text, first)))
#endif

std::string Format(const char* format, ...) VESP_PRINTF_LIKE(1, 2);
std::string Format(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// A probability in at most 7 characters: 0.0468, 3.2e-05; "-" when there is none.
std::string P(double p) {
  if (std::isnan(p)) return "-";
  if (p >= 0.001 || p == 0) return Format("%.4f", p);
  return Format("%.1e", p);
}

// A value shown to the given decimals; "-" when there is none.
std::string Fixed(double value, int decimals) {
  if (std::isnan(value)) return "-";
  if (std::isinf(value)) return value > 0 ? "huge" : "-huge";
  return Format("%.*f", decimals, value);
}

// Bayes factors span many powers of ten: three significant digits, as in the pages.
std::string Factor(double bf) {
  if (std::isnan(bf)) return "-";
  if (std::isinf(bf)) return ">1e308";
  return FormatFigure(bf, Figure::kBayesFactor);
}

// The directional prior shown beside the two-sided ones: its index among
// StandardPriors.
PriorIndex DirectionalUniform(PriorSide side) {
  return side == PriorSide::kMissing ? kUniformMissing : kUniformHitting;
}
PriorIndex DirectionalSmall(PriorSide side) {
  return side == PriorSide::kMissing ? kSmallEffectMissing : kSmallEffectHitting;
}

std::string SideName(PriorSide side) { return side == PriorSide::kMissing ? "missing" : "hitting"; }

// Writes text after a lead-in, wrapped at 80 columns; the lines after the
// first are indented two more than the lead-in's blanks.
void Wrapped(std::ostream& out, const std::string& first, const std::string& text) {
  const std::string indent(
      first.find_first_not_of(' ') == std::string::npos ? first.size() + 2 : first.find_first_not_of(' ') + 2, ' ');
  std::string line = first;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(pos, end - pos);
    if (line.size() + word.size() + 1 > kWidth && line.size() > indent.size()) {
      out << line << '\n';
      line = indent;
    }
    line += (line.empty() || line.back() == ' ' ? "" : " ") + word;
    pos = end + 1;
  }
  out << line << '\n';
}

std::string Sessions(std::size_t n) { return std::to_string(n) + (n == 1 ? " session" : " sessions"); }

std::string Side(const char* label, const BinomialStats& s) {
  return Format("%s %lld/%lld p %s", label, static_cast<long long>(s.hits), static_cast<long long>(s.n),
                P(s.pExact).c_str());
}

std::string KinesisLine(const KinesisResult& k) {
  return Format("trials matched %lld of %lld, p %s; ", static_cast<long long>(k.trialsMatched),
                static_cast<long long>(k.trialsDone), P(k.pTrials).c_str()) +
         Side("HIGH", k.high) + "; " + Side("LOW", k.low);
}

std::string DispersionLine(const Dispersion& d) {
  if (d.method == DispersionMethod::kNone)
    return "spread of the trials: no test (with one flip per trial the spread is fixed)";
  return Format(
      "spread of the trials: sum of squared trial z %.1f over %lld trials, two-sided p %s (%s; wider p %s, "
      "narrower p %s)",
      d.value, static_cast<long long>(d.trials), P(d.pTwoSided).c_str(),
      d.method == DispersionMethod::kExact ? "exact" : "scaled chi-square", P(d.pWider).c_str(),
      P(d.pNarrower).c_str());
}

// The journal's word on a session: its source, planned against done, and
// how it ended.
std::string JournalLine(const JournalFacts& j) {
  if (!j.journalled) return "journal: no entry";
  std::string line = "journal: " + j.source + " source, " + std::to_string(j.planned) + " planned, ";
  if (!j.closed) return line + "not closed (running, or interrupted)";
  return line + std::to_string(j.done) + " done, " + j.ended + (j.detail.empty() ? "" : " (" + j.detail + ")");
}

// The decoys under a session's row, whose real figures stand above them.
std::string SessionDecoyLine(const BinomialStats& decoy) {
  return Format("decoy %lld/%lld hits, rate %s%%, p %s", static_cast<long long>(decoy.hits),
                static_cast<long long>(decoy.n), Fixed(100 * decoy.hitRate, 2).c_str(), P(decoy.pExact).c_str());
}

// The decoys beside the real figures: the same count, the decoys' hits.
std::string DecoyLine(const BinomialStats& real, const BinomialStats& decoy) {
  return SessionDecoyLine(decoy) + Format(" (real %lld/%lld, rate %s%%, p %s)", static_cast<long long>(real.hits),
                                          static_cast<long long>(real.n), Fixed(100 * real.hitRate, 2).c_str(),
                                          P(real.pExact).c_str());
}

bool AnyDecoy(const Report& report) {
  for (const SessionResult& r : report.sessions)
    if (r.decoy) return true;
  return false;
}

void TrialRows(std::ostream& out, const SessionResult& r) {
  const bool cards = IsCardTest(r.data.test);
  for (const TrialPoint& t : r.trials) {
    const char* target = t.target == 1 ? "HIGH" : t.target == -1 ? "LOW" : "";
    out << Format("%s%-5s %4d %-4s %7lld %s %7lld hits %+8.1f dev %+8.1f running\n", kIndent, cards ? "set" : "trial",
                  t.trial, target, static_cast<long long>(t.flips), cards ? "cards" : "flips",
                  static_cast<long long>(t.hits), t.deviation, t.running);
  }
}

void SessionRow(std::ostream& out, const SessionResult& r, PriorSide side) {
  const SessionData& s = r.data;
  const BinomialStats& st = r.stats;
  const bool twoSided = TwoSidedOnly(s.test);
  out << Format("%6d %-10s %-2s %-3s %8lld %8lld %6s %6s %7s %7s %6s\n", s.session,
                s.date.empty() ? "?" : s.date.c_str(), s.test.c_str(), s.code.c_str(), static_cast<long long>(st.n),
                static_cast<long long>(st.hits), Fixed(100 * st.hitRate, 2).c_str(), Fixed(st.z, 2).c_str(),
                twoSided ? "-" : P(st.pExact).c_str(), P(st.pTwoSided).c_str(),
                Factor(twoSided ? st.bf10Uniform : st.bf10[DirectionalUniform(side)]).c_str());
  if (r.kinesis) Wrapped(out, kIndent, KinesisLine(*r.kinesis));
  if (r.dispersion) Wrapped(out, kIndent, DispersionLine(*r.dispersion));
  if (r.decoy) Wrapped(out, kIndent, SessionDecoyLine(*r.decoy));
  Wrapped(out, kIndent, JournalLine(s.journal));
  for (const std::string& w : r.warnings) Wrapped(out, std::string(kIndent) + "!", w);
}

void StatsLines(std::ostream& out, const BinomialStats& s, const std::string& test, PriorSide side) {
  const std::string unit = UnitName(test);
  if (s.n == 0) {
    out << "  no " << unit << " recorded\n";
    return;
  }
  out << Format("  %lld %s, %lld hits, expected %.1f, rate %s%% (95%% %s-%s%%)\n", static_cast<long long>(s.n),
                unit.c_str(), static_cast<long long>(s.hits), s.expected, Fixed(100 * s.hitRate, 2).c_str(),
                Fixed(100 * s.ciLow, 1).c_str(), Fixed(100 * s.ciHigh, 1).c_str());
  if (TwoSidedOnly(test)) {
    out << Format("  two-sided p %s\n", P(s.pTwoSided).c_str());
  } else {
    out << Format("  p(X>=hits) %s  mid-p %s  p(X<=hits) %s  two-sided %s\n", P(s.pExact).c_str(), P(s.pMid).c_str(),
                  P(s.pMissing).c_str(), P(s.pTwoSided).c_str());
  }
  out << Format("  z %s (corrected %s)  es %s  pi %s\n", Fixed(s.z, 2).c_str(), Fixed(s.zCorrected, 2).c_str(),
                Fixed(s.es, 3).c_str(), Fixed(s.pi, 3).c_str());
  std::string factors = "BF10: uniform " + Factor(s.bf10Uniform) + ", small-effect " + Factor(s.bf10Small);
  if (!TwoSidedOnly(test)) {
    factors += ", uniform-" + SideName(side) + " " + Factor(s.bf10[DirectionalUniform(side)]) + ", small-effect-" +
               SideName(side) + " " + Factor(s.bf10[DirectionalSmall(side)]);
    if (s.bf10.size() > kReplication) factors += ", replication " + Factor(s.bf10[kReplication]);
  }
  Wrapped(out, "  ", factors);
}

std::string StoppedText(const Report& report, const GroupFigures& f) {
  std::string text = Format("stopped early: %zu of %s", f.stopped.size(),
                            Sessions(static_cast<std::size_t>(f.sessionsWithData + f.sessionsWithoutData)).c_str());
  for (std::size_t k = 0; k < f.stopped.size(); ++k) {
    const StoppedSession& s = f.stopped[k];
    text += (k == 0 ? " (" : "; ") + report.sessions[s.session].data.file + " " + s.ended +
            (s.detail.empty() ? "" : ", " + s.detail);
  }
  if (!f.stopped.empty()) text += ")";
  return text;
}

void FigureLines(std::ostream& out, const Report& report, const GroupFigures& f, const std::string& test,
                 const BinomialStats& pooled) {
  if (pooled.n == 0) return;
  out << Format("  Stouffer Z (sessions weighted alike) %s, p %s\n", Fixed(f.stoufferZ, 2).c_str(),
                TwoSidedOnly(test) ? "-" : P(f.pStouffer).c_str());
  Wrapped(out, "  ", StoppedText(report, f));
  if (!f.stopped.empty()) {
    const BinomialStats& w = f.withoutStopped;
    Wrapped(
        out, "  ",
        Format("without them: %lld hits of %lld, %s p %s", static_cast<long long>(w.hits), static_cast<long long>(w.n),
               TwoSidedOnly(test) ? "two-sided" : "one-sided", P(TwoSidedOnly(test) ? w.pTwoSided : w.pExact).c_str()));
  }
  const MetaAnalysis& m = f.meta;
  if (m.k >= 2) {
    const std::string egger = std::isnan(m.eggerIntercept)
                                  ? "no Egger test (it needs three sessions of unequal length)"
                                  : "Egger intercept " + Fixed(m.eggerIntercept, 3) + " p " + P(m.pEgger);
    Wrapped(out, "  ",
            Format("random effects (DerSimonian-Laird) over %d sessions: es %s (95%% %s to %s), tau^2 %s, I^2 %s%%, "
                   "Q %s p %s; ",
                   m.k, Fixed(m.random, 4).c_str(), Fixed(m.randomLow, 4).c_str(), Fixed(m.randomHigh, 4).c_str(),
                   Fixed(m.tau2, 5).c_str(), Fixed(100 * m.i2, 1).c_str(), Fixed(m.q, 2).c_str(), P(m.pQ).c_str()) +
                egger);
  }
  if (f.power) {
    Wrapped(out, "  ",
            Format("power at a hit rate of %g: %lld %s needed for 80%%; these %lld give %s", f.power->rate,
                   static_cast<long long>(f.power->needed), UnitName(test).c_str(), static_cast<long long>(pooled.n),
                   Fixed(f.power->achieved, 3).c_str()));
  }
  const Histogram& h = f.histogram;
  if (h.df > 0) {
    Wrapped(
        out, "  ",
        Format("hits per %s of %lld against the binomial: chi-square %.2f on %d df, p %s",
               IsCardTest(test) ? "set" : "trial", static_cast<long long>(h.size), h.chiSquare, h.df, P(h.p).c_str()));
  }
}

std::string Verdict(const SubjectResult& g, const Report& report) {
  const std::string unit = UnitName(g.test);
  if (TwoSidedOnly(g.test))
    return Format("two-sided p = %s over %lld %s", P(g.stats.pTwoSided).c_str(), static_cast<long long>(g.stats.n),
                  unit.c_str());
  std::string holm = g.significantHolm == 0 ? "not significant" : std::to_string(g.significantHolm) + " significant";
  return Format(
      "p = %s one-sided over %lld %s; %d of %s below 0.05; after Holm: %s (over the %d sessions of the "
      "subject and test in the directory); all its sessions: p %s, after Holm across the %d subject and "
      "test groups %s",
      P(g.stats.pExact).c_str(), static_cast<long long>(g.stats.n), unit.c_str(), g.significant,
      Sessions(g.sessions.size()).c_str(), holm.c_str(), g.holmFamily, P(g.pAllSessions).c_str(), report.groupFamily,
      P(g.pHolmGroups).c_str());
}

void SubjectBlock(std::ostream& out, const Report& report, const SubjectResult& g) {
  std::string dates =
      g.firstDate.empty() ? "" : ", " + g.firstDate + (g.lastDate != g.firstDate ? " to " + g.lastDate : "");
  std::string leftOut = g.leftOut ? Format(" (%d left out)", g.leftOut) : "";
  Wrapped(out, "",
          "Subject " + g.code + " " + g.name + " -- " + TestName(g.test) + ", " + Sessions(g.sessions.size()) +
              leftOut + dates);
  StatsLines(out, g.stats, g.test, report.options.side);
  FigureLines(out, report, g.figures, g.test, g.stats);
  if (g.kinesis) Wrapped(out, "  ", KinesisLine(*g.kinesis));
  if (g.dispersion) Wrapped(out, "  ", DispersionLine(*g.dispersion));
  if (g.figures.decoy) Wrapped(out, "  ", DecoyLine(g.stats, *g.figures.decoy));
  if (g.stats.n > 0) Wrapped(out, "  ", Verdict(g, report));
  out << '\n';
}

void OverallBlock(std::ostream& out, const Report& report, const OverallResult& o) {
  const int none = o.figures.sessionsWithoutData;
  Wrapped(out, "",
          Format("%s: %s with data of %d subject%s", TestName(o.test).c_str(),
                 Sessions(static_cast<std::size_t>(o.figures.sessionsWithData)).c_str(), o.subjects,
                 o.subjects == 1 ? "" : "s") +
              (none ? Format(" (%s without data)", Sessions(static_cast<std::size_t>(none)).c_str()) : ""));
  StatsLines(out, o.stats, o.test, report.options.side);
  FigureLines(out, report, o.figures, o.test, o.stats);
  if (o.figures.decoy) Wrapped(out, "  ", DecoyLine(o.stats, *o.figures.decoy));
  out << '\n';
}

std::string FilterText(const Selection& s) {
  std::string text = s.subject ? "subject " + *s.subject : "all subjects";
  text += "; tests";
  for (const std::string& t : s.tests.empty() ? kAllTests : s.tests) text += " " + t;
  if (s.from || s.to) text += "; dates " + s.from.value_or("...") + " to " + s.to.value_or("...");
  return text;
}

// The subjects and tests whose every session the dates left out.
void LeftOutLines(std::ostream& out, const Report& report) {
  for (const LeftOutGroup& g : report.leftOutGroups)
    Wrapped(out, "",
            "Left out by the dates: subject " + g.code + " " + g.name + " -- " + TestName(g.test) + ", " +
                Sessions(static_cast<std::size_t>(g.sessions)));
}

}  // namespace

void WriteTextReport(const Report& report, std::ostream& out, bool trials) {
  Wrapped(out, "", "Sessions in " + report.dataPath);
  Wrapped(out, "", FilterText(report.selection) + "; " + Sessions(report.sessions.size()));
  for (const std::string& w : report.warnings) Wrapped(out, "!", w);
  if (report.sessions.empty()) {
    out << "\nNo session matches the selection.\n";
    LeftOutLines(out, report);
    return;
  }
  out << '\n'
      << "Session Date       Te Cod        N     Hits  Rate%      z   p(>=)   p(2s)   BF10\n"
      << std::string(kWidth - 1, '-') << '\n';
  for (const SessionResult& r : report.sessions) {
    SessionRow(out, r, report.options.side);
    if (trials) TrialRows(out, r);
  }
  out << '\n';
  Wrapped(out, "",
          "p(>=): exact one-sided binomial p of the hits; p(2s): two-sided; BF10: Bayes factor against chance, "
          "uniform prior on the " +
              SideName(report.options.side) +
              " side of chance (uniform on both sides for baseline runs, which get two-sided figures only). "
              "Warnings are marked !.");
  if (AnyDecoy(report)) {
    Wrapped(out, "",
            "decoy: the session's decoy targets against the same calls (psychokinesis: a decoy run of the same length "
            "each trial), never shown to anyone; what chance gives with the same source, calls and day.");
  }
  out << '\n';
  LeftOutLines(out, report);
  if (!report.leftOutGroups.empty()) out << '\n';
  if (!report.subjects.empty()) out << "Per subject and test\n" << std::string(kWidth - 1, '-') << '\n';
  for (const SubjectResult& g : report.subjects) SubjectBlock(out, report, g);
  if (!report.overall.empty()) out << "Overall\n" << std::string(kWidth - 1, '-') << '\n';
  for (const OverallResult& o : report.overall) OverallBlock(out, report, o);
  Wrapped(out, "",
          std::string("Priors: uniform is Beta(1,1); small-effect is ") + kSmallPriorText +
              "; -hitting and -missing keep one side of chance, renormalised" +
              (report.options.replication ? "; replication is Beta(" + Fixed(report.options.replication->a, 0) + "," +
                                                Fixed(report.options.replication->b, 0) + ")"
                                          : "") +
              ".");
}

}  // namespace report
