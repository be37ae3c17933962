#!/usr/bin/env bash
# The link exchange against zerafinSIM and a bare socket round trip side by side in one run,
# back to back and as 7 reads after 3 ms of CPU work, and the peer's exchanges per second with
# 8 clients against 1, on the CPUs least busy when it starts. Prints the per-figure lines
#   exchange_vs_socket_ratio R (rounds N, spread LOW-HIGH, +-H)
#   exchange_p99_vs_socket_p99_ratio ..., the same two for the burst, peer_scaling_ratio ...
# where R is the median of the rounds' ratios (p50 over p50, p99 over p99).
# Usage: bench/exchange/run.sh BUILD_DIR [ROUNDS]
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR [ROUNDS]}
bin=$build/bin/exchange_bench
[ -x "$bin" ] || { echo "run.sh: $bin not found; build the exchange_bench target" >&2; exit 2; }
exec "$bin" "${2:-15}"
