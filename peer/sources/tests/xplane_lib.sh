# The scripted X-Plane (xplane_stand_in) for the scripts that feed zerafinSIM --xplane (sourced,
# after tests/background_lib.sh and with $work set):
#
#   xplane_start STAND_IN       starts it in the background (its PID in pids), its output in
#                               $work/xp.out, its commands through a fifo on descriptor $xp; sets
#                               port to its UDP port, or calls fail when it has none within 10 s

xplane_start() {
  mkfifo "$work/xp.in"
  "$1" 0 <"$work/xp.in" >"$work/xp.out" 2>"$work/xp.err" &
  pids+=($!)
  exec {xp}>"$work/xp.in"
  local _
  for _ in $(seq 200); do grep -q '^port ' "$work/xp.out" && break; sleep 0.05; done
  port=$(awk '/^port/ { print $2; exit }' "$work/xp.out")
  [ -n "$port" ] || fail "the scripted X-Plane did not start"
}
