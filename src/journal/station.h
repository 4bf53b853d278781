// SPDX-License-Identifier: GPL-3.0-or-later
// What a station keeps of its own, outside every data directory: its
// signing key and the journals it has written into. Both live in the
// user's configuration directory ($XDG_CONFIG_HOME/vespran/, else
// $HOME/.config/vespran/), made readable by the user only; no file there
// is ever created or read through a symbolic link.
//
//   station.key  "vespran station key 1", then "seed HEX" and "public HEX"
//                (the Ed25519 seed and public key, 64 hex digits each)
//   station.pub  the public key's 64 hex digits and the host name: a file
//                for another station's --trust
//   journals     one line per journal this station has announced its key
//                in: the SHA-256 of the journal's first line, the record
//                of the first session it journalled there, the data
//                directory's absolute path
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/crypto.h"
#include "platform/errors.h"

namespace journal {

inline constexpr std::string_view kStationKeyFileName = "station.key";
inline constexpr std::string_view kStationPublicFileName = "station.pub";
inline constexpr std::string_view kJournalsFileName = "journals";

// The station's directory in the user's settings (vespran/ in
// pc::host::UserConfigDirectory), ending in "/"; empty when the host names
// no settings directory.
std::string StationDirectory();

struct StationKey {
  crypto::Ed25519Key key;
  std::string id;  // KeyId of the public key
};
// The name entries give a public key by: the first 16 hex digits of its SHA-256.
std::string KeyId(std::string_view publicKey);

// The station's key, made (with its directory) on first use. An error
// number and, in `file`, the file it concerns when it cannot be had.
// The key is filled in place: it is a secret, and is made in no other copy.
[[nodiscard]] pc::ErrorNumber LoadStationKey(StationKey& key, std::string& file);

// A journal the station has written into, as its journals file keeps it.
struct KnownJournal {
  std::string firstLineSha256;
  std::int32_t firstRecord = 0;
  std::string dataDirectory;  // absolute, ending in "/"
};
// The data directory as the journals file names it: absolute, links
// resolved, ending in "/".
std::string AbsoluteDirectory(std::string_view dataPath);
// The journals of one data directory, oldest first.
std::vector<KnownJournal> KnownJournalsOf(std::string_view dataPath);
[[nodiscard]] pc::ErrorNumber RememberJournal(const KnownJournal& journal);

}  // namespace journal
