// SPDX-License-Identifier: GPL-3.0-or-later
// vspsync: publishes a data directory's closed sessions to a git remote.
#include <iostream>
#include <string>

#include "cli/cli.h"
#include "publish/publish.h"
#include "report/directory.h"

#ifndef VESP_VERSION
#define VESP_VERSION "unknown"
#endif

namespace {

constexpr const char* kDescription =
    "vspsync: born-open publication of the sessions recorded by the Vespran Tester.\n"
    "Every session the journal has closed is published to a git remote with its\n"
    "files, its journal entries and a regenerated report; nothing is ever rewritten.";

constexpr const char* kFooter =
    "DIR is a program directory (holding VSPSETUP.TBL) or a data directory; the\n"
    "default is the current directory. The publication repository is a working copy\n"
    "of its own, by default $XDG_DATA_HOME/vespran/publication/<id of the data\n"
    "directory> (~/.local/share when XDG_DATA_HOME is not set); the data directory\n"
    "is only read.\n"
    "\n"
    "Remotes: a path, git://, ssh:// (keys from the user's SSH agent) or https://\n"
    "(VSPSYNC_USER and VSPSYNC_TOKEN from the environment when it asks for them).\n"
    "\n"
    "Exit status: 0 done, 1 refused or failed (the message says which; a push that\n"
    "could not reach the remote is tried again by the next push), 2 a usage error.";

int Fail(const std::string& message) {
  std::cerr << "vspsync: " << message << "\n";
  return 1;
}

// The data directory of DIR and the repository given or its default.
int Locate(const std::string& dir, std::string& repository, std::string& dataPath) {
  const pc::TextResult<report::DataDirectory> found = report::FindDataDirectory(dir);
  if (!found) return Fail(found.error());
  dataPath = found->path;
  if (repository.empty()) repository = publish::DefaultRepository(dataPath);
  return 0;
}

int Init(const std::string& remote, const std::string& dir, const std::string& site, std::string repository) {
  std::string dataPath;
  if (int status = Locate(dir, repository, dataPath)) return status;
  const pc::TextResult<> made = publish::InitSite({repository, site, dataPath, remote});
  if (!made) return Fail(made.error());
  std::cout << "Site " << site << " publishes " << publish::AbsolutePath(dataPath) << " through " << repository
            << " to " << remote << "\n";
  return 0;
}

int Push(const std::string& dir, std::string repository, bool quiet) {
  std::string dataPath;
  if (int status = Locate(dir, repository, dataPath)) return status;
  const pc::TextResult<publish::Site> site = publish::OpenSite(repository);
  if (!site) return Fail(site.error());
  const publish::PushOutcome outcome = publish::Push(*site);
  if (!quiet) {
    if (outcome.published.empty()) std::cout << "Nothing new to publish.\n";
    for (const std::string& name : outcome.published) std::cout << "Published session " << name << "\n";
    if (outcome.stillOpen > 0) {
      std::cout << outcome.stillOpen << " session" << (outcome.stillOpen == 1 ? " is" : "s are")
                << " still open and left for a later push.\n";
    }
  }
  if (!outcome.problem.empty()) return Fail(outcome.problem);
  return 0;
}

}  // namespace

// CLI11 throws outside parse() only for options declared wrongly, which
// the tests of the manual page would show at once.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
  CLI::App app(kDescription, "vspsync");
  cli::FollowConventions(app, VESP_VERSION);
  app.footer(kFooter);
  app.require_subcommand(1);
  std::string remote, dir = ".", site, repository;
  bool quiet = false;
  CLI::App* init = app.add_subcommand("init", "set up the publication of a data directory to REMOTE");
  init->add_option("REMOTE", remote, "the git remote: a path, git://, ssh:// or https:// URL")
      ->required()
      ->type_name("");
  init->add_option("DIR", dir, "program or data directory (default .)")->type_name("");
  init->add_option("--site", site, "this site's name: letters, digits, hyphens")->required()->type_name("NAME");
  init->add_option("--repo", repository, "the publication repository's directory")->type_name("PATH");
  CLI::App* push = app.add_subcommand("push", "publish every closed session not yet published, then push");
  push->add_option("DIR", dir, "program or data directory (default .)")->type_name("");
  push->add_option("--repo", repository, "the publication repository's directory")->type_name("PATH");
  push->add_flag("--quiet", quiet, "print nothing but errors");
  if (const std::optional<int> end = cli::Parse(app, argc, argv, std::cout, std::cerr)) return *end;
  if (init->parsed()) return Init(remote, dir, site, repository);
  return Push(dir, repository, quiet);
}
