// SPDX-License-Identifier: GPL-3.0-or-later
// Delivers a console control event to a running program as Windows does
// when its console closes, its user logs off or the system shuts down: a
// thread started in the program at kernelbase's CtrlRoutine, which runs
// the program's handlers. Wine's console sends no such event itself.
// Usage: control_event_probe.exe <program file name> <event number>
#include <windows.h>
// after windows.h, whose types it uses
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

DWORD ProcessNamed(const wchar_t* name) {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  DWORD found = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && !found; more = Process32NextW(snapshot, &entry))
    if (_wcsicmp(entry.szExeFile, name) == 0) found = entry.th32ProcessID;
  CloseHandle(snapshot);
  return found;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fputs("usage: control_event_probe.exe <program file name> <event number>\n", stderr);
    return 2;
  }
  const DWORD id = ProcessNamed(argv[1]);
  if (!id) {
    std::fprintf(stderr, "no process %ls\n", argv[1]);
    return 1;
  }
  // System DLLs sit at the same address in every process of a session.
  const auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine")));
  const HANDLE process = OpenProcess(
      PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION | PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE,
      FALSE, id);
  if (!routine || !process) {
    std::fprintf(stderr, "cannot reach process %lu (error %lu)\n", id, GetLastError());
    return 1;
  }
  const auto event = static_cast<DWORD_PTR>(std::wcstoul(argv[2], nullptr, 10));
  const HANDLE thread = CreateRemoteThread(process, nullptr, 0, routine, reinterpret_cast<void*>(event), 0, nullptr);
  if (!thread) {
    std::fprintf(stderr, "no thread in process %lu (error %lu)\n", id, GetLastError());
    return 1;
  }
  CloseHandle(thread);
  CloseHandle(process);
  return 0;
}
