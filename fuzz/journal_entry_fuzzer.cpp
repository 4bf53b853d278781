// SPDX-License-Identifier: GPL-3.0-or-later
// The one reader of journal entries, on one line: whatever the bytes, it
// gives an entry or the reason it is none; a signed entry's signed text is
// the line without its signature, and what a key announcement names is a
// public key of its id.
#include "crypto/crypto.h"
#include "fuzzsupport.h"
#include "journal/journal.h"
#include "journal/station.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(fuzz::Bytes(data, size));
  for (const bool torn : {false, true}) {
    const journal::Entry e = journal::ReadEntry({text, torn});
    if (e.kind == journal::Entry::Kind::kNone) {
      fuzz::Require(!e.why.empty(), "no entry, and no reason");
      continue;
    }
    fuzz::Require(!torn, "a torn line taken as an entry");
    if (!e.signature.empty()) {
      fuzz::Require(e.signature.size() == crypto::kEd25519SignatureBytes, "a signature of another length");
      fuzz::Require(e.keyId.size() == 16 && e.signedText.back() == '}', "a signed text that is not the line's");
      fuzz::Require(!journal::SignatureHolds(e, std::string(crypto::kEd25519PublicBytes, '\0')),
                    "a signature that holds for the zero key");
    }
    if (e.kind == journal::Entry::Kind::kKey) {
      fuzz::Require(journal::KeyId(e.publicKey) == e.keyId, "a key announced under another id");
    }
  }
  const pc::TextResult<std::vector<std::string>> keys = journal::ReadTrustedKeys(text);
  if (keys) {
    for (const std::string& key : *keys) fuzz::Require(key.size() == crypto::kEd25519PublicBytes, "a short key");
  } else {
    fuzz::Require(keys.error().starts_with("line "), "a refused key file without the line it refuses");
  }
  return 0;
}
