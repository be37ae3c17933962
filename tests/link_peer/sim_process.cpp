/*
 * Forks and execs one helper program with pipes on its standard input and output, then talks to it
 * in whole lines. Start comes first, once per object, and sets the pid and the two pipe ends that
 * the other methods use. Output collects in buffered_, so bytes read past one line wait for the
 * next ReadLine or Expect. Wait reaps the child and forgets its pid, so a later Signal does
 * nothing rather than hit a reused pid.
 */
#include "tests/link_peer/sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

ChildProcess::~ChildProcess() {
  if (in_fd_ >= 0) close(in_fd_);
  if (out_fd_ >= 0) close(out_fd_);
  // Wait(0) reaps a child that has already ended; one still running gets no grace period, only
  // SIGKILL.
  if (pid_ > 0 && Wait(0) == -1) {
    kill(pid_, SIGKILL);
    Wait(5000);
  }
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& args,
                         const std::string& stderr_path) {
  int in[2], out[2];
  // Close-on-exec keeps these ends out of other children, which would otherwise hold the pipe open
  // and hide its end. The dup2 copies on 0 and 1 do not inherit the flag, so they survive exec.
  if (pipe2(in, O_CLOEXEC) != 0) return false;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]), close(in[1]);
    return false;
  }
  // Built before the fork, because push_back may allocate and that is not async-signal-safe.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec. A child outlives no test run: it gets
    // SIGTERM (a clean end for zerafinSIM) when the test process dies, however it dies.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no death signal would ever come.
    if (getppid() != parent) _exit(127);
    dup2(in[0], 0);
    dup2(out[1], 1);
    if (!stderr_path.empty()) {
      const int err = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (err >= 0) dup2(err, 2);
    }
    execve(program.c_str(), argv.data(), environ);
    _exit(127);
  }
  // If this process kept the child's write end open, ReadLine would never see end of output.
  close(in[0]);
  close(out[1]);
  in_fd_ = in[1];
  out_fd_ = out[0];
  pid_ = pid;
  // True means only that the fork worked; a failed exec shows later as exit status 127.
  return pid > 0;
}

bool ChildProcess::ReadLine(std::string& line, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const std::size_t nl = buffered_.find('\n');
    if (nl != std::string::npos) {
      line = buffered_.substr(0, nl);
      buffered_.erase(0, nl + 1);
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0 || out_fd_ < 0) return false;
    pollfd p{out_fd_, POLLIN, 0};
    // A time-out or an interrupted poll goes round again, where the deadline decides.
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char chunk[512];
    const ssize_t n = read(out_fd_, chunk, sizeof chunk);
    if (n <= 0) return false;
    buffered_.append(chunk, static_cast<std::size_t>(n));
  }
}

bool ChildProcess::Expect(const std::string& expected, int timeout_ms) {
  std::string line;
  return ReadLine(line, timeout_ms) && line == expected;
}

bool ChildProcess::WriteLine(const std::string& line) {
  const std::string text = line + "\n";
  return write(in_fd_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

void ChildProcess::Signal(int signal_number) {
  if (pid_ > 0) kill(pid_, signal_number);
}

int ChildProcess::Wait(int timeout_ms) {
  if (pid_ <= 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      return status;
    }
    if (done < 0 || std::chrono::steady_clock::now() >= deadline) return done < 0 ? 0 : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool StartSim(ChildProcess& sim, const std::vector<std::string>& args,
              const std::string& stderr_path) {
  return sim.Start(SimProgramPath(), args, stderr_path) && sim.Expect("ready", 10000);
}

const char* SimProgramPath() { return ZERAFIN_SIM_PATH; }
