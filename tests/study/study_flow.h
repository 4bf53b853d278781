// SPDX-License-Identifier: GPL-3.0-or-later
// A whole study in real processes: the tester driven headless by script
// under --study (a data directory of its own, a controlled clock, targets
// from a device file whose cards are known), vspstudy and vspreport run as
// the programs they are.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/program.h"
#include "random/random.h"
#include "support/testenv.h"
#include "vsptest3/mainmenu.h"

namespace studytest {

// The device file's bits: the three-bit groups 0, 1, 2, 3, 4, 6, 5, 7 over
// and over, each group's first bit first, packed into bytes from their
// lowest bit. Half of the bits are ones and half of the neighbours differ,
// so the health tests and the start-up test pass.
inline std::vector<int> TargetBits(int cycles) {
  static constexpr int kGroups[] = {0, 1, 2, 3, 4, 6, 5, 7};
  std::vector<int> bits;
  for (int c = 0; c < cycles; ++c)
    for (int g : kGroups)
      for (int k = 2; k >= 0; --k) bits.push_back(g >> k & 1);
  return bits;
}
inline std::string TargetBytes(const std::vector<int>& bits) {
  std::string bytes((bits.size() + 7) / 8, '\0');
  for (std::size_t i = 0; i < bits.size(); ++i) bytes[i / 8] = static_cast<char>(bytes[i / 8] | bits[i] << (i % 8));
  return bytes;
}
// The targets a session draws from the file: the run's start-up test
// takes its first bits, then each card is three bits, 5 to 7 drawn again,
// and each target is followed by its decoy, drawn from the same source.
inline std::vector<int> SessionTargets(const std::vector<int>& bits) {
  std::vector<int> cards;
  bool decoy = false;
  for (std::size_t at = rnd::StartupTest::kBits; at + 3 <= bits.size(); at += 3) {
    const int value = bits[at] << 2 | bits[at + 1] << 1 | bits[at + 2];
    if (value >= 5) continue;
    if (!decoy) cards.push_back(value + 1);
    decoy = !decoy;
  }
  return cards;
}

// Output and exit status of a command.
struct Ran {
  int status = -1;
  std::string output;
};
inline Ran RunCommand(const std::string& command) {
  Ran r;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  char chunk[4096];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) r.output.append(chunk, got);
  const int raw = ::pclose(pipe);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

class StudyFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::InstallColourSetup();
    // Raw data recorded: a set cut short is counted by its cards called.
    testenv::WriteFile("VSPSETUP.TBL",
                       "\r\n\r\n 501 \r\n 7             14            2             14            4             0 \r\n"
                       " 0             1             0             0             0             0 \r\nY\r\n");
    const std::vector<int> bits = studytest::TargetBits(1000);
    testenv::WriteFile(dir_ / "targets.bin", TargetBytes(bits));
    targets_ = SessionTargets(bits);
    device_.kind = rnd::SourceChoice::Kind::kDevice;
    device_.devicePath = dir_ / "targets.bin";
    // Two subjects, 001 and 002, added outside any study.
    for (const char* name : {"ANN", "BEN"}) {
      keys().Type("\r\r").Type(name).Type("\rF\r\r\r\r1").Press(pc::kF3).Key("\x1b");
      RunTester(rnd::SourceChoice{}, "");
    }
  }

  pc::HeadlessBackend& keys() { return h_.keys; }

  // The tester until the script runs out (-1) or it ends (its status).
  int RunTester(const rnd::SourceChoice& source, const std::string& study) {
    try {
      vsptest3::MainMenu(source, {}, false, study);
    } catch (const pc::ProgramEnd& end) {
      return end.status;
    } catch (const pc::InputClosed&) {
      return -1;
    }
    return -2;
  }

  // One session of one set from the main menu: Clairvoyance, the subject
  // at `place` in the list (2 for 001), the form committed as offered, then
  // `cards` calls of which the first `hits` are right (Esc at the next call
  // when fewer than 25), closing notes.
  void ScriptSession(int place, int cards, int hits) {
    keys().Type("\r");
    for (int k = 1; k < place; ++k) keys().Press(pc::kDown);
    keys().Type("\r").Press(pc::kF3).Type("\r");
    for (int card = 1; card <= cards; ++card) {
      const int target = targets_.at(static_cast<std::size_t>(card - 1));
      const int call = card <= hits ? target : target % 5 + 1;
      for (int k = 1; k < call; ++k) keys().Press(pc::kRight);
      keys().Type("\r ");
    }
    if (cards < 25) keys().Key("\x1b");
    keys().Type("n\r");
  }
  void RunSession(int cards, int hits, int place = 2) {
    ScriptSession(place, cards, hits);
    EXPECT_EQ(RunTester(device_, id_), -1);
    EXPECT_TRUE(keys().ScriptDone());
  }

  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
      if (e.is_regular_file()) files[e.path().filename().string()] = testenv::ReadFile(e.path().string());
    return files;
  }

  // Runs the attempt's keys from the main menu; the message area must show
  // `first`, and no file may change from the menu on (the start itself
  // may write the journal's checkpoint).
  void ExpectRefusal(const rnd::SourceChoice& source, const std::function<void()>& attempt, const std::string& first,
                     const std::string& second = "") {
    std::map<std::string, std::string> before;
    std::string row21, row22;
    keys().Then([&] { before = Files(); });
    attempt();
    keys().Then([&] {
      row21 = testenv::Row(21);
      row22 = testenv::Row(22);
    });
    keys().Key(" ");
    EXPECT_EQ(RunTester(source, id_), -1);
    EXPECT_EQ(row21.substr(2, first.size()), first) << row21;
    if (!second.empty()) {
      EXPECT_EQ(row22.substr(2, second.size()), second) << row22;
    }
    EXPECT_TRUE(Files() == before) << "a refused attempt changed a file: " << first;
  }

  Ran Study(const std::string& args) const { return RunCommand(std::string(VESP_BINARY_DIR) + "/vspstudy " + args); }
  Ran Report(const std::string& args) const { return RunCommand(std::string(VESP_BINARY_DIR) + "/vspreport " + args); }

  std::vector<nlohmann::json> Journal() const {
    std::vector<nlohmann::json> entries;
    const std::string text = testenv::ReadFile(dir_ / "VTJOURNL.LOG");
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find('\n', start);
      entries.push_back(nlohmann::json::parse(text.substr(start, end - start)));
      start = end + 1;
    }
    return entries;
  }

  // Writes and seals a protocol of the device source; the seal's output.
  Ran Seal(const std::string& id, const std::string& analysis, const std::string& exclusions = "",
           const std::string& design = "") {
    id_ = id;
    testenv::WriteFile(dir_ / (id + ".toml"),
                       "[study]\nid = \"" + id +
                           "\"\ntitle = \"Flow\"\nhypothesis = \"More hits.\"\n"
                           "[design]\ntest = \"CL\"\ndirection = \"hitting\"\nsubjects = [\"001\"]\n"
                           "source = \"device:" +
                           device_.devicePath + "\"\ntrials_per_session = 1\n" + design + "[analysis]\n" + analysis +
                           "[exclusions]\nended = [" + exclusions + "]\n");
    const Ran check = Study("check " + dir_ / (id + ".toml"));
    EXPECT_EQ(check.status, 0) << check.output;
    return Study("seal " + dir_ / (id + ".toml") + " " + dir_.path());
  }

  // Validates a study report against the schema's studyReport.
  std::string SchemaProblems(const std::string& jsonPath) const {
    const std::string log = dir_ / "schema.log";
    const std::string command =
        "python3 -c 'import json, sys, jsonschema\n"
        "schema = json.load(open(sys.argv[1]))\n"
        "jsonschema.Draft202012Validator.check_schema(schema)\n"
        "study = {\"$schema\": schema[\"$schema\"], \"$defs\": schema[\"$defs\"], \"$ref\": \"#/$defs/studyReport\"}\n"
        "jsonschema.Draft202012Validator(study).validate(json.load(open(sys.argv[2])))' " +
        std::string(VESP_SOURCE_DIR) + "/doc/vspreport.schema.json " + jsonPath + " >" + log + " 2>&1";
    if (std::system(command.c_str()) == 0) return {};
    return testenv::ReadFile(log);
  }

  testenv::TempDir dir_;
  pc::Headless h_ = testenv::StartSession();
  rnd::SourceChoice device_;
  std::vector<int> targets_;  // the cards of every session drawn from the device file
  std::string id_;
};

}  // namespace studytest
