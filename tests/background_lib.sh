# The programs a test or a benchmark starts in the background, and its folder (sourced):
#
#   background_at_exit          pids=(); when the script exits, every PID added to pids is
#                               ended and waited for, then the folder in $work is removed

background_at_exit() {
  pids=()
  trap background_cleanup EXIT
}

background_cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
