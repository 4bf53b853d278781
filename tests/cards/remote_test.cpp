// SPDX-License-Identifier: GPL-3.0-or-later
// The subject's station of a Telepathy test with the sender at a station of
// its own, run by script against a sender on loopback: nothing the
// subject's screen shows or sounds at a call depends on the target, the
// targets reach the sender, and a sender that stops ends the session.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <vector>

#include "cards/cards.h"
#include "platform/graphics.h"
#include "platform/screen.h"
#include "session/session_fixture.h"

using cards::RunCardSession;
using cards::SenderChoice;
using datafiles::TestKind;
using testenv::Row;

namespace {

using telelink::Message;

// A sender on loopback that pairs once, answers Start with Ready and each
// target with Sending and Sent at once, and notes the targets; after
// `stopAfter` targets it ends the session itself.
struct LoopbackSender {
  telelink::Listener listener;
  std::string code = telelink::NewPairingCode();
  std::future<std::vector<Message>> run;

  explicit LoopbackSender(int stopAfter = 1000) {
    EXPECT_EQ(listener.Listen({"127.0.0.1", 0}), pc::kNoError);
    run = std::async(std::launch::async, [this, stopAfter] {
      std::vector<Message> got;
      int targets = 0;
      std::string peer;
      pc::Result<telelink::Link, int> paired = listener.PairNext(20000, code, peer);
      if (!paired) return got;
      telelink::Link& link = *paired;
      for (pc::Result<Message, int> received = link.Receive(20000); received; received = link.Receive(20000)) {
        const Message& m = *received;
        got.push_back(m);
        Message answer;
        answer.set = m.set;
        answer.card = m.card;
        if (m.kind == Message::Kind::kStart) {
          answer.kind = Message::Kind::kReady;
          link.Send(answer);
        } else if (m.kind == Message::Kind::kTarget && ++targets > stopAfter) {
          answer.kind = Message::Kind::kEnd;
          answer.text = "stopped at the sender's station";
          link.Send(answer);
        } else if (m.kind == Message::Kind::kTarget) {
          answer.kind = Message::Kind::kSending;
          link.Send(answer);
          answer.kind = Message::Kind::kSent;
          link.Send(answer);
        } else {
          break;
        }
      }
      return got;
    });
  }
  SenderChoice Choice() { return {pc::NetAddress{"127.0.0.1", listener.Port()}, 1, ""}; }
};

// The card screen above its text row 24 (which numbers the card), pixel by
// pixel.
std::vector<int> ScreenAboveTheLastRow() {
  std::vector<int> pixels;
  for (int y = 0; y < 23 * 8; ++y)
    for (int x = 0; x < 320; ++x) pixels.push_back(pc::Point(x, y));
  return pixels;
}

class RemoteTelepathy : public fixture::Session {
 protected:
  std::vector<int> Targets() {
    pc::LocalTime noon = fixture::kNoon;
    ref::Seeds s = seeder.Seed(noon);
    std::vector<int> targets(26);
    for (int c = 1; c <= 25; ++c) targets[static_cast<std::size_t>(c)] = ref::Card(s);
    return targets;
  }
};

TEST_F(RemoteTelepathy, TheSubjectsScreenAtEachCallIsTheSameWhateverTheTarget) {
  session.trialCount = 1;
  settings.recordRawData = true;
  LoopbackSender sender;
  h.keys.Key("\r");  // the reminder
  h.keys.Then([] { EXPECT_NE(Row(10).find("Enter the pairing code"), std::string::npos) << Row(10); });
  h.keys.Type(sender.code).Key("\r");
  std::vector<std::vector<int>> atCalls;
  for (int card = 1; card <= 25; ++card) {
    h.keys.Wait(1000).Then([&atCalls] { atCalls.push_back(ScreenAboveTheLastRow()); });
    h.keys.Key("\r").Key(" ");
  }
  h.keys.Type("remote").Key("\r");
  RunCardSession(settings, session, TestKind::kTelepathy, {}, sender.Choice());
  EXPECT_TRUE(h.keys.ScriptDone());
  EXPECT_EQ(h.keys.ToneCount(), 0);
  ASSERT_EQ(atCalls.size(), 25u);
  for (std::size_t k = 1; k < atCalls.size(); ++k) EXPECT_TRUE(atCalls[k] == atCalls[0]) << "card " << k + 1;

  const std::vector<int> targets = Targets();
  const std::vector<Message> got = sender.run.get();
  ASSERT_EQ(got.size(), 27u);
  EXPECT_EQ(got[0].kind, Message::Kind::kStart);
  EXPECT_EQ(got[0].session, 42);
  EXPECT_EQ(got[0].seconds, 1);
  std::string raw;
  for (int card = 1; card <= 25; ++card) {
    const Message& m = got[static_cast<std::size_t>(card)];
    EXPECT_EQ(m.kind, Message::Kind::kTarget);
    EXPECT_EQ(m.card, card);
    EXPECT_EQ(m.symbol, targets[static_cast<std::size_t>(card)]) << card;
  }
  EXPECT_EQ(got[26].kind, Message::Kind::kEnd);
  EXPECT_EQ(got[26].text, "completed");
  // The targets are the classic generator's, as with one station.
  const std::string rawData = DataFile("TR000042.007");
  int matches = 0;
  for (int card = 1; card <= 25; ++card) {
    matches += targets[static_cast<std::size_t>(card)] == 1;
    raw += ref::CardLine(1, card, targets[static_cast<std::size_t>(card)], 1, matches);
  }
  EXPECT_EQ(rawData, raw);
}

TEST_F(RemoteTelepathy, ASenderThatStopsEndsTheSessionKeepingNoSetInProgress) {
  session.trialCount = 2;
  settings.recordRawData = true;
  LoopbackSender sender(3);
  h.keys.Key("\r");
  h.keys.Type(sender.code).Key("\r");
  for (int card = 1; card <= 3; ++card) h.keys.Key("\r").Key(" ");
  // Past the fourth card's selecting second, to the message.
  h.keys.Wait(1000).Then([] {
    EXPECT_EQ(Row(21).substr(2, 62), "The link to the sender's station: the other station ended the ");
    EXPECT_NE(Row(22).find("The set in progress is not recorded"), std::string::npos) << Row(22);
  });
  h.keys.Key(" ");
  RunCardSession(settings, session, TestKind::kTelepathy, {}, sender.Choice());
  EXPECT_TRUE(h.keys.ScriptDone());
  EXPECT_EQ(DataFile("TL000042.007"), "");
  const std::string raw = DataFile("TR000042.007");
  EXPECT_EQ(std::count(raw.begin(), raw.end(), '\n'), 3) << "the three cards played keep their raw lines";
  const std::string journal = DataFile("VTJOURNL.LOG");
  EXPECT_NE(
      journal.find("\"ended\":\"link-lost\",\"detail\":\"the other station ended the session in set 1 at card 4\""),
      std::string::npos)
      << journal;
}

TEST_F(RemoteTelepathy, AWrongCodeRecordsNothing) {
  LoopbackSender sender;
  std::string wrong = sender.code;
  wrong[0] = wrong[0] == 'A' ? 'B' : 'A';
  h.keys.Key("\r");
  h.keys.Type(wrong).Key("\r");
  h.keys.Then([] {
    EXPECT_NE(Row(21).find("Pairing failed: the sender's station refused the pairing code."), std::string::npos)
        << Row(21);
    EXPECT_NE(Row(22).find("Nothing was recorded."), std::string::npos) << Row(22);
  });
  h.keys.Key(" ");
  RunCardSession(settings, session, TestKind::kTelepathy, {}, sender.Choice());
  EXPECT_TRUE(h.keys.ScriptDone());
  EXPECT_FALSE(pc::FileExists(settings.dataPath + "VTRECORD.TBL"));
  EXPECT_FALSE(pc::FileExists(settings.dataPath + "VTJOURNL.LOG"));
  EXPECT_TRUE(sender.run.get().empty());
}

}  // namespace
