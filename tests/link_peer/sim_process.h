#pragma once
// Runs zerafinSIM (or another helper program) as a child process with pipes on its standard
// input and output, for tests and benchmarks on Linux.

#include <sys/types.h>

#include <string>
#include <vector>

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();  // kills the child if it still runs

  // Starts `program` with `args`; standard error goes to `stderr_path` (empty: inherited).
  bool Start(const std::string& program, const std::vector<std::string>& args,
             const std::string& stderr_path = "");
  // Reads one line of the child's output within timeout_ms; false at end of output or time-out.
  bool ReadLine(std::string& line, int timeout_ms);
  // Waits for a line equal to `expected`, skipping nothing: false if another line comes first.
  bool Expect(const std::string& expected, int timeout_ms);
  // Writes one line to the child's input.
  bool WriteLine(const std::string& line);
  void Signal(int signal_number);
  // Waits up to timeout_ms for the child to end; its wait status, or -1 when it still runs.
  int Wait(int timeout_ms);
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int in_fd_ = -1;
  int out_fd_ = -1;
  std::string buffered_;
};

// Starts zerafinSIM with `args` and waits for its "ready" line.
bool StartSim(ChildProcess& sim, const std::vector<std::string>& args,
              const std::string& stderr_path = "");

// The zerafinSIM built beside this program (from the build's compile definitions).
const char* SimProgramPath();
