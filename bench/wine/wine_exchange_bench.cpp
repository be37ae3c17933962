// An exchange of the link (one 4-byte read and its LinkProcess, as the displays make them) with
// zerafinSIM.exe, next to a bare SendMessageTimeout round trip to wine_echo_window.exe, a window
// of another process that only answers 1; both measured side by side in one run, in rounds that
// alternate which side goes first, the two interleaved call by call. Prints
//   wine_exchange_vs_sendmessage_ratio R (rounds N, spread LOW-HIGH, +-H)
// where R is the median of the rounds' ratios (p50 of the exchange over p50 of the round trip),
// and each side's p50 in microseconds on standard error. Both programs are started from this
// program's folder (zerafinSIM.exe from --sim PATH when given).
//
// Usage: wine_exchange_bench [ROUNDS] [PER_ROUND] [--sim PATH]

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "link/link_os.h"
#include "link/sim_link.h"
#include "link/sim_values.h"
#include "tests/link_win/ready_child.h"

namespace {

double NowUs() {
  static const double per_us = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart) / 1e6;
  }();
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  return static_cast<double>(c.QuadPart) / per_us;
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5));
  return v[i];
}

struct Spread {
  double median, low, high;
};

Spread Summarise(const std::vector<double>& v) {
  return {Percentile(v, 0.5), *std::min_element(v.begin(), v.end()),
          *std::max_element(v.begin(), v.end())};
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 15, per_round = 300;
  std::string sim = ProgramFolder() + "\\zerafinSIM.exe";
  std::vector<std::string> numbers;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--sim" && i + 1 < argc) {
      sim = argv[++i];
    } else {
      numbers.push_back(arg);
    }
  }
  if (numbers.size() > 0) rounds = std::atoi(numbers[0].c_str());
  if (numbers.size() > 1) per_round = std::atoi(numbers[1].c_str());
  if (rounds < 1 || per_round < 10 || numbers.size() > 2) {
    std::fprintf(stderr, "usage: wine_exchange_bench [ROUNDS] [PER_ROUND >= 10] [--sim PATH]\n");
    return 2;
  }

  ReadyChild peer(sim, "--demo", 60000);
  if (!peer.ready()) {
    std::fprintf(stderr, "wine_exchange_bench: %s\n", peer.error().c_str());
    return 1;
  }
  ReadyChild echo(ProgramFolder() + "\\wine_echo_window.exe", "", 60000);
  if (!echo.ready()) {
    std::fprintf(stderr, "wine_exchange_bench: %s\n", echo.error().c_str());
    return 1;
  }

  SimLink link(PlatformLinkOs());
  LinkResult result = kLinkOkay;
  if (!link.LinkOpen(0, result)) {
    std::fprintf(stderr, "wine_exchange_bench: the link did not open: %s\n",
                 ResultMessages[result]);
    return 1;
  }
  HWND echo_window = FindWindowExA(nullptr, nullptr, "ZerafinBenchEcho", nullptr);
  const UINT message = RegisterWindowMessageA(kLinkMessageName);
  if (echo_window == nullptr || message == 0) {
    std::fprintf(stderr, "wine_exchange_bench: no echo window\n");
    return 1;
  }

  std::uint32_t value = 0;
  const auto exchange = [&] {
    LinkResult r = kLinkOkay;
    return link.LinkRead(sim_values::kHeading.offset, 4, &value, r) && link.LinkProcess(r);
  };
  const auto round_trip = [&] {
    DWORD_PTR answer = 0;
    return SendMessageTimeoutA(echo_window, message, 0, 0, SMTO_BLOCK | SMTO_ABORTIFHUNG, 2000,
                               &answer) != 0 &&
           answer == 1;
  };
  // One round: `per_round` calls of each side, interleaved one by one so that both meet the same
  // moment of the machine; which side goes first alternates. The p50 of each side, or false
  // when a call failed.
  std::vector<double> exchange_us, round_trip_us;
  exchange_us.reserve(per_round);
  round_trip_us.reserve(per_round);
  const auto timed = [](const auto& call, std::vector<double>& into) {
    const double start = NowUs();
    if (!call()) return false;
    into.push_back(NowUs() - start);
    return true;
  };
  const auto round = [&](bool exchange_first, double& exchange_p50, double& round_trip_p50) {
    exchange_us.clear();
    round_trip_us.clear();
    for (int i = 0; i < per_round; ++i) {
      const bool ok = exchange_first
                          ? timed(exchange, exchange_us) && timed(round_trip, round_trip_us)
                          : timed(round_trip, round_trip_us) && timed(exchange, exchange_us);
      if (!ok) return false;
    }
    exchange_p50 = Percentile(exchange_us, 0.5);
    round_trip_p50 = Percentile(round_trip_us, 0.5);
    return true;
  };

  // Warm both paths up (the peer maps the block, the caches fill).
  double e = 0, t = 0;
  if (!round(true, e, t)) {
    std::fprintf(stderr, "wine_exchange_bench: a warm-up call failed\n");
    return 1;
  }
  std::vector<double> ratios, exchange_p50, round_trip_p50;
  for (int r = 0; r < rounds; ++r) {
    if (!round(r % 2 == 0, e, t) || t <= 0) {
      std::fprintf(stderr, "wine_exchange_bench: a call failed in round %d\n", r + 1);
      return 1;
    }
    exchange_p50.push_back(e);
    round_trip_p50.push_back(t);
    ratios.push_back(e / t);
  }
  link.LinkClose();

  const Spread es = Summarise(exchange_p50), ts = Summarise(round_trip_p50), q = Summarise(ratios);
  std::fprintf(stderr, "  exchange p50 %.1f us (spread %.1f-%.1f), SendMessageTimeout p50 %.1f us "
               "(spread %.1f-%.1f), %d calls a side a round\n",
               es.median, es.low, es.high, ts.median, ts.low, ts.high, per_round);
  std::printf("wine_exchange_vs_sendmessage_ratio %.3f (rounds %zu, spread %.3f-%.3f, +-%.3f)\n",
              q.median, ratios.size(), q.low, q.high, (q.high - q.low) / 2);
  std::fflush(stdout);
  return 0;
}
