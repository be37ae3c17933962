#!/usr/bin/env bash
# Measures one link exchange against zerafinSIM and a bare socket round trip in the same run
# and prints "exchange_vs_socket_ratio R" (R = exchange time / round-trip time). Each is run in
# 15 short repetitions, interleaved at random, and the fastest repetition of each counts: on a
# shared machine that is the measure least disturbed by other load.
# Usage: bench/exchange/run.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR}
bin=$build/bin/exchange_bench
[ -x "$bin" ] || { echo "run.sh: $bin not found; build the exchange_bench target" >&2; exit 2; }
"$bin" --benchmark_format=csv --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true \
  --benchmark_min_time=0.1 2>/dev/null |
  awk -F, '
    $1 ~ /"?BM_LinkExchange_min"?/ { link = $3 }
    $1 ~ /"?BM_SocketRoundTrip_min"?/ { sock = $3 }
    END {
      if (link == "" || sock == "" || sock == 0) { print "run.sh: no benchmark results" > "/dev/stderr"; exit 1 }
      printf "exchange_vs_socket_ratio %.3f\n", link / sock
    }'
