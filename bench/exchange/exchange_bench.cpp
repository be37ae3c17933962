// One link exchange against zerafinSIM (a 4-byte read and its LinkProcess), next to a bare
// Unix-socket round trip of the same frame sizes to an echo process, in the same run.

#include <benchmark/benchmark.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "link/sim_link.h"
#include "platform/posix/runtime_dir_posix.h"
#include "tests/link_peer/sim_process.h"

namespace {

SimLink* bench_link = nullptr;
int echo_fd = -1;

void BM_LinkExchange(benchmark::State& state) {
  std::uint32_t value = 0;
  LinkResult result = 0;
  for (auto _ : state) {
    if (!bench_link->LinkRead(0x0580, 4, &value, result) || !bench_link->LinkProcess(result)) {
      state.SkipWithError("the exchange failed");
      break;
    }
    benchmark::DoNotOptimize(value);
  }
}
// The fastest repetition: the cost of the path itself, least disturbed by other load.
double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(BM_LinkExchange)->ComputeStatistics("min", Fastest);

void BM_SocketRoundTrip(benchmark::State& state) {
  RequestFrame request{};
  ReplyFrame reply{};
  for (auto _ : state) {
    ++request.sequence;
    if (send(echo_fd, &request, sizeof request, MSG_NOSIGNAL) != sizeof request ||
        recv(echo_fd, &reply, sizeof reply, MSG_WAITALL) != sizeof reply) {
      state.SkipWithError("the echo failed");
      break;
    }
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_SocketRoundTrip)->ComputeStatistics("min", Fastest);

// The echo process: answers each request frame with a reply frame, like the peer minus the work.
pid_t StartEcho() {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(pair[0]);
    RequestFrame request;
    for (;;) {
      if (recv(pair[1], &request, sizeof request, MSG_WAITALL) != sizeof request) _exit(0);
      const ReplyFrame reply{kReplyFrameMagic, request.sequence, 1};
      if (send(pair[1], &reply, sizeof reply, MSG_NOSIGNAL) != sizeof reply) _exit(0);
    }
  }
  close(pair[1]);
  echo_fd = pair[0];
  return pid;
}

// Puts the peers on one CPU and this process on another, the same two for both benchmarks, so
// that where the scheduler happens to place them does not weigh on the comparison. Returns
// the CPU for this process, or -1 with fewer than two CPUs (nothing pinned).
int PinPeers() {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return -1;
  int cpus[2], found = 0;
  for (int c = 0; c < CPU_SETSIZE && found < 2; ++c) {
    if (CPU_ISSET(c, &allowed)) cpus[found++] = c;
  }
  if (found < 2) return -1;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpus[1], &one);
  sched_setaffinity(0, sizeof one, &one);  // inherited by the peers started next
  return cpus[0];
}

void PinSelf(int cpu) {
  if (cpu < 0) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  sched_setaffinity(0, sizeof one, &one);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  char dir[] = "/tmp/zerafin-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  setenv("XDG_RUNTIME_DIR", dir, 1);
  const int own_cpu = PinPeers();
  const pid_t echo = StartEcho();
  int code = 1;
  {
    ChildProcess sim;
    SimLink sim_link(PlatformLinkOs());
    LinkResult result = 0;
    sim_link.LinkReset();
    const bool started = echo >= 0 && StartSim(sim, {"--set", "0x0580=0x1234:4"});
    PinSelf(own_cpu);
    if (!started) {
      std::fprintf(stderr, "exchange_bench: cannot start zerafinSIM or the echo process\n");
    } else if (!sim_link.LinkOpen(0, result)) {
      std::fprintf(stderr, "exchange_bench: the link did not open (result %u)\n", result);
    } else {
      bench_link = &sim_link;
      benchmark::RunSpecifiedBenchmarks();
      code = 0;
    }
    sim_link.LinkClose();
  }
  if (echo_fd >= 0) close(echo_fd);
  if (echo > 0) waitpid(echo, nullptr, 0);
  std::filesystem::remove_all(dir);
  benchmark::Shutdown();
  return code;
}
