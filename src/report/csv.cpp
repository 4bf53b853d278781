// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/csv.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "report/columns.h"

namespace report {

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string NumberText(double value) {
  if (!std::isfinite(value)) return {};
  char text[32];
  auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

namespace {

// One CSV row, built field by field.
class Row {
 public:
  explicit Row(std::ostream& out) : out_(out) {}
  ~Row() { out_ << line_ << "\r\n"; }
  Row& Text(std::string_view text) { return Put(CsvField(text)); }
  Row& Int(std::int64_t value) { return Put(std::to_string(value)); }
  Row& Real(double value) { return Put(NumberText(value)); }
  Row& Value(const CellValue& value) {
    if (const auto* count = std::get_if<std::int64_t>(&value)) return Int(*count);
    if (const auto* number = std::get_if<double>(&value)) return Real(*number);
    return Text(std::get<std::string>(value));
  }

 private:
  Row& Put(const std::string& field) {
    if (!first_) line_ += ',';
    first_ = false;
    line_ += field;
    return *this;
  }
  std::ostream& out_;
  std::string line_;
  bool first_ = true;
};

constexpr const char* kStatsColumns[] = {"n",
                                         "hits",
                                         "chance",
                                         "expected",
                                         "hit_rate",
                                         "ci95_low",
                                         "ci95_high",
                                         "p_exact",
                                         "p_mid",
                                         "p_missing",
                                         "p_two_sided",
                                         "z",
                                         "z_corrected",
                                         "es",
                                         "pi",
                                         "bf10_uniform",
                                         "bf10_small",
                                         "bf10_uniform_hitting",
                                         "bf10_uniform_missing",
                                         "bf10_small_hitting",
                                         "bf10_small_missing",
                                         "bf10_replication"};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Baseline runs leave the one-sided figures empty.
void PutStats(Row& row, const BinomialStats& s, bool twoSidedOnly = false) {
  const auto one = [&](double value) { return twoSidedOnly ? kNaN : value; };
  row.Int(s.n).Int(s.hits).Real(s.chance).Real(s.expected).Real(s.hitRate).Real(s.ciLow).Real(s.ciHigh);
  row.Real(one(s.pExact)).Real(one(s.pMid)).Real(one(s.pMissing)).Real(s.pTwoSided).Real(s.z).Real(s.zCorrected);
  row.Real(s.es).Real(s.pi).Real(s.bf10Uniform).Real(s.bf10Small);
  for (const PriorIndex k : {kUniformHitting, kUniformMissing, kSmallEffectHitting, kSmallEffectMissing})
    row.Real(one(s.bf10[k]));
  row.Real(s.bf10.size() > kReplication ? s.bf10[kReplication] : kNaN);
}

// The decoys beside the real figures; empty for a session without them.
constexpr const char* kDecoyColumns[] = {"decoy_n", "decoy_hits", "decoy_hit_rate", "decoy_p_exact", "decoy_z"};

void PutDecoy(Row& row, const std::optional<BinomialStats>& decoy) {
  if (!decoy) {
    for (std::size_t k = 0; k < std::size(kDecoyColumns); ++k) row.Text("");
    return;
  }
  row.Int(decoy->n).Int(decoy->hits).Real(decoy->hitRate).Real(decoy->pExact).Real(decoy->z);
}

void PutEmptyStats(Row& row) {
  for (std::size_t k = 0; k < std::size(kStatsColumns); ++k) row.Text("");
}

std::string JoinWarnings(const std::vector<std::string>& warnings) {
  std::string text;
  for (const std::string& w : warnings) text += (text.empty() ? "" : "; ") + w;
  return text;
}

void SessionsHeader(std::ostream& out) {
  Row row(out);
  for (const char* c : {"file", "record", "test", "test_name", "unit", "subject", "code", "session", "date", "time",
                        "planned", "done", "correct_calls"})
    row.Text(c);
  for (const char* c : kStatsColumns) row.Text(c);
  row.Text("p_holm").Text("trials_done").Text("trials_matched").Text("p_trials");
  for (const char* side : {"high_", "low_"})
    for (const char* c : kStatsColumns) row.Text(std::string(side) + c);
  row.Text("dispersion_method").Text("dispersion").Text("dispersion_trials").Text("dispersion_p_wider");
  row.Text("dispersion_p_narrower").Text("dispersion_p_two_sided");
  row.Text("boundary_c").Text("boundary_crossing").Text("pointwise_crossing");
  row.Text("notes_begin").Text("notes_closing").Text("warnings");
  for (const char* c : kDecoyColumns) row.Text(c);
  for (const char* c : {"journalled", "source", "journal_planned", "journal_done", "ended", "ended_detail"})
    row.Text(c);
}

// The journal's columns: empty where the journal says nothing.
void PutJournal(Row& row, const JournalFacts& j) {
  row.Text(j.journalled ? "yes" : "no").Text(j.source);
  if (j.journalled) {
    row.Int(j.planned);
  } else {
    row.Text("");
  }
  if (j.closed) {
    row.Int(j.done).Text(j.ended).Text(j.detail);
  } else {
    row.Text("").Text(j.journalled ? "open" : "").Text("");
  }
}

}  // namespace

void WriteSessionsCsv(const Report& report, std::ostream& out) {
  SessionsHeader(out);
  for (const SessionResult& r : report.sessions) {
    const SessionData& s = r.data;
    Row row(out);
    row.Text(s.file).Int(s.record).Text(s.test).Text(TestName(s.test)).Text(UnitName(s.test)).Text(s.subject);
    row.Text(s.code).Int(s.session).Text(s.date).Text(s.time).Int(s.planned);
    row.Int(static_cast<std::int64_t>(r.trials.size())).Int(s.correctCalls);
    PutStats(row, r.stats, TwoSidedOnly(s.test));
    row.Real(r.pHolm);
    if (r.kinesis) {
      row.Int(r.kinesis->trialsDone).Int(r.kinesis->trialsMatched).Real(r.kinesis->pTrials);
      PutStats(row, r.kinesis->high);
      PutStats(row, r.kinesis->low);
    } else {
      row.Text("").Text("").Text("");
      PutEmptyStats(row);
      PutEmptyStats(row);
    }
    if (r.dispersion) {
      const Dispersion& d = *r.dispersion;
      row.Text(DispersionMethodName(d.method)).Real(d.value).Int(d.trials).Real(d.pWider).Real(d.pNarrower);
      row.Real(d.pTwoSided);
    } else {
      for (int k = 0; k < 6; ++k) row.Text("");
    }
    if (r.boundary) {
      row.Real(r.boundary->c).Real(r.boundary->crossing).Real(r.boundary->pointwise);
    } else {
      row.Text("").Text("").Text("");
    }
    row.Text(s.beginNotes).Text(s.closingNotes).Text(JoinWarnings(r.warnings));
    PutDecoy(row, r.decoy);
    PutJournal(row, s.journal);
  }
}

void WriteTrialsCsv(const Report& report, std::ostream& out) {
  {
    Row header(out);
    header.Text("file").Text("session");
    for (const Column<TrialPoint>& c : TrialColumns()) header.Text(c.key);
  }
  for (const SessionResult& r : report.sessions) {
    for (const TrialPoint& t : r.trials) {
      Row row(out);
      row.Text(r.data.file).Int(r.data.session);
      for (const Column<TrialPoint>& c : TrialColumns()) row.Value(c.value(t));
    }
  }
}

void WriteRawCsv(const Report& report, std::ostream& out) {
  Row(out)
      .Text("file")
      .Text("record")
      .Text("session")
      .Text("trial")
      .Text("number")
      .Text("target")
      .Text("call")
      .Text("flip")
      .Text("so_far");
  const RawDataReader reader(report.dataPath);
  for (const SessionResult& r : report.sessions) {
    // A session whose trial file is missing, or was taken over by a later
    // record, has no data of its own: the raw file on disk is not its.
    if (!r.data.trialsRead) continue;
    const bool cards = IsCardTest(r.data.test);
    reader.ForEach(r.data, [&](const RawLine& raw) {
      Row row(out);
      row.Text(r.data.file).Int(r.data.record).Int(r.data.session).Int(raw.trial).Int(raw.number).Text(raw.target);
      row.Text(raw.call);
      if (cards) {
        row.Text("");
      } else {
        row.Int(raw.flip);
      }
      row.Int(raw.soFar);
    });
  }
}

namespace {

void GroupsHeader(std::ostream& out) {
  Row row(out);
  for (const char* c : {"scope", "code", "name", "test", "test_name", "unit", "sessions", "sessions_with_data",
                        "sessions_without_data", "left_out"})
    row.Text(c);
  for (const char* c : kStatsColumns) row.Text(c);
  for (const char* c : {"stouffer_z",
                        "p_stouffer",
                        "holm_family",
                        "significant",
                        "significant_holm",
                        "p_all_sessions",
                        "p_holm_groups",
                        "group_family",
                        "stopped_early",
                        "stopped_detail",
                        "without_stopped_n",
                        "without_stopped_hits",
                        "without_stopped_p_exact",
                        "without_stopped_p_two_sided",
                        "meta_k",
                        "meta_fixed",
                        "meta_fixed_se",
                        "meta_q",
                        "meta_p_q",
                        "meta_tau2",
                        "meta_i2",
                        "meta_random",
                        "meta_random_se",
                        "meta_random_ci95_low",
                        "meta_random_ci95_high",
                        "meta_random_z",
                        "meta_p_random",
                        "egger_intercept",
                        "egger_se",
                        "egger_t",
                        "p_egger",
                        "power_rate",
                        "power_needed",
                        "power_achieved",
                        "histogram_size",
                        "histogram_counted",
                        "histogram_chi_square",
                        "histogram_df",
                        "histogram_p"})
    row.Text(c);
}

void PutFigures(Row& row, const Report& report, const GroupFigures& f, const std::string& test) {
  const bool two = TwoSidedOnly(test);
  std::string detail;
  for (const StoppedSession& s : f.stopped)
    detail += (detail.empty() ? "" : "; ") + report.sessions[s.session].data.file + " " + s.ended +
              (s.detail.empty() ? "" : " (" + s.detail + ")");
  row.Int(static_cast<std::int64_t>(f.stopped.size())).Text(detail);
  const BinomialStats& w = f.withoutStopped;
  row.Int(w.n).Int(w.hits).Real(two ? kNaN : w.pExact).Real(w.pTwoSided);
  const MetaAnalysis& m = f.meta;
  row.Int(m.k).Real(m.fixed).Real(m.fixedSe).Real(m.q).Real(m.pQ).Real(m.tau2).Real(m.i2).Real(m.random);
  row.Real(m.randomSe).Real(m.randomLow).Real(m.randomHigh).Real(m.randomZ).Real(m.pRandom);
  row.Real(m.eggerIntercept).Real(m.eggerSe).Real(m.eggerT).Real(m.pEgger);
  if (f.power) {
    row.Real(f.power->rate).Int(f.power->needed).Real(f.power->achieved);
  } else {
    row.Text("").Text("").Text("");
  }
  const Histogram& h = f.histogram;
  row.Int(h.size).Int(h.counted).Real(h.chiSquare).Int(h.df).Real(h.p);
}

}  // namespace

void WriteGroupsCsv(const Report& report, std::ostream& out) {
  GroupsHeader(out);
  for (const SubjectResult& g : report.subjects) {
    const bool two = TwoSidedOnly(g.test);
    Row row(out);
    row.Text("subject").Text(g.code).Text(g.name).Text(g.test).Text(TestName(g.test)).Text(UnitName(g.test));
    row.Int(static_cast<std::int64_t>(g.sessions.size())).Int(g.figures.sessionsWithData);
    row.Int(g.figures.sessionsWithoutData).Int(g.leftOut);
    PutStats(row, g.stats, two);
    row.Real(g.figures.stoufferZ).Real(two ? kNaN : g.figures.pStouffer).Int(g.holmFamily).Int(g.significant);
    row.Int(g.significantHolm).Real(g.pAllSessions).Real(g.pHolmGroups).Int(report.groupFamily);
    PutFigures(row, report, g.figures, g.test);
  }
  for (const OverallResult& o : report.overall) {
    const bool two = TwoSidedOnly(o.test);
    Row row(out);
    row.Text("overall").Text("").Text("").Text(o.test).Text(TestName(o.test)).Text(UnitName(o.test)).Int(o.sessions);
    row.Int(o.figures.sessionsWithData).Int(o.figures.sessionsWithoutData).Text("");
    PutStats(row, o.stats, two);
    row.Real(o.figures.stoufferZ).Real(two ? kNaN : o.figures.pStouffer);
    for (int k = 0; k < 6; ++k) row.Text("");
    PutFigures(row, report, o.figures, o.test);
  }
}

}  // namespace report
