#!/usr/bin/env bash
# Runs one browser test or benchmark script with node; exit 77 (skipped) when node is missing.
# Usage: tests/web/run_node.sh SCRIPT.js ARGS...
command -v node >/dev/null || { echo "skipped: no node (scripts/install_deps.sh web installs it)"; exit 77; }
exec node "$@"
