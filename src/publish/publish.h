// SPDX-License-Identifier: GPL-3.0-or-later
// Born-open publication of a data directory to a git remote, through
// libgit2: a working copy of its own (never inside the data directory)
// holding one folder per site, sites/<site>/data (the published files) and
// sites/<site>/report (the static report regenerated from them). Each site
// writes only its own folder; published history is never rewritten.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace publish {

// Letters, digits and hyphens, 1 to 64 characters, not starting with a hyphen.
bool IsSiteName(std::string_view name);

// The publication repository of a data directory when none is given:
// $XDG_DATA_HOME/vespran/publication/<16 hex digits of the SHA-256 of the
// data directory's absolute path> ($XDG_DATA_HOME defaults to ~/.local/share).
std::string DefaultRepository(const std::string& dataPath);
// A directory's absolute path, links resolved, without a trailing "/".
std::string AbsolutePath(const std::string& dir);

struct Site {
  std::string repository;  // the working copy's directory
  std::string name;        // the site's name
  std::string dataPath;    // the data directory, ending in "/"
  std::string remote;      // the remote's URL
};

// Sets up a new working copy for the site; what went wrong otherwise.
[[nodiscard]] pc::TextResult<> InitSite(const Site& site);
// A working copy's site, data directory and remote; what went wrong otherwise.
[[nodiscard]] pc::TextResult<Site> OpenSite(const std::string& repository);

struct PushOutcome {
  std::string problem;                 // empty when nothing went wrong
  bool refused = false;                // the data or the remote must not be published as they are
  std::vector<std::string> published;  // the sessions this run committed
  std::size_t stillOpen = 0;           // sessions left for a later push
  bool committed = false;              // a new commit was made
  bool pushed = false;                 // the remote holds the local history
};

// Publishes every closed session not yet published, as one commit, then
// pushes. A remote that others have moved on is merged only where they
// changed other sites' folders.
PushOutcome Push(const Site& site);

}  // namespace publish
