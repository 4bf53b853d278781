// SPDX-License-Identifier: GPL-3.0-or-later
// Tampering with a journalled data directory, as an attacker with the data
// directory but not the station's key would (and, for the checks a key
// cannot hide, as one with it): each of 27 cases with what verification
// must say. Signed lines are made here from the journal's documented form,
// not by the journal's own writer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "crypto/crypto.h"
#include "journal/journal.h"
#include "journal/journal_fixture.h"

namespace {

namespace fs = std::filesystem;
using Kind = journal::Finding::Kind;
using Json = nlohmann::ordered_json;

// A signing key and the id entries name it by: the first 16 hex digits of
// the SHA-256 of its public key.
struct Signer {
  crypto::Ed25519Key key;
  std::string id;
};
// The hash is taken over the raw bytes of the public key, not over its hex form, and 16 of its 64
// hex digits are kept.
Signer SignerOf(const crypto::Ed25519Key& key) { return {key, crypto::Sha256Hex(key.publicKey).substr(0, 16)}; }

// A line signed as the journal signs: "key" set, the signature of
// "vespran journal entry 1\n" and the line without "sig" appended last.
std::string Signed(const Signer& signer, Json line) {
  // A line parsed from the journal still carries its old "sig", which must not become part of the
  // text being signed. An existing "key" keeps its place, since ordered_json replaces a member
  // where it stands. A new one goes last.
  line.erase("sig");
  line["key"] = signer.id;
  std::string text = line.dump();
  const std::string signature = crypto::SignEd25519(signer.key, "vespran journal entry 1\n" + text);
  // The text ends in "}", so inserting at size - 1 puts the signature inside the object:
  // {"key":"ab"} becomes {"key":"ab","sig":"..."}. The leading comma is right because "key" makes
  // the object non-empty. Inserting into the text instead of dumping again keeps the signed bytes
  // as they were.
  text.insert(text.size() - 1, ",\"sig\":\"" + crypto::Hex(signature) + "\"");
  return text;
}

// The last line gets its newline too, so a journal written from this ends in a complete line.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Every line from `from` on made to follow the one before it again,
// re-signed when a signer is given (else its old signature kept).
void Rechain(std::vector<std::string>& lines, std::size_t from, const Signer* signer = nullptr) {
  // The order must be ascending: each "prev" hashes the full text of the line before, signature
  // included, and that line may have been rewritten in the previous round.
  for (std::size_t k = from; k < lines.size(); ++k) {
    Json j = Json::parse(lines[k]);
    j["prev"] = crypto::Sha256Hex(k == 0 ? std::string() : lines[k - 1]);
    // Without a signer the line keeps a signature made over its old "prev". The chain then holds
    // again, but the signature no longer matches wherever "prev" changed.
    lines[k] = signer ? Signed(*signer, j) : j.dump();
  }
}

// The member is replaced in place and the others keep their order, so the line differs from the
// old one in that value alone. "prev" and "sig" are left as they were, which leaves re-chaining
// and re-signing to the caller.
std::string Edited(const std::string& line, const std::string& member, const Json& value) {
  Json j = Json::parse(line);
  j[member] = value;
  return j.dump();
}

// SetUp makes a genuine journal once per test and keeps it twice: as text in `lines`, from which
// damaged variants are built, and as copies on disk, from which Restore puts everything back.
// Tests change copies of `lines`, not `lines` itself, so its indexes stay valid throughout.
class Tampering : public jfix::Journalled {
 protected:
  // Three completed psychokinesis sessions with raw data: the station's
  // key, then an opening and a closing each.
  void SetUp() override {
    jfix::Journalled::SetUp();
    // Must be set before the sessions run: one case later alters the raw-data file KR000044.007,
    // which has to exist and be covered by its closing entry.
    settings.recordRawData = true;
    for (int k = 0; k < 3; ++k) RunKinesis(2, 2);
    lines = JournalLines();
    // One key line and three sessions of two lines make 7. The tests index up to lines[6], and a
    // fatal failure here keeps the test body from running.
    ASSERT_EQ(lines.size(), 7u);
    ASSERT_EQ(Json::parse(lines[0])["entry"], "key");
    // The station's directory is copied along with the data because it holds the signing key. The
    // two belong together and are restored together.
    fs::copy(data, dir / "pristine", fs::copy_options::recursive);
    fs::copy(dir.station(), dir / "pristine-station", fs::copy_options::recursive);
  }

  // Both directories are removed before copying because fs::copy, given only the recursive option,
  // fails on files that already exist. The removals take an error code so that a path already gone
  // does not throw, while a failing copy does throw and ends the test.
  void Restore() {
    std::error_code ec;
    fs::remove_all(data, ec);
    fs::remove(data, ec);
    fs::copy(dir / "pristine", data, fs::copy_options::recursive);
    fs::remove_all(dir.station(), ec);
    fs::copy(dir / "pristine-station", dir.station(), fs::copy_options::recursive);
  }

  void WriteJournal(const std::vector<std::string>& journal) { testenv::WriteFile(JournalPath(), Joined(journal)); }

  // The station's own key, read from its key file.
  Signer StationSigner() const {
    // The key file is read as a header line, which is skipped, then a word and the seed in hex,
    // parted by white space.
    std::istringstream in(testenv::ReadFile(dir.station() + "/vespran/station.key"));
    std::string header, word, seed;
    std::getline(in, header);
    in >> word >> seed;
    return SignerOf(*crypto::Ed25519KeyOfSeed(*crypto::FromHex(seed)));
  }
  // Raw bytes, the form VerifyOptions::trusted is given here. Findings and station listings show
  // the key in hex, so expected texts pass it through crypto::Hex.
  std::string StationPublicKey() const { return StationSigner().key.publicKey; }

  std::vector<std::string> lines;  // key, open 42, close 42, open 43, close 43, open 44, close 44
};

// A key another party made, announced as a station's would be.
std::string Announcement(const Signer& signer, const std::string& previous) {
  // `previous` is the full text of the line this one is to follow, or empty for a first line. The
  // announcement is signed with the very key it announces, so it vouches for itself only.
  Json key = {{"prev", crypto::Sha256Hex(previous)},
              {"entry", "key"},
              {"publicKey", crypto::Hex(signer.key.publicKey)},
              {"host", "elsewhere"},
              {"version", "3.0.0"},
              {"time", "2026-12-24T04:05:06+00:00"}};
  return Signed(signer, key);
}

// Each case starts from the restored directories, damages them or sets options, and must then give
// exit status 1 and a finding of the stated kind and text. Other findings may come with it:
// changing one line also upsets the "prev" of the next, for example.
TEST_F(Tampering, EveryCaseIsFoundAndFails) {
  const Signer stranger = SignerOf(crypto::NewEd25519Key());
  const std::string trial43 = DataFile("KN000043.007");
  struct Case {
    const char* what;
    // Called after Restore and before verification. It may change files, the options or both, and
    // it captures the test's locals by reference.
    std::function<void(journal::VerifyOptions&)> damage;
    Kind found;
    std::string says;  // a part of that finding's line
  } cases[] = {
      {"an old figure changed",
       [&](auto&) {
         std::vector<std::string> j = lines;
         j[2] = Edited(j[2], "done", 1);
         WriteJournal(j);
       },
       Kind::kBadSignature, "line 3 does not match its signature"},
      {"an old figure changed, the chain rebuilt",
       [&](auto&) {
         std::vector<std::string> j = lines;
         j[2] = Edited(j[2], "hits", 2);
         Rechain(j, 3);
         WriteJournal(j);
       },
       Kind::kBadSignature, "line 4 does not match its signature"},
      {"a whole session's entries removed, the chain rebuilt",
       [&](auto&) {
         std::vector<std::string> j = lines;
         // Indexes 3 and 4 are the opening and closing of session 43, the second record. The
         // entries of records 1 and 3 remain around the gap, which is what the finding relies on.
         j.erase(j.begin() + 3, j.begin() + 5);
         Rechain(j, 3);
         WriteJournal(j);
       },
       Kind::kRecordGap, "record 2 has no journal entry, though sessions around it have"},
      {"the newest entry edited",
       [&](auto&) {
         // No later line hashes the newest one, so the chain cannot show this edit and the
         // signature has to.
         std::vector<std::string> j = lines;
         j[6] = Edited(j[6], "ended", "stopped");
         WriteJournal(j);
       },
       Kind::kBadSignature, "line 7 does not match its signature"},
      {"the newest closing line deleted",
       [&](auto&) {
         // The six lines left are an unbroken chain with valid signatures. The loss shows only
         // against the third record, which already holds closing notes.
         WriteJournal({lines.begin(), lines.end() - 1});
       },
       Kind::kClosingGone, "record 3 holds the session's closing notes, but its closing entry is gone"},
      {"the newest line deleted, with its anchor",
       [&](journal::VerifyOptions& o) {
         // The anchor is the hash of the very line removed next, standing for one noted down
         // earlier.
         o.anchor = crypto::Sha256Hex(lines[6]);
         WriteJournal({lines.begin(), lines.end() - 1});
       },
       Kind::kAnchorGone, "holds no entry " + crypto::Sha256Hex(lines[6])},
      {"a line deleted",
       [&](auto&) {
         std::vector<std::string> j = lines;
         j.erase(j.begin() + 2);
         WriteJournal(j);
       },
       Kind::kBrokenChain, "line 3 does not follow the line before it"},
      {"two lines swapped",
       [&](auto&) {
         std::vector<std::string> j = lines;
         std::swap(j[3], j[4]);
         WriteJournal(j);
       },
       Kind::kBrokenChain, "line 4 does not follow the line before it"},
      {"an entry copied in again",
       [&](auto&) {
         std::vector<std::string> j = lines;
         j.insert(j.begin() + 5, j[3]);
         WriteJournal(j);
       },
       Kind::kBrokenChain, "line 6 does not follow the line before it"},
      {"an unsigned entry appended to the chain",
       [&](auto&) {
         std::vector<std::string> j = lines;
         // "prev" is right, so the chain holds and only the absence of a signature can give the
         // line away.
         Json note = {{"prev", crypto::Sha256Hex(j.back())}, {"entry", "note"}, {"text", "all fine"}};
         j.push_back(note.dump());
         WriteJournal(j);
       },
       Kind::kUnsigned, "line 8 is unsigned, after signed entries"},
      {"an entry's signature stripped, the chain rebuilt",
       [&](auto&) {
         std::vector<std::string> j = lines;
         Json closing = Json::parse(j[4]);
         closing.erase("key");
         closing.erase("sig");
         j[4] = closing.dump();
         Rechain(j, 5);
         WriteJournal(j);
       },
       Kind::kUnsigned, "line 5 is unsigned, after signed entries"},
      {"an entry signed by a stranger's key, with the station's key trusted",
       [&](journal::VerifyOptions& o) {
         o.trusted = {StationPublicKey()};
         std::vector<std::string> j = lines;
         j.push_back(Announcement(stranger, j.back()));
         j.push_back(Signed(stranger, {{"prev", crypto::Sha256Hex(j.back())}, {"entry", "note"}, {"text", "hi"}}));
         WriteJournal(j);
       },
       Kind::kUntrusted, "line 9 is signed by station key " + crypto::Hex(stranger.key.publicKey)},
      {"the whole journal forged with a stranger's key",
       [&](auto&) {
         std::vector<std::string> j = lines;
         j[0] = Announcement(stranger, "");
         Rechain(j, 1, &stranger);
         WriteJournal(j);
       },
       Kind::kJournalGone, "was replaced: its first line is not the one it began with"},
      {"an entry signed by a key never announced",
       [&](auto&) {
         std::vector<std::string> j = lines;
         // The parsed entry keeps its right "prev" and the new signature is sound, but no line of
         // the journal gives the public key that would be needed to check it.
         j[6] = Signed(stranger, Json::parse(j[6]));
         WriteJournal(j);
       },
       Kind::kBadSignature, "line 7 is signed by key " + stranger.id + ", which no entry announced"},
      {"the journal cut in the middle of its last line",
       [&](auto&) {
         const std::string whole = Joined(lines);
         testenv::WriteFile(JournalPath(), whole.substr(0, whole.size() - 50));
       },
       Kind::kTornEntry, "line 7 is torn"},
      {"a line of text inserted",
       [&](auto&) {
         std::vector<std::string> j = lines;
         j.insert(j.begin() + 3, "session 43 was fine");
         WriteJournal(j);
       },
       Kind::kDamagedEntry, "line 4 is not a journal entry"},
      {"a trial data file changed after its close",
       [&](auto&) { testenv::WriteFile(settings.dataPath + "KN000043.007", trial43 + trial43); }, Kind::kFileChanged,
       "KN000043.007 was changed after its session closed"},
      {"a trial data file deleted after its close", [&](auto&) { fs::remove(settings.dataPath + "KN000043.007"); },
       Kind::kFileChanged, "KN000043.007 is gone"},
      {"a raw-data file changed after its close",
       [&](auto&) { testenv::WriteFile(settings.dataPath + "KR000044.007", "1 1 1 1 1\r\n"); }, Kind::kFileChanged,
       "KR000044.007 was changed after its session closed"},
      {"a closing's count and its trial data file changed together, signed with the station's key",
       [&](auto&) {
         // Keeps the first line of the file with its line end: find gives the place of "\r", and 2
         // more takes in "\r\n".
         const std::string shorter = trial43.substr(0, trial43.find("\r\n") + 2);
         testenv::WriteFile(settings.dataPath + "KN000043.007", shorter);
         const Signer station = StationSigner();
         std::vector<std::string> j = lines;
         j[4] = Edited(j[4], "trialSha256", crypto::Sha256Hex(shorter));
         // Starts at the edited line itself, not after it, because that line needs a new signature
         // too. File hash, chain and signatures then all agree, and only the count of 2 done
         // contradicts the shortened file.
         Rechain(j, 4, &station);
         WriteJournal(j);
       },
       Kind::kCountsDiffer, "the closing entry counts 2 done"},
      {"a record removed from VTRECORD.TBL",
       [&](auto&) {
         // Records take 202 bytes, so the first 404 keep two records and drop the third, whose
         // entries are still in the journal.
         testenv::WriteFile(settings.dataPath + "VTRECORD.TBL", DataFile("VTRECORD.TBL").substr(0, 2 * 202));
       },
       Kind::kRecordGone, "record 3 of VTRECORD.TBL is gone"},
      {"the journal deleted", [&](auto&) { fs::remove(JournalPath()); }, Kind::kJournalGone,
       "is missing or empty (this station wrote into it from record 1)"},
      {"the journal replaced by a FIFO",
       [&](auto&) {
         fs::remove(JournalPath());
         // Opening a FIFO for reading normally blocks until something opens it for writing, so a
         // verification that did not look at the file type first could hang here. A failing ASSERT
         // leaves only this lambda, not the test.
         ASSERT_EQ(::mkfifo(JournalPath().c_str(), 0600), 0);
       },
       Kind::kJournalGone, "is not a plain file"},
      {"the journal replaced by a directory",
       [&](auto&) {
         fs::remove(JournalPath());
         fs::create_directory(JournalPath());
       },
       Kind::kJournalGone, "is not a plain file"},
      {"the journal replaced by a link to a copy",
       [&](auto&) {
         // The copy's content is the genuine journal, so the refusal rests on the link alone.
         fs::rename(JournalPath(), dir / "copy.log");
         fs::create_symlink(dir / "copy.log", JournalPath());
       },
       Kind::kJournalGone, "is a symbolic link, not the journal"},
      {"a huge journal", [&](auto&) { fs::resize_file(JournalPath(), std::uintmax_t{3} << 30); }, Kind::kJournalGone,
       "is larger than 1 GiB and is not read"},
      {"a deeply nested line inserted",
       [&](auto&) {
         std::vector<std::string> j = lines;
         j.insert(j.begin() + 1, std::string(200000, '[') + std::string(200000, ']'));
         WriteJournal(j);
       },
       Kind::kDamagedEntry, "line 2 is not a journal entry"},
  };
  // Keeps the table in step with the number of cases stated at the head of the file.
  ASSERT_EQ(std::size(cases), 27u);
  for (const Case& c : cases) {
    Restore();
    // The undamaged directory has to verify without findings before every case. Otherwise
    // leftovers of the case before could supply the finding expected of this one.
    const journal::Verification clean = journal::VerifyDataDirectory(settings.dataPath);
    ASSERT_TRUE(clean.findings.empty()) << journal::FindingLine(clean.findings.front());
    // New for each case, so that an anchor or a trusted key set by one does not reach the next.
    journal::VerifyOptions options;
    c.damage(options);
    const journal::Verification v = journal::VerifyDataDirectory(settings.dataPath, options);
    EXPECT_EQ(v.ExitStatus(), 1) << c.what;
    bool found = false;
    std::string listing;
    for (const journal::Finding& f : v.findings) {
      // Kind, damage and text must all hold for one and the same finding, not be spread over
      // several.
      found |= f.kind == c.found && f.IsDamage() && journal::FindingLine(f).find(c.says) != std::string::npos;
      listing += journal::FindingLine(f) + "\n";
    }
    EXPECT_TRUE(found) << c.what << ": wanted \"" << c.says << "\" in\n" << listing;
  }
}

// A stranger's entries are only told from a second station's where the
// stations are named: without --trust both keys are listed, with the
// station's key trusted the stranger's entries are refused.
TEST_F(Tampering, AForeignKeyIsListedAndRefusedWhereKeysAreTrusted) {
  const Signer stranger = SignerOf(crypto::NewEd25519Key());
  std::vector<std::string> j = lines;
  j.push_back(Announcement(stranger, j.back()));
  j.push_back(Signed(stranger, {{"prev", crypto::Sha256Hex(j.back())}, {"entry", "note"}, {"text", "hi"}}));
  WriteJournal(j);
  const journal::Verification open = journal::VerifyDataDirectory(settings.dataPath);
  // With no trusted keys given, a second key that announces itself properly is no damage.
  EXPECT_EQ(open.ExitStatus(), 0);
  ASSERT_EQ(open.stations.size(), 2u);
  const std::string mine = crypto::Hex(StationPublicKey()), theirs = crypto::Hex(stranger.key.publicKey);
  // Joined so that the checks do not depend on the order in which the stations are listed.
  std::string listed = open.stations[0] + "\n" + open.stations[1];
  EXPECT_NE(listed.find(mine + " ("), std::string::npos) << listed;
  // The announcement counts as signed by its own key, so it and the note make 2 entries.
  EXPECT_NE(listed.find(theirs + " (elsewhere), announced in line 8, signed 2 entries"), std::string::npos) << listed;

  journal::VerifyOptions trusted;
  trusted.trusted = {StationPublicKey()};
  const journal::Verification closed = journal::VerifyDataDirectory(settings.dataPath, trusted);
  EXPECT_EQ(closed.ExitStatus(), 1);
  std::vector<std::string> untrusted;
  for (const journal::Finding& f : closed.findings)
    if (f.kind == Kind::kUntrusted) untrusted.push_back(f.text.substr(0, 7));
  EXPECT_EQ(untrusted, (std::vector<std::string>{"line 8 ", "line 9 "}));
  // The same journal passes once both keys are trusted, so nothing but the untrusted key stood
  // against it.
  trusted.trusted.push_back(stranger.key.publicKey);
  EXPECT_EQ(journal::VerifyDataDirectory(settings.dataPath, trusted).ExitStatus(), 0);
}

// Every entry is signed by the station, each signature checked here with
// the public key its announcement gives, over the documented text.
TEST_F(Tampering, EveryEntryIsSignedByTheAnnouncedKey) {
  const Json key = Json::parse(lines[0]);
  const std::string publicKey = *crypto::FromHex(key["publicKey"].get<std::string>());
  EXPECT_EQ(publicKey, StationPublicKey());
  EXPECT_EQ(key["key"], crypto::Sha256Hex(publicKey).substr(0, 16));
  // The key line is checked like the rest, against the public key that it announces itself.
  for (const std::string& line : lines) {
    const std::size_t at = line.rfind(",\"sig\":\"");
    ASSERT_NE(at, std::string::npos) << line;
    // 8 characters for ,"sig":" and 128 hex digits for a 64-byte signature, then the closing quote
    // and brace. This also makes sure that the cuts below lie within the line.
    ASSERT_EQ(line.size(), at + 8 + 128 + 2) << "the signature is the last member";
    // Undoes the insertion made in signing: everything before the signature member, with the
    // closing brace put back, is the text that was signed.
    const std::string text = line.substr(0, at) + "}";
    const std::string signature = *crypto::FromHex(line.substr(at + 8, 128));
    EXPECT_TRUE(crypto::VerifyEd25519(publicKey, "vespran journal entry 1\n" + text, signature)) << line;
    EXPECT_EQ(Json::parse(line)["key"], key["key"]);
  }
}

// The anchor: the last line's hash and signature, checked later.
TEST_F(Tampering, TheHeadAnchorNamesTheLastEntryAndAnEditAfterItIsFound) {
  const pc::TextResult<journal::Anchor> head = journal::HeadAnchor(settings.dataPath);
  ASSERT_TRUE(head) << head.error();
  const journal::Anchor& anchor = *head;
  EXPECT_EQ(anchor.sha256, Sha256Of(lines[6]));
  EXPECT_EQ(anchor.signature, Json::parse(lines[6])["sig"]);
  journal::VerifyOptions options;
  options.anchor = anchor.sha256;
  EXPECT_EQ(journal::VerifyDataDirectory(settings.dataPath, options).ExitStatus(), 0);
  // `lines` is not read again and still holds the seven entries of SetUp. The anchor now names an
  // entry with others after it, so it has to be found anywhere in the journal, not just at the
  // end.
  RunKinesis(2, 2);  // the journal grows: the anchored entry stays
  EXPECT_EQ(journal::VerifyDataDirectory(settings.dataPath, options).ExitStatus(), 0);

  testenv::WriteFile(JournalPath(), "");
  EXPECT_EQ(journal::HeadAnchor(settings.dataPath).error(), "VTJOURNL.LOG is missing or empty");
  // The seven signed lines go back with one more that has neither "key" nor "sig". An anchor needs
  // a signature, and an earlier signed line is not taken in place of the last.
  testenv::WriteFile(JournalPath(), Joined(lines) + "{\"prev\":\"\",\"entry\":\"note\"}\n");
  EXPECT_EQ(journal::HeadAnchor(settings.dataPath).error(), "the last line of VTJOURNL.LOG is not a signed entry");
}

}  // namespace
