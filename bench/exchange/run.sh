#!/usr/bin/env bash
# Measures one link exchange against zerafinSIM and a bare socket round trip in the same run
# and prints "exchange_vs_socket_ratio R" (R = exchange time / round-trip time, medians).
# Usage: bench/exchange/run.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR}
bin=$build/bin/exchange_bench
[ -x "$bin" ] || { echo "run.sh: $bin not found; build the exchange_bench target" >&2; exit 2; }
"$bin" --benchmark_format=csv --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true \
  --benchmark_min_time=0.2 2>/dev/null |
  awk -F, '
    $1 ~ /"?BM_LinkExchange_median"?/ { link = $3 }
    $1 ~ /"?BM_SocketRoundTrip_median"?/ { sock = $3 }
    END {
      if (link == "" || sock == "" || sock == 0) { print "run.sh: no benchmark results" > "/dev/stderr"; exit 1 }
      printf "exchange_vs_socket_ratio %.3f\n", link / sock
    }'
