// The link exchange against zerafinSIM (a 4-byte read and its LinkProcess) next to a bare
// Unix-socket round trip of the same frame sizes to an echo process, measured side by side in
// one run, in rounds that alternate which goes first:
//   - back to back, p50 and p99 of each;
//   - as a panel frame does it: a burst of 7 reads after 3 ms of CPU work;
//   - a panel's whole pass, its 7 reads timed as one, after a frame's time (16.7 ms) in which
//     neither side does anything, against one round trip after the same time;
// and the peer's throughput with 8 clients against 1 (each client a process of its own).
// The client and the peers run on the CPUs that were the least busy when the run started.
// Each figure is the median of the rounds' ratios, printed with the lowest and highest round.
//
// Usage: exchange_bench [ROUNDS]

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/echo_peer.h"
#include "link/sim_link.h"
#include "link/sim_values.h"
#include "link/stand_in/frames.h"
#include "tests/link_peer/sim_process.h"

namespace {

using Clock = std::chrono::steady_clock;

double NowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e9 + t.tv_nsec;
}

// ---- CPUs ---------------------------------------------------------------------------------

struct CpuTimes {
  unsigned long long busy = 0, total = 0;
};

std::vector<CpuTimes> ReadCpuTimes(int count) {
  std::vector<CpuTimes> out(count);
  std::ifstream stat("/proc/stat");
  for (std::string line; std::getline(stat, line);) {
    if (line.rfind("cpu", 0) != 0 || line.size() < 4 || line[3] < '0' || line[3] > '9') continue;
    std::istringstream in(line.substr(3));
    int cpu = 0;
    unsigned long long v[10] = {};
    in >> cpu;
    for (auto& x : v) in >> x;
    if (cpu < 0 || cpu >= count) continue;
    const unsigned long long idle = v[3] + v[4];
    for (auto x : v) out[cpu].total += x;
    out[cpu].busy = out[cpu].total - idle;
  }
  return out;
}

struct IdleCpu {
  int cpu;
  double idle;  // fraction idle over the sample
};

// The CPUs this process may use, the idlest first, from half a second of /proc/stat.
std::vector<IdleCpu> IdlestCpus() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  sched_getaffinity(0, sizeof allowed, &allowed);
  const int count = CPU_SETSIZE < 1024 ? CPU_SETSIZE : 1024;
  const auto a = ReadCpuTimes(count);
  usleep(500000);
  const auto b = ReadCpuTimes(count);
  std::vector<IdleCpu> cpus;
  for (int c = 0; c < count; ++c) {
    if (!CPU_ISSET(c, &allowed)) continue;
    const double total = double(b[c].total - a[c].total);
    const double busy = double(b[c].busy - a[c].busy);
    cpus.push_back({c, total > 0 ? 1.0 - busy / total : 0.0});
  }
  std::stable_sort(cpus.begin(), cpus.end(),
                   [](const IdleCpu& x, const IdleCpu& y) { return x.idle > y.idle; });
  return cpus;
}

void PinTo(const std::vector<int>& cpus) {
  if (cpus.empty()) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int c : cpus) CPU_SET(c, &set);
  sched_setaffinity(0, sizeof set, &set);
}

// ---- Statistics ---------------------------------------------------------------------------

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5));
  return v[i];
}

struct Spread {
  double median, low, high;
};

Spread Summarise(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {Percentile(v, 0.5), v.front(), v.back()};
}

void PrintRatio(const char* name, const std::vector<double>& rounds, const char* unit_note = "") {
  const Spread s = Summarise(rounds);
  std::printf("%s %.3f (rounds %zu, spread %.3f-%.3f, +-%.3f)%s\n", name, s.median, rounds.size(),
              s.low, s.high, (s.high - s.low) / 2, unit_note);
}

// ---- The two sides ------------------------------------------------------------------------

int echo_fd = -1;

bool SocketRoundTrip() {
  static RequestFrame request{};
  return EchoRoundTrip(echo_fd, request);
}

bool LinkExchange(SimLink& link) {
  std::uint32_t value = 0;
  LinkResult result = 0;
  return link.LinkRead(sim_values::kHeading.offset, 4, &value, result) && link.LinkProcess(result);
}

// CPU work standing in for a frame's drawing: the caches and the scheduler forget the link.
volatile std::uint64_t sink = 0;
void BusyFor(double ns) {
  const double end = NowNs() + ns;
  std::uint64_t x = sink;
  while (NowNs() < end) {
    for (int i = 0; i < 200; ++i) x = x * 6364136223846793005ULL + 1442695040888963407ULL;
  }
  sink = x;
}

// Times `samples` calls back to back; or, when `burst` > 0, bursts of that many after 3 ms of
// work, timing each call of the burst.
bool Sample(const std::function<bool()>& call, int samples, int burst, std::vector<double>& out) {
  out.clear();
  for (int i = 0; i < 200 && burst == 0; ++i) {
    if (!call()) return false;  // warm up
  }
  while (static_cast<int>(out.size()) < samples) {
    if (burst > 0) BusyFor(3e6);
    for (int j = 0; j < std::max(burst, 1); ++j) {
      const double t0 = NowNs();
      if (!call()) return false;
      out.push_back(NowNs() - t0);
    }
  }
  return true;
}

// A frame's pass as a panel that draws only what moves meets the peer: a frame's time asleep,
// then `reads` calls timed together; `frames` of them.
bool SamplePass(const std::function<bool()>& call, int frames, int reads, std::vector<double>& out) {
  out.clear();
  for (int i = 0; i < frames; ++i) {
    const timespec frame{0, 16667 * 1000};
    nanosleep(&frame, nullptr);
    const double t0 = NowNs();
    for (int j = 0; j < reads; ++j) {
      if (!call()) return false;
    }
    out.push_back(NowNs() - t0);
  }
  return true;
}

// ---- Peer scaling: client processes that run exchanges when told -------------------------

struct ScalingClient {
  pid_t pid = -1;
  int command_fd = -1;  // write: milliseconds to run (int32); 0 ends the client
  int result_fd = -1;   // read: exchanges done (uint64), or UINT64_MAX when the link failed
};

ScalingClient StartScalingClient() {
  int command[2], result[2];
  ScalingClient c;
  if (pipe2(command, O_CLOEXEC) != 0 || pipe2(result, O_CLOEXEC) != 0) return c;
  c.pid = fork();
  if (c.pid == 0) {
    close(command[1]);
    close(result[0]);
    SimLink link(PlatformLinkOs());
    link.LinkReset();
    LinkResult r = 0;
    const bool open = link.LinkOpen(0, r);
    for (std::int32_t ms = 0; read(command[0], &ms, sizeof ms) == sizeof ms && ms > 0;) {
      std::uint64_t done = 0;
      const double end = NowNs() + ms * 1e6;
      bool ok = open;
      while (ok && NowNs() < end) {
        for (int i = 0; ok && i < 64; ++i) ok = LinkExchange(link);
        done += 64;
      }
      if (!ok) done = UINT64_MAX;
      if (write(result[1], &done, sizeof done) != sizeof done) break;
    }
    link.LinkClose();
    _exit(0);
  }
  close(command[0]);
  close(result[1]);
  c.command_fd = command[1];
  c.result_fd = result[0];
  return c;
}

// Exchanges per second of the first `n` clients running together for `ms`; -1 on failure.
double Throughput(std::vector<ScalingClient>& clients, int n, int ms) {
  for (int i = 0; i < n; ++i) {
    if (write(clients[i].command_fd, &ms, sizeof ms) != sizeof ms) return -1;
  }
  std::uint64_t total = 0;
  for (int i = 0; i < n; ++i) {
    std::uint64_t done = 0;
    if (read(clients[i].result_fd, &done, sizeof done) != sizeof done || done == UINT64_MAX) {
      return -1;
    }
    total += done;
  }
  return total / (ms / 1000.0);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
  constexpr int kSamples = 4000;
  constexpr int kBurstSamples = 7 * 60;
  constexpr int kScalingClients = 8;

  char base[] = "/tmp/zerafin-bench-XXXXXX";
  if (mkdtemp(base) == nullptr) return 1;
  const std::string latency_dir = std::string(base) + "/latency";
  const std::string scaling_dir = std::string(base) + "/scaling";
  std::filesystem::create_directories(latency_dir);
  std::filesystem::create_directories(scaling_dir);
  std::filesystem::permissions(latency_dir, std::filesystem::perms::owner_all);
  std::filesystem::permissions(scaling_dir, std::filesystem::perms::owner_all);

  const std::vector<IdleCpu> idle = IdlestCpus();
  std::vector<int> all;
  for (const IdleCpu& c : idle) all.push_back(c.idle > 0.5 ? c.cpu : -1);
  all.erase(std::remove(all.begin(), all.end(), -1), all.end());
  // The latency run: the peers on the idlest CPU, this process on the next.
  const int peer_cpu = idle.size() >= 2 ? idle[0].cpu : -1;
  const int own_cpu = idle.size() >= 2 ? idle[1].cpu : -1;
  std::printf("cpus: peer %d (%.0f%% idle), client %d (%.0f%% idle); %zu of %zu CPUs more than "
              "half idle\n",
              peer_cpu, idle.empty() ? 0 : idle[0].idle * 100, own_cpu,
              idle.size() > 1 ? idle[1].idle * 100 : 0, all.size(), idle.size());
  // The scaling run: 8 clients and the peer's threads on the idle CPUs (at least two).
  std::vector<int> scaling_cpus = all;
  for (std::size_t i = scaling_cpus.size(); i < 2 && i < idle.size(); ++i) {
    scaling_cpus.push_back(idle[i].cpu);
  }
  if (scaling_cpus.size() > 17) scaling_cpus.resize(17);

  cpu_set_t original;
  sched_getaffinity(0, sizeof original, &original);

  // Scaling clients and their peer first, before this process touches its own link.
  setenv("XDG_RUNTIME_DIR", scaling_dir.c_str(), 1);
  PinTo(scaling_cpus);
  ChildProcess scaling_sim;
  const bool scaling_started = StartSim(scaling_sim, {"--set", "0x0580=0x1234:4"});
  std::vector<ScalingClient> clients;
  for (int i = 0; scaling_started && i < kScalingClients; ++i) clients.push_back(StartScalingClient());

  setenv("XDG_RUNTIME_DIR", latency_dir.c_str(), 1);
  if (peer_cpu >= 0) PinTo({peer_cpu});
  const EchoPeer echo_peer = StartEchoPeer();
  const pid_t echo = echo_peer.pid;
  echo_fd = echo_peer.fd;
  ChildProcess sim;
  const bool started = echo > 0 && StartSim(sim, {"--set", "0x0580=0x1234:4"});
  if (own_cpu >= 0) PinTo({own_cpu});

  int code = 1;
  SimLink link(PlatformLinkOs());
  LinkResult result = 0;
  link.LinkReset();
  if (!started || !scaling_started) {
    std::fprintf(stderr, "exchange_bench: cannot start zerafinSIM or the echo process\n");
  } else if (!link.LinkOpen(0, result)) {
    std::fprintf(stderr, "exchange_bench: the link did not open (result %u)\n", result);
  } else {
    const auto exchange = [&link] { return LinkExchange(link); };
    std::vector<double> p50, p99, burst_p50, burst_p99;
    std::vector<double> link_us, socket_us, link_burst_us, socket_burst_us, link_p99_us,
        socket_p99_us;
    std::vector<double> e, s;
    bool ok = true;
    for (int r = 0; ok && r < rounds; ++r) {
      for (int burst : {0, 7}) {
        const int n = burst ? kBurstSamples : kSamples;
        if (r % 2 == 0) {
          ok = Sample(exchange, n, burst, e) && Sample(SocketRoundTrip, n, burst, s);
        } else {
          ok = Sample(SocketRoundTrip, n, burst, s) && Sample(exchange, n, burst, e);
        }
        if (!ok) break;
        const double e50 = Percentile(e, 0.5), s50 = Percentile(s, 0.5);
        const double e99 = Percentile(e, 0.99), s99 = Percentile(s, 0.99);
        (burst ? burst_p50 : p50).push_back(e50 / s50);
        (burst ? burst_p99 : p99).push_back(e99 / s99);
        if (burst) {
          link_burst_us.push_back(e50 / 1e3);
          socket_burst_us.push_back(s50 / 1e3);
        } else {
          link_us.push_back(e50 / 1e3);
          socket_us.push_back(s50 / 1e3);
          link_p99_us.push_back(e99 / 1e3);
          socket_p99_us.push_back(s99 / 1e3);
        }
      }
    }
    // The pass: 7 reads after an idle frame against one round trip after one, 30 frames a round.
    std::vector<double> pass_ratio, pass_us, pass_socket_us;
    for (int r = 0; ok && r < rounds; ++r) {
      if (r % 2 == 0) {
        ok = SamplePass(exchange, 30, 7, e) && SamplePass(SocketRoundTrip, 30, 1, s);
      } else {
        ok = SamplePass(SocketRoundTrip, 30, 1, s) && SamplePass(exchange, 30, 7, e);
      }
      if (!ok) break;
      const double e50 = Percentile(e, 0.5), s50 = Percentile(s, 0.5);
      pass_ratio.push_back(e50 / s50);
      pass_us.push_back(e50 / 1e3);
      pass_socket_us.push_back(s50 / 1e3);
    }
    std::vector<double> scaling, one_rate, eight_rate;
    for (int r = 0; ok && r < rounds; ++r) {
      double one = -1, eight = -1;
      if (r % 2) {
        one = Throughput(clients, 1, 200);
        eight = Throughput(clients, kScalingClients, 200);
      } else {
        eight = Throughput(clients, kScalingClients, 200);
        one = Throughput(clients, 1, 200);
      }
      if (one <= 0 || eight <= 0) {
        ok = false;
        break;
      }
      one_rate.push_back(one);
      eight_rate.push_back(eight);
      scaling.push_back(eight / one);
    }
    if (!ok) {
      std::fprintf(stderr, "exchange_bench: an exchange failed\n");
    } else {
      const auto us = [](const char* what, const std::vector<double>& v) {
        const Spread s = Summarise(v);
        std::printf("  %s %.2f us (spread %.2f-%.2f)\n", what, s.median, s.low, s.high);
      };
      us("exchange p50, back to back:", link_us);
      us("socket round trip p50, back to back:", socket_us);
      us("exchange p99, back to back:", link_p99_us);
      us("socket round trip p99, back to back:", socket_p99_us);
      us("exchange p50, 7 reads after 3 ms of work:", link_burst_us);
      us("socket round trip p50, 7 after 3 ms of work:", socket_burst_us);
      us("a pass of 7 reads after an idle frame, p50:", pass_us);
      us("one socket round trip after an idle frame, p50:", pass_socket_us);
      const Spread o = Summarise(one_rate), g = Summarise(eight_rate);
      std::printf("  1 client %.0f exchanges/s (spread %.0f-%.0f), 8 clients %.0f (spread "
                  "%.0f-%.0f)\n",
                  o.median, o.low, o.high, g.median, g.low, g.high);
      // A client running flat out and its thread in the peer each spin while the other works:
      // one such pair keeps two CPUs busy, so the CPUs bound the figure at half their number.
      const double pairs = std::min<double>(kScalingClients, scaling_cpus.size() / 2.0);
      std::printf("  on %zu CPUs at most %.1f clients run flat out at once: 8 clients reach "
                  "%.0f%% of %.1f times one\n",
                  scaling_cpus.size(), pairs, 100.0 * g.median / (pairs * o.median), pairs);
      PrintRatio("exchange_vs_socket_ratio", p50);
      PrintRatio("exchange_p99_vs_socket_p99_ratio", p99);
      PrintRatio("exchange_vs_socket_ratio_burst", burst_p50);
      PrintRatio("exchange_p99_vs_socket_p99_ratio_burst", burst_p99);
      PrintRatio("panel_pass_vs_socket_ratio", pass_ratio);
      char note[64];
      std::snprintf(note, sizeof note, " on %zu CPUs", scaling_cpus.size());
      PrintRatio("peer_scaling_ratio", scaling, note);
      code = 0;
    }
  }
  link.LinkClose();
  for (ScalingClient& c : clients) {
    const std::int32_t stop = 0;
    if (c.command_fd >= 0) (void)!write(c.command_fd, &stop, sizeof stop);
  }
  for (ScalingClient& c : clients) {
    if (c.pid > 0) waitpid(c.pid, nullptr, 0);
    close(c.command_fd);
    close(c.result_fd);
  }
  if (echo_fd >= 0) close(echo_fd);
  if (echo > 0) waitpid(echo, nullptr, 0);
  sched_setaffinity(0, sizeof original, &original);
  std::filesystem::remove_all(base);
  std::fflush(stdout);
  return code;
}
