#pragma once
// A program started with its standard input and output on pipes, for the Windows tests and the
// Wine benchmark: ready once it has printed its "ready" line; at the end it is told "quit" on its
// input, which is then closed, and killed if it has not ended within 10 s.

#include <windows.h>

#include <string>
#include <vector>

// The folder of this program, where the programs it starts lie.
inline std::string ProgramFolder() {
  char path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, n);
  const std::size_t slash = folder.find_last_of("\\/");
  return slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
}

class ReadyChild {
 public:
  ReadyChild(const std::string& program, const std::string& args, DWORD ready_within_ms) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE child_out = nullptr, child_in = nullptr;
    if (!CreatePipe(&out_, &child_out, &inherit, 0) || !CreatePipe(&child_in, &in_, &inherit, 0)) {
      error_ = "CreatePipe failed";
      return;
    }
    // The child inherits only its own ends.
    SetHandleInformation(out_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(in_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_in;
    startup.hStdOutput = child_out;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    const std::string command = "\"" + program + "\" " + args;
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &info)) {
      error_ = "cannot start " + command + " (error " + std::to_string(GetLastError()) + ")";
    } else {
      process_ = info.hProcess;
      CloseHandle(info.hThread);
    }
    CloseHandle(child_out);
    CloseHandle(child_in);
    if (process_ != nullptr) WaitReady(program, ready_within_ms);
  }

  ReadyChild(const ReadyChild&) = delete;
  ReadyChild& operator=(const ReadyChild&) = delete;

  ~ReadyChild() {
    if (process_ != nullptr) {
      DWORD written = 0;
      WriteFile(in_, "quit\n", 5, &written, nullptr);
      CloseHandle(in_);
      in_ = nullptr;
      if (WaitForSingleObject(process_, 10000) != WAIT_OBJECT_0) Kill();
      CloseHandle(process_);
    }
    if (in_ != nullptr) CloseHandle(in_);
    if (out_ != nullptr) CloseHandle(out_);
  }

  bool ready() const { return ready_; }
  const std::string& error() const { return error_; }

  void Kill() {
    TerminateProcess(process_, 9);
    WaitForSingleObject(process_, 10000);
  }

 private:
  void WaitReady(const std::string& program, DWORD within_ms) {
    std::string seen;
    const ULONGLONG deadline = GetTickCount64() + within_ms;
    while (GetTickCount64() < deadline) {
      DWORD available = 0;
      if (!PeekNamedPipe(out_, nullptr, 0, nullptr, &available, nullptr)) break;  // it ended
      if (available == 0) {
        Sleep(10);
        continue;
      }
      char buffer[256];
      DWORD got = 0;
      if (!ReadFile(out_, buffer, sizeof buffer, &got, nullptr) || got == 0) break;
      seen.append(buffer, got);
      if (seen.find("ready\n") != std::string::npos ||
          seen.find("ready\r\n") != std::string::npos) {
        ready_ = true;
        return;
      }
    }
    error_ = program + " did not get ready; its output: '" + seen + "'";
  }

  HANDLE process_ = nullptr;
  HANDLE in_ = nullptr;
  HANDLE out_ = nullptr;
  bool ready_ = false;
  std::string error_;
};
