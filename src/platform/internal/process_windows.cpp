// SPDX-License-Identifier: GPL-3.0-or-later
// Another program in the background (platform/process.h) on Windows: a
// process of its own console group, its standard input and output on NUL,
// its error output through a pipe this side reads without waiting.
#include <windows.h>

#include "platform/internal/text_windows.h"
#include "platform/process.h"

namespace pc {

namespace {

HANDLE AsHandle(int value) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(value)); }
int AsInt(HANDLE handle) { return static_cast<int>(reinterpret_cast<std::intptr_t>(handle)); }

// One argument as the C runtime's command-line parser reads it back:
// quoted when it holds a space, a tab or a quote, with the backslashes
// before a quote (and before the closing quote) doubled.
std::string Quoted(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, '\\');
  return quoted + "\"";
}

HANDLE Nul(DWORD access) {
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return ::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
}

}  // namespace

BackgroundProcess::~BackgroundProcess() {
  if (errors_ >= 0) ::CloseHandle(AsHandle(errors_));
  if (pid_ > 0) ::CloseHandle(AsHandle(pid_));
}

bool BackgroundProcess::Start(const std::string& program, const std::vector<std::string>& arguments) {
  if (Running()) return false;
  std::string line = Quoted(program);
  for (const std::string& a : arguments) line += " " + Quoted(a);
  std::wstring wideLine;
  if (!internal::Utf16(line, wideLine)) return false;
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!::CreatePipe(&readEnd, &writeEnd, &inherited, 0)) return false;
  ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  const HANDLE input = Nul(GENERIC_READ), output = Nul(GENERIC_WRITE);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = writeEnd;
  PROCESS_INFORMATION started{};
  // Its own console group: a Ctrl-C meant for the program does not reach it.
  const bool ok = ::CreateProcessW(nullptr, wideLine.data(), nullptr, nullptr, TRUE,
                                   CREATE_NEW_PROCESS_GROUP | CREATE_NO_WINDOW, nullptr, nullptr, &startup, &started);
  ::CloseHandle(writeEnd);
  if (input != INVALID_HANDLE_VALUE) ::CloseHandle(input);
  if (output != INVALID_HANDLE_VALUE) ::CloseHandle(output);
  if (!ok) {
    ::CloseHandle(readEnd);
    return false;
  }
  ::CloseHandle(started.hThread);
  if (errors_ >= 0) ::CloseHandle(AsHandle(errors_));
  errors_ = AsInt(readEnd);
  pid_ = AsInt(started.hProcess);
  collected_.clear();
  return true;
}

void BackgroundProcess::Drain() {
  if (errors_ < 0) return;
  char buffer[4096];
  DWORD waiting = 0;
  while (::PeekNamedPipe(AsHandle(errors_), nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0) {
    DWORD got = 0;
    if (!::ReadFile(AsHandle(errors_), buffer, sizeof buffer < waiting ? sizeof buffer : waiting, &got, nullptr) ||
        got == 0)
      break;
    collected_.append(buffer, got);
  }
}

bool BackgroundProcess::Ended(int& status, std::string& errors) {
  if (!Running()) return false;
  Drain();
  if (::WaitForSingleObject(AsHandle(pid_), 0) != WAIT_OBJECT_0) return false;
  Drain();
  DWORD code = 1;
  ::GetExitCodeProcess(AsHandle(pid_), &code);
  status = static_cast<int>(code);
  errors = collected_;
  ::CloseHandle(AsHandle(pid_));
  pid_ = -1;
  ::CloseHandle(AsHandle(errors_));
  errors_ = -1;
  return true;
}

}  // namespace pc
