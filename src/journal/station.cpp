// SPDX-License-Identifier: GPL-3.0-or-later
// The station's key and its journals file, in the user's configuration directory.
#include "journal/station.h"

#include <charconv>
#include <filesystem>
#include <sstream>

#include "platform/files.h"
#include "platform/host.h"

namespace journal {

namespace {

// Makes, reads and checks the Ed25519 key a station signs with, and keeps the list of journals it
// has written into. LoadStationKey works through the private station directory: it creates the key
// file when there is none, then hands the text on disk to ParseKeyFile. RememberJournal appends
// the lines KnownJournalsOf later reads back, matched by the exact directory text
// AbsoluteDirectory gives. ReadTrustedKeys stands apart: it parses text passed to it and touches
// no file.
constexpr std::string_view kKeyHeader = "vespran station key 1";
constexpr std::size_t kKeyFileLimit = 4096;
constexpr std::size_t kJournalsFileLimit = std::size_t{1} << 24;

// The key is rebuilt from the seed alone; the public half in the text is a check on it, so a
// mismatch between the two is refused. The caller's key is assigned only once everything has
// passed.
bool ParseKeyFile(std::string_view text, crypto::Ed25519Key& key) {
  std::istringstream in{std::string(text)};
  std::string header, seedWord, seedHex, publicWord, publicHex;
  if (!std::getline(in, header) || header != kKeyHeader) return false;
  if (!(in >> seedWord >> seedHex >> publicWord >> publicHex) || seedWord != "seed" || publicWord != "public")
    return false;
  const std::optional<std::string> seed = crypto::FromHex(seedHex);
  if (!seed) return false;
  const std::optional<crypto::Ed25519Key> made = crypto::Ed25519KeyOfSeed(*seed);
  if (!made || crypto::Hex(made->publicKey) != publicHex) return false;
  key = *made;
  return true;
}

}  // namespace

std::string StationDirectory() {
  const std::string config = pc::host::UserConfigDirectory();
  return config.empty() ? std::string() : config + "vespran/";
}

std::string KeyId(std::string_view publicKey) { return crypto::Sha256Hex(publicKey).substr(0, 16); }

pc::ErrorNumber LoadStationKey(StationKey& key, std::string& file) {
  const std::string dir = StationDirectory();
  // Set before the first step that can fail, so that an early error return also names a file.
  file = dir.empty() ? std::string("$HOME") : dir + std::string(kStationKeyFileName);
  pc::host::PrivateDirectory station;
  if (const pc::ErrorNumber err = station.Open(dir, true)) return err;
  std::string text;
  pc::ErrorNumber err = station.ReadFile(kStationKeyFileName, kKeyFileLimit, text);
  if (err == pc::kFileNotFound) {
    const crypto::Ed25519Key made = crypto::NewEd25519Key();
    const std::string keyText =
        std::string(kKeyHeader) + "\nseed " + crypto::Hex(made.seed) + "\npublic " + crypto::Hex(made.publicKey) + "\n";
    if ((err = station.CreateOnce(kStationKeyFileName, keyText, 0600))) return err;
    // Read back rather than taken from the key just made, so the key in use is the one the file
    // holds.
    err = station.ReadFile(kStationKeyFileName, kKeyFileLimit, text);
  }
  if (err != pc::kNoError) return err;
  // A key file that is there but does not parse is an error, and is not replaced by a new key.
  if (!ParseKeyFile(text, key.key)) return pc::kBadFileNameOrNumber;
  key.id = KeyId(key.key.publicKey);
  std::string published;
  if (station.ReadFile(kStationPublicFileName, kKeyFileLimit, published) == pc::kFileNotFound) {
    // Only for others to read: a station key without it still signs.
    static_cast<void>(station.CreateOnce(kStationPublicFileName,
                                         crypto::Hex(key.key.publicKey) + " " + pc::host::MachineName() + "\n", 0644));
  }
  return pc::kNoError;
}

// An empty path stands for the current directory. With or without a final slash, a path gives the
// same text, which comparing journal lines relies on.
std::string AbsoluteDirectory(std::string_view dataPath) {
  const std::string host = dataPath.empty() ? std::string(".") : pc::HostPath(dataPath);
  std::error_code ec;
  std::string text = std::filesystem::weakly_canonical(std::filesystem::absolute(host, ec), ec).string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text + "/";
}

std::vector<KnownJournal> KnownJournalsOf(std::string_view dataPath) {
  std::vector<KnownJournal> known;
  pc::host::PrivateDirectory station;
  std::string text;
  if (StationDirectory().empty() || station.Open(StationDirectory(), false) != pc::kNoError ||
      station.ReadFile(kJournalsFileName, kJournalsFileLimit, text) != pc::kNoError)
    return known;
  const std::string dir = AbsoluteDirectory(dataPath);
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Only the first two blanks separate fields, so a directory may hold blanks: "ab12 7 /my
    // data/" gives the hash ab12, record 7 and "/my data/".
    const std::size_t first = line.find(' ');
    const std::size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
    if (second == std::string::npos) continue;
    KnownJournal j{line.substr(0, first), 0, line.substr(second + 1)};
    const char* digits = line.data() + first + 1;
    if (std::from_chars(digits, line.data() + second, j.firstRecord).ec != std::errc() || j.dataDirectory != dir)
      continue;
    known.push_back(std::move(j));
  }
  return known;
}

// The directory must be in AbsoluteDirectory's form, or KnownJournalsOf will not match the line.
pc::ErrorNumber RememberJournal(const KnownJournal& journal) {
  pc::host::PrivateDirectory station;
  if (const pc::ErrorNumber err = station.Open(StationDirectory(), true)) return err;
  // One write: lines of two stations of one user never interleave.
  return station.Append(
      kJournalsFileName,
      journal.firstLineSha256 + " " + std::to_string(journal.firstRecord) + " " + journal.dataDirectory + "\n", 0600);
}

pc::TextResult<std::vector<std::string>> ReadTrustedKeys(std::string_view text) {
  std::vector<std::string> keys;
  std::istringstream in{std::string(text)};
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    // Counted before blank lines and comments are skipped, so an error gives the line's place in
    // the whole text, from 1.
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    // With no blank after the word the search gives npos, and the huge length left makes substr
    // stop at the line's end.
    const std::string word = line.substr(start, line.find_first_of(" \t", start) - start);
    const std::optional<std::string> bytes = crypto::FromHex(word);
    if (!bytes || bytes->size() != crypto::kEd25519PublicBytes)
      return "line " + std::to_string(number) + " is not a public key (64 hex digits)";
    keys.push_back(*bytes);
  }
  return keys;
}

}  // namespace journal
