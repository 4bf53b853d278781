// SPDX-License-Identifier: GPL-3.0-or-later
#include "publish/publish.h"

#include <git2.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>

#include "crypto/crypto.h"
#include "journal/journal.h"
#include "platform/files.h"
#include "publish/plan.h"
#include "report/options.h"
#include "report/run.h"

namespace publish {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBranch = "refs/heads/main";
// The local note of where the remote's branch stood, as of the last fetch or push. Reconcile and
// Push compare against it, so they work without a connection too.
constexpr const char* kRemoteBranch = "refs/remotes/origin/main";
constexpr const char* kRemoteName = "origin";
// A push that another site beat to the remote is tried again after merging.
constexpr int kPushRounds = 4;

// libgit2 is set up once for the process and shut down as it ends (which
// frees what its threads kept).
void UseLibgit2() {
  struct Library {
    Library() { git_libgit2_init(); }
    ~Library() { git_libgit2_shutdown(); }
  };
  // Built on the first call and left alone by later ones. Each public function that touches a
  // repository calls this before any other libgit2 function.
  static const Library library;
}

// Carries the freeing function in its type, so an owner is no larger than a plain pointer.
// unique_ptr never calls it for null, so an owner may be made from a lookup that found nothing.
template <typename T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
template <typename T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, Freer<T, Free>>;
using Repository = Owned<git_repository, git_repository_free>;
using Remote = Owned<git_remote, git_remote_free>;
using Commit = Owned<git_commit, git_commit_free>;
using Tree = Owned<git_tree, git_tree_free>;
using TreeEntry = Owned<git_tree_entry, git_tree_entry_free>;
using Index = Owned<git_index, git_index_free>;
using Reference = Owned<git_reference, git_reference_free>;
using Signature = Owned<git_signature, git_signature_free>;
using Config = Owned<git_config, git_config_free>;
using Blob = Owned<git_blob, git_blob_free>;

// libgit2 keeps only the latest error of a thread, so this must be called directly after the
// failed call, before another one can replace the message.
std::string LastError(const std::string& what) {
  const git_error* e = git_error_last();
  return what + ": " + (e != nullptr && e->message != nullptr ? e->message : "unknown error");
}

// Everything a site publishes lies under its own folder. Merging rests on this: each site's folder
// has a single writer.
std::string SiteFolder(const Site& site) { return "sites/" + site.name; }
std::string DataFolder(const Site& site) { return SiteFolder(site) + "/data"; }

// The commit a reference names; none when the reference does not exist.
std::optional<git_oid> ReferenceTarget(git_repository* repo, const char* name) {
  git_oid oid;
  if (git_reference_name_to_id(&oid, repo, name) != 0) return std::nullopt;
  return oid;
}

// Null when the commit cannot be read. The tree has its own owner and stays valid after the commit
// is freed.
Tree TreeOf(git_repository* repo, const git_oid& commitId) {
  git_commit* commit = nullptr;
  if (git_commit_lookup(&commit, repo, &commitId) != 0) return Tree();
  Commit owned(commit);
  git_tree* tree = nullptr;
  git_commit_tree(&tree, commit);
  return Tree(tree);
}

// The id of the tree at `path` in a commit; zero when it has none.
git_oid SubtreeId(git_repository* repo, const git_oid& commitId, const std::string& path) {
  // Starts as zero, so two commits that both lack the path compare as equal in Reconcile.
  git_oid id{};
  Tree tree = TreeOf(repo, commitId);
  git_tree_entry* entry = nullptr;
  if (tree && git_tree_entry_bypath(&entry, tree.get(), path.c_str()) == 0) {
    // The id is copied because the entry that holds it is freed next.
    id = *git_tree_entry_id(entry);
    git_tree_entry_free(entry);
  }
  return id;
}

// What libgit2's callbacks report back: SSH keys come from the user's
// agent and HTTPS credentials from VSPSYNC_USER and VSPSYNC_TOKEN in the
// environment, offered once; a refused reference's reason.
struct Callbacks {
  // libgit2 asks again after credentials were turned down. This flag makes the second request fail
  // instead of offering the same ones forever.
  bool offered = false;
  std::string refusal;
};

int Credentials(git_credential** out, const char* /*url*/, const char* user, unsigned int allowed, void* payload) {
  auto* state = static_cast<Callbacks*>(payload);
  if (state->offered) return GIT_EUSER;
  state->offered = true;
  // The agent comes first whenever the remote accepts SSH keys, with the user named in the
  // remote's address or else "git".
  if ((allowed & GIT_CREDENTIAL_SSH_KEY) != 0) return git_credential_ssh_key_from_agent(out, user ? user : "git");
  const char* name = std::getenv("VSPSYNC_USER");
  const char* token = std::getenv("VSPSYNC_TOKEN");
  if ((allowed & GIT_CREDENTIAL_USERPASS_PLAINTEXT) != 0 && name != nullptr && token != nullptr) {
    return git_credential_userpass_plaintext_new(out, name, token);
  }
  // Tells libgit2 to go on as if no callback had been set.
  return GIT_PASSTHROUGH;
}

// A null status means the reference was accepted. The return is 0 either way, so a refusal does
// not make the push itself fail; PushBranch has to look at the stored reason.
int RefusedReference(const char* /*name*/, const char* status, void* payload) {
  if (status != nullptr) static_cast<Callbacks*>(payload)->refusal = status;
  return 0;
}

// The publication's remote; none (with libgit2's reason) when it is gone.
Remote LookupRemote(git_repository* repo) {
  git_remote* remote = nullptr;
  git_remote_lookup(&remote, repo, kRemoteName);
  return Remote(remote);
}

// Fetches the remote's branch; gives what went wrong, or an empty text.
std::string Fetch(git_repository* repo) {
  const Remote remote = LookupRemote(repo);
  if (!remote) return LastError("no remote");
  // New for each connection, so credentials are offered once per fetch and once per push. It must
  // live until the libgit2 call returns, as the options only point to it.
  Callbacks callbacks;
  git_fetch_options options;
  git_fetch_options_init(&options, GIT_FETCH_OPTIONS_VERSION);
  options.callbacks.credentials = Credentials;
  options.callbacks.payload = &callbacks;
  // A null list of refspecs means those configured for the remote.
  if (git_remote_fetch(remote.get(), nullptr, &options, "vspsync: fetch") != 0) return LastError("fetch");
  return {};
}

// Pushes the branch; `rejected` tells a remote that moved on meanwhile.
std::string PushBranch(git_repository* repo, bool& rejected) {
  rejected = false;
  const Remote remote = LookupRemote(repo);
  if (!remote) return LastError("no remote");
  Callbacks callbacks;
  git_push_options options;
  git_push_options_init(&options, GIT_PUSH_OPTIONS_VERSION);
  options.callbacks.credentials = Credentials;
  options.callbacks.push_update_reference = RefusedReference;
  options.callbacks.payload = &callbacks;
  // Without a leading "+" the push is not forced: the remote's branch only moves forward, and
  // another site's commits cannot be overwritten. The array is writable because git_strarray takes
  // non-const strings.
  char refspec[] = "refs/heads/main:refs/heads/main";
  char* refspecList[] = {refspec};
  const git_strarray refspecs = {refspecList, 1};
  const int err = git_remote_push(remote.get(), &refspecs, &options);
  // A refusal shows in two ways: libgit2 sees for itself that the push is no fast-forward, or the
  // server turns the reference down while the call returns 0. Both count as rejected, which lets
  // Push try another round.
  if (err == GIT_ENONFASTFORWARD || (err == 0 && !callbacks.refusal.empty())) {
    rejected = true;
    return "the remote moved on meanwhile" +
           (callbacks.refusal.empty() ? std::string() : " (" + callbacks.refusal + ")");
  }
  if (err != 0) return LastError("push");
  return {};
}

Signature Signer(git_repository* repo, const Site& site) {
  git_signature* signature = nullptr;
  // Fails when the user has no name and address configured for git; the commits are then signed in
  // the site's name.
  if (git_signature_default(&signature, repo) != 0) {
    git_signature_now(&signature, ("vspsync " + site.name).c_str(), (site.name + "@vespran.invalid").c_str());
  }
  return Signature(signature);
}

std::string SetBranch(git_repository* repo, const git_oid& id, const char* why) {
  git_reference* ref = nullptr;
  // The 1 lets an existing branch be moved. Only the reference changes; the index and the working
  // copy stay as they were.
  if (git_reference_create(&ref, repo, kBranch, &id, 1, why) != 0) return LastError("branch");
  git_reference_free(ref);
  return {};
}

// A merge of the local history with a remote that others moved on: the
// remote's tree with this site's folder as the local history has it.
std::string MergeOtherSites(git_repository* repo, const Site& site, const git_oid& local, const git_oid& remote,
                            git_oid& merged) {
  Tree remoteTree = TreeOf(repo, remote), localTree = TreeOf(repo, local);
  git_index* index = nullptr;
  // An index in memory only, so the merge leaves the repository's own index and the working copy
  // alone.
  if (git_index_new(&index) != 0) return LastError("index");
  Index owned(index);
  git_index_read_tree(index, remoteTree.get());
  // Removed first, so that a file the local history no longer has does not survive from the
  // remote's copy.
  git_index_remove_directory(index, SiteFolder(site).c_str(), 0);
  git_tree_entry* folder = nullptr;
  if (git_tree_entry_bypath(&folder, localTree.get(), SiteFolder(site).c_str()) == 0) {
    TreeEntry ownedFolder(folder);
    git_tree* siteTree = nullptr;
    git_tree_lookup(&siteTree, repo, git_tree_entry_id(folder));
    Tree ownedSite(siteTree);
    struct Walk {
      git_index* index;
      std::string prefix;
    } walk{index, SiteFolder(site) + "/"};
    // Parents are visited before children, and `root` is the folder path within the site's tree,
    // ending in a slash. For site "a" the file data/x is built from "sites/a/", "data/" and "x".
    git_tree_walk(
        siteTree, GIT_TREEWALK_PRE,
        [](const char* root, const git_tree_entry* entry, void* payload) {
          // Folders need no entry of their own in an index; 0 lets the walk go on into them.
          if (git_tree_entry_type(entry) != GIT_OBJECT_BLOB) return 0;
          auto* w = static_cast<Walk*>(payload);
          const std::string path = w->prefix + root + git_tree_entry_name(entry);
          git_index_entry e{};
          e.mode = git_tree_entry_filemode(entry);
          e.id = *git_tree_entry_id(entry);
          e.path = path.c_str();
          return git_index_add(w->index, &e);
        },
        &walk);
  }
  git_oid tree;
  // An index made in memory belongs to no repository, so the one to write the tree to has to be
  // named.
  if (git_index_write_tree_to(&tree, index, repo) != 0) return LastError("merge");
  git_tree* treeObject = nullptr;
  git_tree_lookup(&treeObject, repo, &tree);
  Tree ownedTree(treeObject);
  git_commit *localCommit = nullptr, *remoteCommit = nullptr;
  git_commit_lookup(&localCommit, repo, &local);
  git_commit_lookup(&remoteCommit, repo, &remote);
  Commit a(localCommit), b(remoteCommit);
  // With both histories as parents the commit descends from the remote's branch, so it can be
  // pushed as a fast-forward.
  const git_commit* parents[] = {localCommit, remoteCommit};
  Signature signer = Signer(repo, site);
  const std::string message = "Merge the other sites' publications into site " + site.name + "\n";
  // The null reference name leaves every branch where it is; CheckOut moves the branch once the
  // merge has become the base.
  if (git_commit_create(&merged, repo, nullptr, signer.get(), signer.get(), nullptr, message.c_str(), treeObject, 2,
                        parents) != 0) {
    return LastError("merge");
  }
  return {};
}

// The commit to build on: the local history brought up to the remote's.
// Refused when someone else changed this site's folder on the remote.
std::string Reconcile(git_repository* repo, const Site& site, std::optional<git_oid>& base, bool& refused) {
  refused = false;
  const auto local = ReferenceTarget(repo, kBranch);
  const auto remote = ReferenceTarget(repo, kRemoteBranch);
  base = local;
  // Without a remote branch the local one is the base, and on a first publication there may be
  // neither: the base is then empty and the commit gets no parent.
  if (!remote || (local && git_oid_equal(&*local, &*remote))) return {};
  if (!local) {
    base = remote;
    return {};
  }
  // The local history already holds all of the remote's, as after a push that could not reach it.
  if (git_graph_descendant_of(repo, &*local, &*remote) == 1) return {};
  // Others may have changed only their own folders since the histories
  // parted (or since the remote began, for histories that never met).
  git_oid ancestor{};
  const bool related = git_merge_base(&ancestor, repo, &*local, &*remote) == 0;
  // Histories that never met have no earlier state, so zero is used: the remote must then have no
  // folder for this site at all.
  const git_oid before = related ? SubtreeId(repo, ancestor, SiteFolder(site)) : git_oid{};
  const git_oid now = SubtreeId(repo, *remote, SiteFolder(site));
  // A tree's id follows from its whole content, so equal ids mean that nothing in the folder
  // differs.
  if (git_oid_equal(&before, &now) == 0) {
    refused = true;
    return "the remote's copy of site " + site.name + " differs from what this site published; nothing is pushed";
  }
  // The local branch has nothing of its own and the remote is simply ahead, so its commit is taken
  // over without a merge.
  if (related && git_oid_equal(&ancestor, &*local)) {
    base = remote;
    return {};
  }
  git_oid merged;
  if (std::string problem = MergeOtherSites(repo, site, *local, *remote, merged); !problem.empty()) return problem;
  base = merged;
  return {};
}

std::string CheckOut(git_repository* repo, const std::optional<git_oid>& base) {
  if (!base) return {};
  // The branch goes first, because the checkout below takes its files from HEAD.
  if (std::string problem = SetBranch(repo, *base, "vspsync: update"); !problem.empty()) return problem;
  git_checkout_options options;
  git_checkout_options_init(&options, GIT_CHECKOUT_OPTIONS_VERSION);
  // Local changes and stray files are thrown away, so leftovers of a publication that broke off
  // before its commit are not mistaken by PublishedNames for published files. Nothing kept by hand
  // in the working copy survives this.
  options.checkout_strategy = GIT_CHECKOUT_FORCE | GIT_CHECKOUT_REMOVE_UNTRACKED;
  if (git_checkout_head(repo, &options) != 0) return LastError("checkout");
  return {};
}

// A missing file reads as empty, which lets the first journal pass JournalContinues.
std::string ReadText(const fs::path& path) { return pc::ReadWholeFile(path.string()).value_or(std::string()); }

std::string WriteFile(const fs::path& path, const std::string& bytes) {
  pc::File file;
  int err = file.Open(path.string(), pc::File::Mode::kCreate);
  if (err == pc::kNoError) err = file.Write(bytes);
  return err == pc::kNoError ? std::string()
                             : path.string() + ": cannot be written (error " + std::to_string(err) + ")";
}

// The published files' names in the working copy's data folder.
std::set<std::string> PublishedNames(const fs::path& dataFolder) {
  std::set<std::string> names;
  std::error_code ec;
  // With the error code a missing folder gives an empty range instead of an exception, so before
  // the first publication there are no names.
  for (const auto& entry : fs::directory_iterator(dataFolder, ec)) names.insert(entry.path().filename().string());
  return names;
}

// The site's static report and its Psych-DS dataset, made anew from the
// published data.
std::string RegenerateReport(const Site& site) {
  const fs::path folder = fs::path(site.repository) / SiteFolder(site);
  for (const auto& [format, name] :
       {std::pair{report::Format::kHtml, "report"}, std::pair{report::Format::kPsychDs, "psych-ds"}}) {
    std::error_code ec;
    // Removed whole, so pages of an earlier report that are no longer made do not stay in the
    // commit.
    fs::remove_all(folder / name, ec);
    report::Options options;
    // Read from the working copy, not from the live data directory, so the report shows exactly
    // what is committed with it. The data files must therefore be written before this runs.
    options.directory = (folder / "data").string();
    options.format = format;
    options.outDir = (folder / name).string();
    std::ostringstream out, err;
    if (report::RunReport(options, out, err) != 0)
      return std::string("the ") + name + " could not be made: " + err.str();
  }
  return {};
}

std::string CommitSiteFolder(git_repository* repo, const Site& site, const std::optional<git_oid>& parent,
                             const std::string& message) {
  git_index* index = nullptr;
  if (git_repository_index(&index, repo) != 0) return LastError("index");
  Index owned(index);
  const std::string folder = SiteFolder(site);
  char* path = const_cast<char*>(folder.c_str());
  const git_strarray paths = {&path, 1};
  git_oid tree;
  // Both steps are needed: the first takes in new and changed files, the second drops those that
  // are gone from the folder. The index is then saved and turned into a tree. The path list keeps
  // everything outside the site's folder as the base has it.
  if (git_index_add_all(index, &paths, GIT_INDEX_ADD_DEFAULT, nullptr, nullptr) != 0 ||
      git_index_update_all(index, &paths, nullptr, nullptr) != 0 || git_index_write(index) != 0 ||
      git_index_write_tree(&tree, index) != 0) {
    return LastError("index");
  }
  git_tree* treeObject = nullptr;
  git_tree_lookup(&treeObject, repo, &tree);
  Tree ownedTree(treeObject);
  git_commit* parentCommit = nullptr;
  if (parent) git_commit_lookup(&parentCommit, repo, &*parent);
  Commit ownedParent(parentCommit);
  // For a first commit this holds a null pointer, but the count of 0 given below keeps it from
  // being read.
  const git_commit* parents[] = {parentCommit};
  Signature signer = Signer(repo, site);
  git_oid commit;
  if (git_commit_create(&commit, repo, nullptr, signer.get(), signer.get(), nullptr, message.c_str(), treeObject,
                        parent ? 1 : 0, parents) != 0) {
    return LastError("commit");
  }
  // Done last: until the branch moves, a failure leaves the published history as it was.
  return SetBranch(repo, commit, "vspsync: publish");
}

std::string CommitMessage(const Site& site, const Plan& plan) {
  std::string message;
  // The journal can grow without a newly closed session, for instance by an opening entry, and is
  // then published alone.
  if (plan.sessionNames.empty()) {
    message = "Publish the journal of site " + site.name + "\n";
  } else {
    message = "Publish " + std::to_string(plan.sessionNames.size()) + " session" +
              (plan.sessionNames.size() == 1 ? "" : "s") + " of site " + site.name + "\n\n";
    for (const std::string& name : plan.sessionNames) message += "Session " + name + "\n";
  }
  return message;
}

// Writes what is new into the working copy and commits it; `committed`
// tells whether there was anything new.
std::string PublishNew(git_repository* repo, const Site& site, const std::optional<git_oid>& base,
                       PushOutcome& outcome) {
  const fs::path dataFolder = fs::path(site.repository) / DataFolder(site);
  // Read before the tables are written, since the new journal replaces this very file.
  const std::string publishedJournal = ReadText(dataFolder / std::string(journal::kJournalFileName));
  const pc::TextResult<Plan> planned = PlanPublication(site.dataPath, PublishedNames(dataFolder));
  if (!planned) {
    outcome.refused = true;
    return planned.error();
  }
  const Plan& plan = *planned;
  outcome.stillOpen = plan.stillOpen;
  if (plan.tables.empty()) return {};
  const std::string& journalText = plan.tables.front().bytes;
  if (!JournalContinues(publishedJournal, journalText)) {
    outcome.refused = true;
    return std::string(journal::kJournalFileName) + " no longer begins with what was published; nothing is pushed";
  }
  // Only new sessions or new journal lines cause a commit; a change in the record or subject table
  // alone waits for the next one.
  if (plan.sessions.empty() && journalText == publishedJournal) return {};
  std::error_code ec;
  fs::create_directories(dataFolder, ec);
  // The session files go before the tables, so a file that fails its check ends the publication
  // before the journal in the working copy is replaced.
  for (const SessionFile& file : plan.sessions) {
    if (const pc::TextResult<> copied = CopyVerified(site.dataPath, file, dataFolder.string() + "/"); !copied) {
      outcome.refused = true;
      return copied.error();
    }
  }
  for (const PublishedFile& file : plan.tables) {
    if (std::string problem = WriteFile(dataFolder / file.name, file.bytes); !problem.empty()) return problem;
  }
  if (std::string problem = RegenerateReport(site); !problem.empty()) return problem;
  if (std::string problem = CommitSiteFolder(repo, site, base, CommitMessage(site, plan)); !problem.empty())
    return problem;
  // Filled in only after the commit, so a failure on the way never lists sessions as published.
  outcome.published = plan.sessionNames;
  outcome.committed = true;
  return {};
}

// A setting that is missing or unreadable gives an empty text.
std::string ConfigValue(git_config* config, const char* name) {
  git_buf buffer = GIT_BUF_INIT;
  std::string value;
  if (git_config_get_string_buf(&buffer, config, name) == 0) value.assign(buffer.ptr, buffer.size);
  git_buf_dispose(&buffer);
  return value;
}

// File names are appended directly to a data path, so it has to end in a slash.
std::string WithSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

// Compares whole path components: `inner` lies inside when all of `outer` is matched, and a
// directory counts as inside itself. "/a/b/c" is inside "/a/b", "/a/bc" is not. Links are resolved
// first where the paths exist.
bool Inside(const fs::path& inner, const fs::path& outer) {
  std::error_code ec;
  const fs::path a = fs::weakly_canonical(inner, ec), b = fs::weakly_canonical(outer, ec);
  auto [end, ignored] = std::mismatch(b.begin(), b.end(), a.begin(), a.end());
  return end == b.end();
}

}  // namespace

// The name becomes a folder in the repository, so slashes and dots are excluded. "lab-2" passes;
// "-lab", "a/b" and a name of 65 characters do not.
bool IsSiteName(std::string_view name) {
  if (name.empty() || name.size() > 64 || name.front() == '-') return false;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return false;
  }
  return true;
}

// The directory need not exist. Ending slashes are dropped, though "/" itself is kept, so that
// "data" and "data/" give the same text and DefaultRepository the same hash.
std::string AbsolutePath(const std::string& dir) {
  std::error_code ec;
  std::string absolute = fs::weakly_canonical(fs::absolute(dir, ec), ec).string();
  while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
  return absolute;
}

std::string DefaultRepository(const std::string& dataPath) {
  const std::string absolute = AbsolutePath(dataPath);
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  const fs::path base = xdg != nullptr && *xdg != '\0' ? fs::path(xdg)
                        : home != nullptr              ? fs::path(home) / ".local/share"
                                                       : fs::path(".");
  // The first 16 hex digits of the path's hash give each data directory a folder of its own, and
  // the same one every time. A data directory that is moved gets another default.
  return (base / "vespran" / "publication" / crypto::Sha256Hex(absolute).substr(0, 16)).string();
}

pc::TextResult<> InitSite(const Site& site) {
  UseLibgit2();
  if (!IsSiteName(site.name)) return "--site: '" + site.name + "' is not a site name (letters, digits, hyphens)";
  if (Inside(site.repository, site.dataPath)) return std::string("the repository may not lie in the data directory");
  std::error_code ec;
  // An empty directory that exists already may be used; only one with content is turned away.
  if (fs::exists(site.repository, ec) && !fs::is_empty(site.repository, ec)) {
    return site.repository + " exists already (vspsync push uses it; --repo names another)";
  }
  git_repository_init_options options;
  git_repository_init_options_init(&options, GIT_REPOSITORY_INIT_OPTIONS_VERSION);
  // Missing parent directories are made, and a repository that is already there is an error
  // instead of being set up again.
  options.flags = GIT_REPOSITORY_INIT_MKPATH | GIT_REPOSITORY_INIT_NO_REINIT;
  // Must stay the branch named in kBranch, because CheckOut moves that branch and then checks out
  // HEAD.
  options.initial_head = "main";
  git_repository* repo = nullptr;
  if (git_repository_init_ext(&repo, site.repository.c_str(), &options) != 0) return LastError(site.repository);
  Repository owned(repo);
  git_config* config = nullptr;
  if (git_repository_config(&config, repo) != 0) return LastError("config");
  Config ownedConfig(config);
  git_remote* remote = nullptr;
  // OpenSite reads these settings back. The data path is stored as absolute, so a push finds it
  // from whatever directory it is started in.
  if (git_config_set_string(config, "vespran.site", site.name.c_str()) != 0 ||
      git_config_set_string(config, "vespran.data", AbsolutePath(site.dataPath).c_str()) != 0 ||
      git_remote_create(&remote, repo, kRemoteName, site.remote.c_str()) != 0) {
    return LastError("config");
  }
  git_remote_free(remote);
  return {};
}

pc::TextResult<Site> OpenSite(const std::string& repository) {
  UseLibgit2();
  git_repository* repo = nullptr;
  // Without the search only the given directory counts; otherwise a repository around it could be
  // opened by mistake.
  if (git_repository_open_ext(&repo, repository.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) != 0) {
    return "no publication repository (vspsync init sets one up) at " + repository;
  }
  Repository owned(repo);
  git_config* config = nullptr;
  if (git_repository_config(&config, repo) != 0) return LastError("config");
  Config ownedConfig(config);
  Site site;
  site.repository = repository;
  site.name = ConfigValue(config, "vespran.site");
  site.dataPath = WithSlash(ConfigValue(config, "vespran.data"));
  site.remote = ConfigValue(config, "remote.origin.url");
  if (!IsSiteName(site.name) || site.dataPath == "/") return repository + ": not set up by vspsync init";
  return site;
}

PushOutcome Push(const Site& site) {
  UseLibgit2();
  PushOutcome outcome;
  git_repository* repo = nullptr;
  if (git_repository_open_ext(&repo, site.repository.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) != 0) {
    outcome.problem = LastError(site.repository);
    return outcome;
  }
  Repository owned(repo);
  // A round that ends in a rejected push is followed by another, which fetches what the other site
  // pushed and reconciles with it. Every other outcome returns at once.
  for (int round = 1; round <= kPushRounds; ++round) {
    // A failed fetch does not stop the round: the new sessions are still committed locally, on the
    // remote's state as last known.
    const std::string unreachable = Fetch(repo);
    std::optional<git_oid> base;
    if (std::string problem = Reconcile(repo, site, base, outcome.refused); !problem.empty()) {
      outcome.problem = problem;
      return outcome;
    }
    if (std::string problem = CheckOut(repo, base); !problem.empty()) {
      outcome.problem = problem;
      return outcome;
    }
    // Kept apart from the overall outcome, because a later round usually finds nothing new and
    // would otherwise wipe out what an earlier one committed.
    PushOutcome thisRound;
    if (std::string problem = PublishNew(repo, site, base, thisRound); !problem.empty()) {
      outcome.problem = problem;
      outcome.refused = thisRound.refused;
      return outcome;
    }
    // Replaced, not added up, since each round counts the open sessions afresh.
    outcome.stillOpen = thisRound.stillOpen;
    if (thisRound.committed) {
      outcome.committed = true;
      outcome.published.insert(outcome.published.end(), thisRound.published.begin(), thisRound.published.end());
    }
    const auto local = ReferenceTarget(repo, kBranch);
    const auto remote = ReferenceTarget(repo, kRemoteBranch);
    // Nothing is left to send: either nothing was ever published, or the remote's branch already
    // stands at the local commit.
    if (!local || (remote && git_oid_equal(&*local, &*remote))) {
      outcome.pushed = true;
      return outcome;
    }
    // The commit stays on the local branch. Reconcile finds it ahead of the remote next time and
    // keeps it as the base, so it is pushed then.
    if (!unreachable.empty()) {
      outcome.problem = "the remote could not be reached (" + unreachable + "); the next push tries again";
      return outcome;
    }
    bool rejected = false;
    const std::string problem = PushBranch(repo, rejected);
    if (problem.empty()) {
      // The remote now holds the branch as pushed.
      git_reference* ref = nullptr;
      // Notes the pushed commit as the remote's state, so the next push finds the two branches
      // equal without needing a fetch.
      git_reference_create(&ref, repo, kRemoteBranch, &*local, 1, "vspsync: pushed");
      git_reference_free(ref);
      outcome.pushed = true;
      return outcome;
    }
    // Another round helps only when the remote had moved on; other errors, and a rejection in the
    // fourth round, are reported.
    if (!rejected || round == kPushRounds) {
      outcome.problem = problem + "; the next push tries again";
      return outcome;
    }
  }
  return outcome;
}

}  // namespace publish
