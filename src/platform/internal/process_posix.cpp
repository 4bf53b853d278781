// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process.h"

extern char** environ;

namespace pc {

BackgroundProcess::~BackgroundProcess() {
  if (errors_ >= 0) ::close(errors_);
}

bool BackgroundProcess::Start(const std::string& program, const std::vector<std::string>& arguments) {
  if (Running()) return false;
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], 2);
  // Its own process group: a Ctrl-C meant for the program does not reach it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int err = ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(pipe[1]);
  if (err != 0) {
    ::close(pipe[0]);
    return false;
  }
  ::fcntl(pipe[0], F_SETFL, O_NONBLOCK);
  if (errors_ >= 0) ::close(errors_);
  errors_ = pipe[0];
  pid_ = pid;
  collected_.clear();
  return true;
}

void BackgroundProcess::Drain() {
  if (errors_ < 0) return;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(errors_, buffer, sizeof buffer);
    if (got > 0) {
      collected_.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    break;
  }
}

bool BackgroundProcess::Ended(int& status, std::string& errors) {
  if (!Running()) return false;
  Drain();
  int how = 0;
  const pid_t done = ::waitpid(pid_, &how, WNOHANG);
  if (done == 0 || (done < 0 && errno == EINTR)) return false;
  Drain();
  status = WIFEXITED(how) ? WEXITSTATUS(how) : WIFSIGNALED(how) ? 128 + WTERMSIG(how) : 1;
  errors = collected_;
  pid_ = -1;
  ::close(errors_);
  errors_ = -1;
  return true;
}

}  // namespace pc
