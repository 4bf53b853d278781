#include "report/csv.h"

#include <charconv>
#include <cmath>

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

constexpr const char* kStatsColumns[] = {"n",           "hits",    "chance", "expected",     "hit_rate",    "ci95_low",
                                         "ci95_high",   "p_exact", "p_mid",  "p_missing",    "p_two_sided", "z",
                                         "z_corrected", "es",      "pi",     "bf10_uniform", "bf10_small"};

void PutStats(Row& row, const BinomialStats& s) {
  row.Int(s.n).Int(s.hits).Real(s.chance).Real(s.expected).Real(s.hitRate).Real(s.ciLow).Real(s.ciHigh);
  row.Real(s.pExact).Real(s.pMid).Real(s.pMissing).Real(s.pTwoSided).Real(s.z).Real(s.zCorrected).Real(s.es);
  row.Real(s.pi).Real(s.bf10Uniform).Real(s.bf10Small);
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
  row.Text("chi_square").Text("chi_square_df").Text("chi_square_p").Text("chi_square_p_lower");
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
    PutStats(row, r.stats);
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
    if (r.chiSquare) {
      row.Real(r.chiSquare->value).Int(r.chiSquare->df).Real(r.chiSquare->p).Real(r.chiSquare->pLower);
    } else {
      row.Text("").Text("").Text("").Text("");
    }
    row.Text(s.beginNotes).Text(s.closingNotes).Text(JoinWarnings(r.warnings));
    PutDecoy(row, r.decoy);
    PutJournal(row, s.journal);
  }
}

void WriteTrialsCsv(const Report& report, std::ostream& out) {
  Row(out)
      .Text("file")
      .Text("session")
      .Text("trial")
      .Text("target")
      .Text("deviation")
      .Text("running")
      .Text("flips")
      .Text("hits");
  for (const SessionResult& r : report.sessions) {
    for (const TrialPoint& t : r.trials) {
      Row row(out);
      row.Text(r.data.file).Int(r.data.session).Int(t.trial);
      row.Text(t.target == 1 ? "HIGH" : t.target == -1 ? "LOW" : "");
      row.Real(t.deviation).Real(t.running).Int(t.flips).Int(t.hits);
    }
  }
}

void WriteRawCsv(const Report& report, std::ostream& out) {
  Row(out).Text("file").Text("session").Text("trial").Text("number").Text("target").Text("call").Text("flip").Text(
      "so_far");
  const RawDataReader reader(report.dataPath);
  for (const SessionResult& r : report.sessions) {
    const bool cards = IsCardTest(r.data.test);
    reader.ForEach(r.data, [&](const RawLine& raw) {
      Row row(out);
      row.Text(r.data.file).Int(r.data.session).Int(raw.trial).Int(raw.number).Text(raw.target).Text(raw.call);
      if (cards) {
        row.Text("");
      } else {
        row.Int(raw.flip);
      }
      row.Int(raw.soFar);
    });
  }
}

}  // namespace report
