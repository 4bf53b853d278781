// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a protocol file with toml++ and checking it: every fault found
// becomes one message, with the line it is on.
#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <set>
#include <sstream>

#include "datafiles/testkinds.h"
#include "study/study.h"

namespace study {

namespace {

constexpr std::size_t kMostProtocolBytes = 64 * 1024;
constexpr std::array<std::string_view, 4> kStudyTests = {"CL", "PC", "TL", "KN"};
constexpr std::array<std::string_view, 4> kExcludableEndings = {"stopped", "interrupted", "file-error",
                                                                "source-failure"};
constexpr std::array<std::string_view, 7> kPriorNames = {"uniform",      "uniform-hitting",      "uniform-missing",
                                                         "small-effect", "small-effect-hitting", "small-effect-missing",
                                                         "replication"};

// The keys each table may hold.
struct TableKeys {
  std::string_view table;
  std::vector<std::string_view> keys;
};
const std::vector<TableKeys> kKeys = {
    {"study", {"id", "title", "hypothesis"}},
    {"design", {"test", "direction", "subjects", "source", "trials_per_session", "flips_per_trial", "sites"}},
    {"analysis",
     {"rule", "looks", "max_sessions", "alpha", "p1", "beta", "priors", "replication", "bf_upper", "bf_lower"}},
    {"exclusions", {"ended"}},
};

template <std::size_t N>
bool OneOf(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

template <std::size_t N>
std::string Listed(const std::array<std::string_view, N>& names) {
  std::string text;
  for (std::size_t k = 0; k < N; ++k) text += (k == 0 ? "" : k + 1 == N ? " or " : ", ") + std::string(names[k]);
  return text;
}

int LineOf(const toml::node* node) { return node ? static_cast<int>(node->source().begin.line) : 0; }

// The faults of one protocol as it is read.
class Reader {
 public:
  explicit Reader(const toml::table& root) : root_(root) {}
  std::vector<Fault> faults;

  void Add(const toml::node* at, std::string text) { faults.push_back({LineOf(at), std::move(text)}); }

  const toml::node* Node(std::string_view table, std::string_view key) const {
    const toml::table* t = root_[table].as_table();
    return t ? t->get(key) : nullptr;
  }
  bool Has(std::string_view table, std::string_view key) const { return Node(table, key) != nullptr; }

  std::string Name(std::string_view table, std::string_view key) const {
    return std::string(table) + "." + std::string(key);
  }

  // A required member missing is a fault at its table.
  const toml::node* Required(std::string_view table, std::string_view key) {
    const toml::node* node = Node(table, key);
    if (!node) Add(root_.get(table), Name(table, key) + " is missing");
    return node;
  }

  std::optional<std::string> Text(std::string_view table, std::string_view key, bool required = true) {
    const toml::node* node = required ? Required(table, key) : Node(table, key);
    if (!node) return std::nullopt;
    if (const auto* s = node->as_string()) return s->get();
    Add(node, Name(table, key) + " must be a text in quotes");
    return std::nullopt;
  }

  std::optional<std::int64_t> Whole(std::string_view table, std::string_view key, bool required = true) {
    const toml::node* node = required ? Required(table, key) : Node(table, key);
    if (!node) return std::nullopt;
    if (const auto* i = node->as_integer()) return i->get();
    Add(node, Name(table, key) + " must be a whole number");
    return std::nullopt;
  }

  std::optional<double> Number(std::string_view table, std::string_view key, bool required = true) {
    const toml::node* node = required ? Required(table, key) : Node(table, key);
    if (!node) return std::nullopt;
    if (const auto* f = node->as_floating_point()) return f->get();
    if (const auto* i = node->as_integer()) return static_cast<double>(i->get());
    Add(node, Name(table, key) + " must be a number");
    return std::nullopt;
  }

  // A number strictly between 0 and 1.
  std::optional<double> Probability(std::string_view table, std::string_view key) {
    std::optional<double> v = Number(table, key);
    if (v && !(*v > 0 && *v < 1)) {
      Add(Node(table, key), Name(table, key) + " must lie between 0 and 1");
      return std::nullopt;
    }
    return v;
  }

  // Members a rule does not use are faults, not silently ignored.
  void NotFor(std::string_view table, std::string_view key, std::string_view what) {
    if (const toml::node* node = Node(table, key))
      Add(node, Name(table, key) + " is for " + std::string(what) + " only");
  }

  void UnknownKeys() {
    for (const auto& [name, node] : root_) {
      const std::string_view tableName = name.str();
      const auto known =
          std::find_if(kKeys.begin(), kKeys.end(), [&](const TableKeys& t) { return t.table == tableName; });
      if (known == kKeys.end()) {
        Add(&node, "unknown table [" + std::string(name.str()) + "]");
        continue;
      }
      const toml::table* table = node.as_table();
      if (!table) {
        Add(&node, std::string(name.str()) + " must be a table: [" + std::string(name.str()) + "]");
        continue;
      }
      for (const auto& [key, value] : *table) {
        if (std::find(known->keys.begin(), known->keys.end(), key.str()) == known->keys.end())
          Add(&value, "unknown key '" + std::string(key.str()) + "' in [" + std::string(name.str()) + "]");
      }
    }
    for (const TableKeys& t : kKeys) {
      if (t.table != "exclusions" && !root_.contains(t.table))
        Add(nullptr, "the table [" + std::string(t.table) + "] is missing");
    }
  }

 private:
  const toml::table& root_;
};

bool IsFileCode(std::string_view code) {
  return !code.empty() && code.size() <= 3 &&
         std::all_of(code.begin(), code.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

void ReadStudyTable(Reader& r, Protocol& p) {
  if (auto id = r.Text("study", "id")) {
    if (IsStudyId(*id)) {
      p.id = *id;
    } else {
      r.Add(r.Node("study", "id"), "study.id '" + *id +
                                       "' must be letters, digits and hyphens (at most 64, no hyphen at "
                                       "either end)");
    }
  }
  for (auto [key, target] : {std::pair{"title", &p.title}, std::pair{"hypothesis", &p.hypothesis}}) {
    if (auto text = r.Text("study", key)) {
      if (text->find_first_not_of(" \t\r\n") == std::string::npos) {
        r.Add(r.Node("study", key), r.Name("study", key) + " is empty");
      } else {
        *target = *text;
      }
    }
  }
}

void ReadSubjects(Reader& r, Protocol& p) {
  const toml::node* node = r.Required("design", "subjects");
  if (!node) return;
  if (const auto* any = node->as_string()) {
    if (any->get() != "any") r.Add(node, "design.subjects must be \"any\" or a list of subject file codes");
    return;
  }
  const toml::array* list = node->as_array();
  if (!list || list->empty()) {
    r.Add(node, "design.subjects must be \"any\" or a list of subject file codes");
    return;
  }
  std::set<std::string> seen;
  for (const toml::node& item : *list) {
    const auto* code = item.as_string();
    if (!code || !IsFileCode(code->get())) {
      r.Add(&item, "design.subjects: a subject file code is one to three letters or digits, in quotes");
      continue;
    }
    const std::string upper = CodeKey(code->get());
    if (!seen.insert(upper).second) r.Add(&item, "design.subjects names " + upper + " twice");
    p.subjects.push_back(upper);
  }
}

// A publication site's name: letters, digits and hyphens, at most 64, not
// starting with a hyphen (as vspsync names sites).
bool IsSiteName(std::string_view name) {
  return !name.empty() && name.size() <= 64 && name.front() != '-' && std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
  });
}

// Optional: the sites whose published sessions the confirmatory report pools.
void ReadSites(Reader& r, Protocol& p) {
  const toml::node* node = r.Node("design", "sites");
  if (!node) return;
  const toml::array* list = node->as_array();
  if (!list || list->empty()) {
    r.Add(node, "design.sites must be a list of site names");
    return;
  }
  std::set<std::string> seen;
  for (const toml::node& item : *list) {
    const auto* name = item.as_string();
    if (!name || !IsSiteName(name->get())) {
      r.Add(&item, "design.sites: a site name is letters, digits and hyphens, in quotes");
      continue;
    }
    if (!seen.insert(name->get()).second) r.Add(&item, "design.sites names " + name->get() + " twice");
    p.sites.push_back(name->get());
  }
}

void ReadSource(Reader& r, Protocol& p) {
  auto source = r.Text("design", "source");
  if (!source) return;
  if (*source == "classic" || *source == "system" || (source->starts_with("device:") && source->size() > 7)) {
    p.source = *source;
  } else {
    r.Add(r.Node("design", "source"), "design.source '" + *source + "' must be classic, system or device:PATH");
  }
}

void ReadDesign(Reader& r, Protocol& p) {
  if (auto test = r.Text("design", "test")) {
    if (OneOf(kStudyTests, *test)) {
      p.test = *test;
    } else {
      r.Add(r.Node("design", "test"), "design.test '" + *test + "' must be " + Listed(kStudyTests));
    }
  }
  if (auto direction = r.Text("design", "direction")) {
    if (*direction == "hitting") {
      p.direction = Direction::kHitting;
    } else if (*direction == "missing") {
      p.direction = Direction::kMissing;
    } else if (*direction == "two-sided") {
      p.direction = Direction::kTwoSided;
    } else {
      r.Add(r.Node("design", "direction"),
            "design.direction '" + *direction + "' must be hitting, missing or two-sided");
    }
  }
  ReadSubjects(r, p);
  ReadSites(r, p);
  ReadSource(r, p);
  if (auto trials = r.Whole("design", "trials_per_session")) {
    const bool kinesis = p.test == "KN";
    if (*trials < 1 || *trials > 1000) {
      r.Add(r.Node("design", "trials_per_session"), "design.trials_per_session must lie between 1 and 1000");
    } else if (kinesis && *trials % 2 != 0) {
      r.Add(r.Node("design", "trials_per_session"), "design.trials_per_session must be even for psychokinesis");
    } else {
      p.trialsPerSession = static_cast<std::int32_t>(*trials);
    }
  }
  if (p.test == "KN") {
    if (auto flips = r.Whole("design", "flips_per_trial")) {
      if (*flips < 1 || *flips > 99999 || *flips % 2 == 0) {
        r.Add(r.Node("design", "flips_per_trial"), "design.flips_per_trial must be an odd number from 1 to 99999");
      } else {
        p.flipsPerTrial = static_cast<std::int32_t>(*flips);
      }
    }
  } else if (!p.test.empty()) {
    r.NotFor("design", "flips_per_trial", "psychokinesis (test = \"KN\")");
  }
}

void ReadLooks(Reader& r, Protocol& p) {
  const toml::node* node = r.Required("analysis", "looks");
  if (node) {
    const toml::array* list = node->as_array();
    if (!list || list->empty()) {
      r.Add(node, "analysis.looks must be a list of session counts: [10, 20]");
    } else {
      bool sound = true;
      for (const toml::node& item : *list) {
        const auto* n = item.as_integer();
        if (!n || n->get() < 1 || n->get() > 100000) {
          r.Add(&item, "analysis.looks: each look is a count of sessions from 1 to 100000");
          sound = false;
        } else if (!p.looks.empty() && n->get() <= p.looks.back()) {
          r.Add(&item,
                "analysis.looks must rise: " + std::to_string(n->get()) + " follows " + std::to_string(p.looks.back()));
          sound = false;
        } else {
          p.looks.push_back(static_cast<std::int32_t>(n->get()));
        }
      }
      if (!sound) p.looks.clear();
    }
  }
  if (auto most = r.Whole("analysis", "max_sessions")) {
    if (*most < 1 || *most > 100000) {
      r.Add(r.Node("analysis", "max_sessions"), "analysis.max_sessions must lie between 1 and 100000");
    } else if (!p.looks.empty() && *most < p.looks.back()) {
      r.Add(r.Node("analysis", "max_sessions"), "analysis.max_sessions (" + std::to_string(*most) +
                                                    ") is below the last look (" + std::to_string(p.looks.back()) +
                                                    ")");
    } else {
      p.maxSessions = static_cast<std::int32_t>(*most);
    }
  }
}

void ReadFixed(Reader& r, Protocol& p) {
  if (p.looks.size() > 1) r.Add(r.Node("analysis", "looks"), "analysis.looks: the fixed rule has one look");
  if (auto alpha = r.Probability("analysis", "alpha")) p.alpha = *alpha;
  for (const char* key : {"p1", "beta"}) r.NotFor("analysis", key, "the sprt rule");
  for (const char* key : {"priors", "replication", "bf_upper", "bf_lower"})
    r.NotFor("analysis", key, "the sequential-bayes rule");
}

void ReadSprt(Reader& r, Protocol& p) {
  if (auto alpha = r.Probability("analysis", "alpha")) p.alpha = *alpha;
  if (auto beta = r.Probability("analysis", "beta")) p.beta = *beta;
  for (const char* key : {"priors", "replication", "bf_upper", "bf_lower"})
    r.NotFor("analysis", key, "the sequential-bayes rule");
  const double chance = p.test.empty() ? 0 : p.Chance();
  auto p1 = r.Probability("analysis", "p1");
  if (!p1) return;
  p.p1 = *p1;
  if (chance == 0) return;
  const toml::node* at = r.Node("analysis", "p1");
  std::ostringstream c;
  c << chance;
  if (p.direction == Direction::kTwoSided) {
    r.Add(r.Node("design", "direction"), "the sprt rule tests one side: design.direction must be hitting or missing");
  } else if (p.direction == Direction::kHitting && *p1 <= chance) {
    r.Add(at, "analysis.p1 must lie above chance (" + c.str() + ") for a hitting study");
  } else if (p.direction == Direction::kMissing && *p1 >= chance) {
    r.Add(at, "analysis.p1 must lie below chance (" + c.str() + ") for a missing study");
  }
}

// "120/500": hits of trials.
bool ReadCounts(const std::string& text, std::int64_t& hits, std::int64_t& trials) {
  const std::size_t slash = text.find('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 >= text.size()) return false;
  auto digits = [](std::string_view s) { return s.size() <= 12 && std::all_of(s.begin(), s.end(), ::isdigit); };
  const std::string_view a = std::string_view(text).substr(0, slash), b = std::string_view(text).substr(slash + 1);
  if (!digits(a) || !digits(b)) return false;
  hits = std::stoll(std::string(a));
  trials = std::stoll(std::string(b));
  return trials > 0 && hits <= trials;
}

void ReadPriors(Reader& r, Protocol& p) {
  const toml::node* node = r.Required("analysis", "priors");
  if (!node) return;
  const toml::array* list = node->as_array();
  if (!list || list->empty()) {
    r.Add(node, "analysis.priors must be a list of prior names: [\"uniform-hitting\"]");
    return;
  }
  for (const toml::node& item : *list) {
    const auto* name = item.as_string();
    if (!name || !OneOf(kPriorNames, name->get())) {
      r.Add(&item, "analysis.priors: '" + (name ? name->get() : std::string("?")) + "' is not a prior (" +
                       Listed(kPriorNames) + ")");
      continue;
    }
    const std::string& n = name->get();
    if (std::find(p.priors.begin(), p.priors.end(), n) != p.priors.end()) {
      r.Add(&item, "analysis.priors names " + n + " twice");
      continue;
    }
    const bool hitting = n.ends_with("-hitting"), missing = n.ends_with("-missing");
    if ((hitting && p.direction != Direction::kHitting) || (missing && p.direction != Direction::kMissing)) {
      r.Add(&item, "analysis.priors: " + n + " does not fit a " + DirectionName(p.direction) + " study");
    }
    p.priors.push_back(n);
  }
}

void ReadBayes(Reader& r, Protocol& p) {
  for (const char* key : {"alpha", "p1", "beta"}) r.NotFor("analysis", key, "the fixed and sprt rules");
  ReadPriors(r, p);
  const bool replication = std::find(p.priors.begin(), p.priors.end(), "replication") != p.priors.end();
  if (replication) {
    if (auto counts = r.Text("analysis", "replication")) {
      if (!ReadCounts(*counts, p.replicationHits, p.replicationTrials))
        r.Add(r.Node("analysis", "replication"),
              "analysis.replication '" + *counts + "' must be hits/trials of the earlier data: \"120/500\"");
    }
  } else {
    r.NotFor("analysis", "replication", "the replication prior (priors = [\"replication\"])");
  }
  auto upper = r.Number("analysis", "bf_upper");
  auto lower = r.Number("analysis", "bf_lower");
  if (upper && lower && *lower >= *upper) {
    r.Add(r.Node("analysis", "bf_lower"), "analysis.bf_lower must lie below bf_upper");
  } else {
    if (upper && !(*upper > 1)) r.Add(r.Node("analysis", "bf_upper"), "analysis.bf_upper must lie above 1");
    if (lower && !(*lower > 0 && *lower < 1))
      r.Add(r.Node("analysis", "bf_lower"), "analysis.bf_lower must lie between 0 and 1");
  }
  if (upper) p.bfUpper = *upper;
  if (lower) p.bfLower = *lower;
}

void ReadAnalysis(Reader& r, Protocol& p) {
  ReadLooks(r, p);
  auto rule = r.Text("analysis", "rule");
  if (!rule) return;
  if (*rule == "fixed") {
    p.rule = Rule::kFixed;
    ReadFixed(r, p);
  } else if (*rule == "sprt") {
    p.rule = Rule::kSprt;
    ReadSprt(r, p);
  } else if (*rule == "sequential-bayes") {
    p.rule = Rule::kSequentialBayes;
    ReadBayes(r, p);
  } else {
    r.Add(r.Node("analysis", "rule"), "analysis.rule '" + *rule + "' must be fixed, sprt or sequential-bayes");
  }
}

void ReadExclusions(Reader& r, Protocol& p) {
  const toml::node* node = r.Node("exclusions", "ended");
  if (!node) return;
  const toml::array* list = node->as_array();
  if (!list) {
    r.Add(node, "exclusions.ended must be a list of session endings: [\"source-failure\"]");
    return;
  }
  for (const toml::node& item : *list) {
    const auto* name = item.as_string();
    if (!name || !OneOf(kExcludableEndings, name->get())) {
      r.Add(&item, "exclusions.ended: '" + (name ? name->get() : std::string("?")) + "' is not an ending (" +
                       Listed(kExcludableEndings) + ")");
    } else if (std::find(p.excludedEndings.begin(), p.excludedEndings.end(), name->get()) == p.excludedEndings.end()) {
      p.excludedEndings.push_back(name->get());
    }
  }
}

}  // namespace

std::string DirectionName(Direction direction) {
  switch (direction) {
    case Direction::kHitting: return "hitting";
    case Direction::kMissing: return "missing";
    case Direction::kTwoSided: return "two-sided";
  }
  return "two-sided";
}

std::string RuleName(Rule rule) {
  switch (rule) {
    case Rule::kFixed: return "fixed";
    case Rule::kSprt: return "sprt";
    case Rule::kSequentialBayes: return "sequential-bayes";
  }
  return "fixed";
}

bool IsStudyId(std::string_view id) {
  return !id.empty() && id.size() <= 64 && id.front() != '-' && id.back() != '-' &&
         std::all_of(id.begin(), id.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; });
}

std::string CodeKey(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

double Protocol::Chance() const { return test == "KN" ? 0.5 : 0.2; }

std::vector<Fault> ReadProtocol(std::string_view text, Protocol& protocol) {
  protocol = Protocol{};
  // Sealed whole into one journal line, which readers take up to 1 MiB.
  if (text.size() > kMostProtocolBytes) return {{0, "the protocol is larger than 64 KiB"}};
  toml::table root;
  try {
    root = toml::parse(text);
  } catch (const toml::parse_error& e) {
    return {{static_cast<int>(e.source().begin.line), "not TOML: " + std::string(e.description())}};
  }
  Reader r(root);
  r.UnknownKeys();
  ReadStudyTable(r, protocol);
  ReadDesign(r, protocol);
  ReadAnalysis(r, protocol);
  ReadExclusions(r, protocol);
  std::stable_sort(r.faults.begin(), r.faults.end(), [](const Fault& a, const Fault& b) { return a.line < b.line; });
  return r.faults;
}

std::string FaultLine(std::string_view file, const Fault& fault) {
  return std::string(file) + (fault.line > 0 ? ":" + std::to_string(fault.line) : "") + ": " + fault.text;
}

std::string TestTitle(std::string_view code) {
  const std::optional<TestKind> kind = KindOfCode(code);
  return kind ? std::string(InfoOf(*kind).title) : std::string(code);
}

std::string TrialUnit(std::string_view test) { return test == "KN" ? "trials" : "sets"; }

}  // namespace study
