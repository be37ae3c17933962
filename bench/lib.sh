# Helpers the benchmark scripts share (sourced).

# The N least busy CPUs over half a second, by /proc/stat, as a taskset list.
bench_idle_cpus() {
  local a b
  a=$(grep '^cpu[0-9]' /proc/stat)
  sleep 0.5
  b=$(grep '^cpu[0-9]' /proc/stat)
  paste <(echo "$a") <(echo "$b") | awk -v n="$1" '{
    half = NF / 2; busy = 0; total = 0
    for (i = 2; i <= half; i++) {
      d = $(i + half) - $i; total += d
      if (i != 5 && i != 6) busy += d  # all but idle and iowait
    }
    print (total > 0 ? busy / total : 1), substr($1, 4)
  }' | sort -g | head -n "$1" | awk '{print $2}' | paste -sd, -
}

# bench_summary NAME UNIT-WORD VALUE...: "NAME M (rounds N, spread LOW-HIGH, +-H)", M the median.
bench_summary() {
  local name=$1 word=$2
  shift 2
  printf '%s\n' "$@" | sort -g | awk -v name="$name" -v word="$word" '{v[NR] = $1} END {
    if (NR == 0) { print name " none"; exit }
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%s %.3f (%s %d, spread %.3f-%.3f, +-%.3f)\n", name, m, word, NR, v[1], v[NR], (v[NR] - v[1]) / 2
  }'
}

# CPU seconds a process has used (every thread), from /proc.
bench_cpu_s() {
  awk -v t="$(getconf CLK_TCK)" '{print ($14 + $15) / t}' "/proc/$1/stat" 2>/dev/null || echo 0
}
