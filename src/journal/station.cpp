// The station's key and its journals file, in the user's configuration directory.
#include "journal/station.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/files.h"

namespace journal {

namespace {

constexpr std::string_view kKeyHeader = "vespran station key 1";
constexpr std::size_t kKeyFileLimit = 4096;
constexpr std::size_t kJournalsFileLimit = std::size_t{1} << 24;

// A descriptor that closes itself.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

int Errno() { return pc::ErrorFromErrno(errno); }

// Opens the configuration directory, made (readable by the user only) when
// missing; a symbolic link in its place is refused.
int OpenStationDirectory(const std::string& dir, Fd& fd) {
  if (dir.empty()) return pc::kPathNotFound;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(dir).parent_path().parent_path(), ec);
  const std::string name = dir.substr(0, dir.size() - 1);
  if (::mkdir(name.c_str(), 0700) != 0 && errno != EEXIST) return Errno();
  const int opened = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (opened < 0) return errno == ELOOP || errno == ENOTDIR ? pc::kPathFileAccessError : Errno();
  fd.Reset(opened);
  return pc::kNoError;
}

// Reads a regular file of the directory without following a link.
int ReadFileAt(int dir, std::string_view name, std::size_t limit, std::string& contents) {
  contents.clear();
  Fd fd(::openat(dir, std::string(name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return errno == ELOOP ? pc::kPathFileAccessError : Errno();
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Errno();
  if (!S_ISREG(st.st_mode)) return pc::kPathFileAccessError;
  char chunk[4096];
  for (;;) {
    const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Errno();
    if (got == 0) return pc::kNoError;
    contents.append(chunk, static_cast<std::size_t>(got));
    if (contents.size() > limit) return pc::kBadFileNameOrNumber;
  }
}

int WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = ::write(fd, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return Errno();
    text.remove_prefix(static_cast<std::size_t>(put));
  }
  return ::fsync(fd) == 0 ? pc::kNoError : Errno();
}

// Puts a whole file in place under `name` at once, or leaves the one
// another process put there first: written under a name of its own, then
// linked (never replacing an existing name).
int CreateOnce(int dir, std::string_view name, std::string_view text, mode_t mode) {
  const std::string temporary = std::string(name) + ".new-" + std::to_string(::getpid());
  ::unlinkat(dir, temporary.c_str(), 0);
  int err = pc::kNoError;
  {
    Fd fd(::openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd.get() < 0) return Errno();
    err = WriteAll(fd.get(), text);
  }
  if (err == pc::kNoError && ::linkat(dir, temporary.c_str(), dir, std::string(name).c_str(), 0) != 0 &&
      errno != EEXIST) {
    err = Errno();
  }
  ::unlinkat(dir, temporary.c_str(), 0);
  if (err == pc::kNoError) ::fsync(dir);
  return err;
}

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

std::string HostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

}  // namespace

std::string StationDirectory() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return std::string(config) + "/vespran/";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config/vespran/";
  return {};
}

std::string KeyId(std::string_view publicKey) { return crypto::Sha256Hex(publicKey).substr(0, 16); }

int LoadStationKey(StationKey& key, std::string& file) {
  const std::string dir = StationDirectory();
  file = dir.empty() ? std::string("$HOME") : dir + std::string(kStationKeyFileName);
  Fd fd;
  if (int err = OpenStationDirectory(dir, fd)) return err;
  std::string text;
  int err = ReadFileAt(fd.get(), kStationKeyFileName, kKeyFileLimit, text);
  if (err == pc::kFileNotFound) {
    const crypto::Ed25519Key made = crypto::NewEd25519Key();
    const std::string keyText =
        std::string(kKeyHeader) + "\nseed " + crypto::Hex(made.seed) + "\npublic " + crypto::Hex(made.publicKey) + "\n";
    if ((err = CreateOnce(fd.get(), kStationKeyFileName, keyText, 0600))) return err;
    err = ReadFileAt(fd.get(), kStationKeyFileName, kKeyFileLimit, text);
  }
  if (err != pc::kNoError) return err;
  if (!ParseKeyFile(text, key.key)) return pc::kBadFileNameOrNumber;
  key.id = KeyId(key.key.publicKey);
  std::string published;
  if (ReadFileAt(fd.get(), kStationPublicFileName, kKeyFileLimit, published) == pc::kFileNotFound) {
    CreateOnce(fd.get(), kStationPublicFileName, crypto::Hex(key.key.publicKey) + " " + HostName() + "\n", 0644);
  }
  return pc::kNoError;
}

std::string AbsoluteDirectory(std::string_view dataPath) {
  const std::string host = dataPath.empty() ? std::string(".") : pc::HostPath(dataPath);
  std::error_code ec;
  std::string text = std::filesystem::weakly_canonical(std::filesystem::absolute(host, ec), ec).string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text + "/";
}

std::vector<KnownJournal> KnownJournalsOf(std::string_view dataPath) {
  std::vector<KnownJournal> known;
  Fd fd(::open(StationDirectory().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  std::string text;
  if (StationDirectory().empty() || fd.get() < 0 ||
      ReadFileAt(fd.get(), kJournalsFileName, kJournalsFileLimit, text) != pc::kNoError)
    return known;
  const std::string dir = AbsoluteDirectory(dataPath);
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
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

int RememberJournal(const KnownJournal& journal) {
  Fd dir;
  if (int err = OpenStationDirectory(StationDirectory(), dir)) return err;
  Fd fd(::openat(dir.get(), std::string(kJournalsFileName).c_str(),
                 O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) return errno == ELOOP ? pc::kPathFileAccessError : Errno();
  // One write: lines of two stations of one user never interleave.
  return WriteAll(fd.get(), journal.firstLineSha256 + " " + std::to_string(journal.firstRecord) + " " +
                                journal.dataDirectory + "\n");
}

bool ReadTrustedKeys(std::string_view text, std::vector<std::string>& keys, std::string& why) {
  std::istringstream in{std::string(text)};
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    const std::string word = line.substr(start, line.find_first_of(" \t", start) - start);
    const std::optional<std::string> bytes = crypto::FromHex(word);
    if (!bytes || bytes->size() != crypto::kEd25519PublicBytes) {
      why = "line " + std::to_string(number) + " is not a public key (64 hex digits)";
      return false;
    }
    keys.push_back(*bytes);
  }
  return true;
}

}  // namespace journal
