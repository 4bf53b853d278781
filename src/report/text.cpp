#include "report/text.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace report {

namespace {

constexpr std::size_t kWidth = 80;
constexpr const char* kIndent = "        ";

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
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

// Bayes factors span many powers of ten.
std::string Factor(double bf) {
  if (std::isnan(bf)) return "-";
  if (std::isinf(bf)) return ">1e308";
  if (bf >= 1000 || (bf > 0 && bf < 0.01)) return Format("%.1e", bf);
  return Format("%.2f", bf);
}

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

std::string ChiLine(const ChiSquare& c) {
  return Format("spread of the trials: chi-square %.1f on %lld df, p %s (narrower: p %s)", c.value,
                static_cast<long long>(c.df), P(c.p).c_str(), P(c.pLower).c_str());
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
  return Format("decoy %lld/%lld hits, rate %s%%, p %s (real %lld/%lld, rate %s%%, p %s)",
                static_cast<long long>(decoy.hits), static_cast<long long>(decoy.n),
                Fixed(100 * decoy.hitRate, 2).c_str(), P(decoy.pExact).c_str(), static_cast<long long>(real.hits),
                static_cast<long long>(real.n), Fixed(100 * real.hitRate, 2).c_str(), P(real.pExact).c_str());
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

void SessionRow(std::ostream& out, const SessionResult& r) {
  const SessionData& s = r.data;
  const BinomialStats& st = r.stats;
  out << Format("%6d %-10s %-2s %-3s %8lld %8lld %6s %6s %7s %7s %6s\n", s.session,
                s.date.empty() ? "?" : s.date.c_str(), s.test.c_str(), s.code.c_str(), static_cast<long long>(st.n),
                static_cast<long long>(st.hits), Fixed(100 * st.hitRate, 2).c_str(), Fixed(st.z, 2).c_str(),
                P(st.pExact).c_str(), P(st.pTwoSided).c_str(), Factor(st.bf10Uniform).c_str());
  if (r.kinesis) Wrapped(out, kIndent, KinesisLine(*r.kinesis));
  if (r.chiSquare) Wrapped(out, kIndent, ChiLine(*r.chiSquare));
  if (r.decoy) Wrapped(out, kIndent, SessionDecoyLine(*r.decoy));
  Wrapped(out, kIndent, JournalLine(s.journal));
  for (const std::string& w : r.warnings) Wrapped(out, std::string(kIndent) + "!", w);
}

void StatsLines(std::ostream& out, const BinomialStats& s, const std::string& unit) {
  if (s.n == 0) {
    out << "  no " << unit << " recorded\n";
    return;
  }
  out << Format("  %lld %s, %lld hits, expected %.1f, rate %s%% (95%% %s-%s%%)\n", static_cast<long long>(s.n),
                unit.c_str(), static_cast<long long>(s.hits), s.expected, Fixed(100 * s.hitRate, 2).c_str(),
                Fixed(100 * s.ciLow, 1).c_str(), Fixed(100 * s.ciHigh, 1).c_str());
  out << Format("  p(X>=hits) %s  mid-p %s  p(X<=hits) %s  two-sided %s\n", P(s.pExact).c_str(), P(s.pMid).c_str(),
                P(s.pMissing).c_str(), P(s.pTwoSided).c_str());
  out << Format("  z %s (corrected %s)  es %s  pi %s  BF10 %s uniform, %s small\n", Fixed(s.z, 2).c_str(),
                Fixed(s.zCorrected, 2).c_str(), Fixed(s.es, 3).c_str(), Fixed(s.pi, 3).c_str(),
                Factor(s.bf10Uniform).c_str(), Factor(s.bf10Small).c_str());
}

std::string Verdict(const SubjectResult& g) {
  const std::string unit = UnitName(g.test);
  std::string holm = g.significantHolm == 0 ? "not significant" : std::to_string(g.significantHolm) + " significant";
  return Format("p = %s one-sided over %lld %s; %d of %s below 0.05; after Holm: %s", P(g.stats.pExact).c_str(),
                static_cast<long long>(g.stats.n), unit.c_str(), g.significant, Sessions(g.sessions.size()).c_str(),
                holm.c_str());
}

void SubjectBlock(std::ostream& out, const SubjectResult& g) {
  std::string dates =
      g.firstDate.empty() ? "" : ", " + g.firstDate + (g.lastDate != g.firstDate ? " to " + g.lastDate : "");
  std::string leftOut = g.leftOut ? Format(" (%d left out)", g.leftOut) : "";
  Wrapped(out, "",
          "Subject " + g.code + " " + g.name + " -- " + TestName(g.test) + ", " + Sessions(g.sessions.size()) +
              leftOut + dates);
  StatsLines(out, g.stats, UnitName(g.test));
  if (g.stats.n > 0) out << Format("  Stouffer Z %s, p %s\n", Fixed(g.stoufferZ, 2).c_str(), P(g.pStouffer).c_str());
  if (g.kinesis) Wrapped(out, "  ", KinesisLine(*g.kinesis));
  if (g.chiSquare) Wrapped(out, "  ", ChiLine(*g.chiSquare));
  if (g.decoy) Wrapped(out, "  ", DecoyLine(g.stats, *g.decoy));
  if (g.stats.n > 0) Wrapped(out, "  ", Verdict(g));
  out << '\n';
}

void OverallBlock(std::ostream& out, const OverallResult& o) {
  out << Format("%s: %s of %d subject%s\n", TestName(o.test).c_str(), Sessions(o.sessions).c_str(), o.subjects,
                o.subjects == 1 ? "" : "s");
  StatsLines(out, o.stats, UnitName(o.test));
  if (o.stats.n > 0) out << Format("  Stouffer Z %s, p %s\n", Fixed(o.stoufferZ, 2).c_str(), P(o.pStouffer).c_str());
  if (o.decoy) Wrapped(out, "  ", DecoyLine(o.stats, *o.decoy));
  out << '\n';
}

std::string FilterText(const Selection& s) {
  std::string text = s.subject ? "subject " + *s.subject : "all subjects";
  text += "; tests";
  for (const std::string& t : s.tests.empty() ? kAllTests : s.tests) text += " " + t;
  if (s.from || s.to) text += "; dates " + s.from.value_or("...") + " to " + s.to.value_or("...");
  return text;
}

}  // namespace

void WriteTextReport(const Report& report, std::ostream& out, bool trials) {
  Wrapped(out, "", "Sessions in " + report.dataPath);
  Wrapped(out, "", FilterText(report.selection) + "; " + Sessions(report.sessions.size()));
  for (const std::string& w : report.warnings) Wrapped(out, "!", w);
  if (report.sessions.empty()) {
    out << "\nNo session matches the selection.\n";
    return;
  }
  out << '\n'
      << "Session Date       Te Cod        N     Hits  Rate%      z   p(>=)   p(2s)   BF10\n"
      << std::string(kWidth - 1, '-') << '\n';
  for (const SessionResult& r : report.sessions) {
    SessionRow(out, r);
    if (trials) TrialRows(out, r);
  }
  out << "\np(>=): exact one-sided binomial p of the hits; p(2s): two-sided; BF10: Bayes\n"
         "factor against chance, uniform prior. Warnings are marked !.\n";
  if (AnyDecoy(report)) {
    Wrapped(out, "",
            "decoy: the session's decoy targets against the same calls (psychokinesis: a decoy run of the same length "
            "each trial), never shown to anyone; what chance gives with the same source, calls and day.");
  }
  out << '\n';
  if (!report.subjects.empty()) out << "Per subject and test\n" << std::string(kWidth - 1, '-') << '\n';
  for (const SubjectResult& g : report.subjects) SubjectBlock(out, g);
  if (!report.overall.empty()) out << "Overall\n" << std::string(kWidth - 1, '-') << '\n';
  for (const OverallResult& o : report.overall) OverallBlock(out, o);
}

}  // namespace report
