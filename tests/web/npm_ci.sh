#!/usr/bin/env bash
# Installs the browser tests' node modules (playwright-core, pngjs) exactly as the lock file
# pins them, into tests/web/node_modules; nothing when they are there already for this lock
# file. The browser is Debian's chromium: playwright downloads none.
set -euo pipefail
cd "$(dirname "$0")"
stamp=node_modules/.zerafin-lock
if [ -f "$stamp" ] && cmp -s package-lock.json "$stamp"; then exit 0; fi
command -v npm >/dev/null || { echo "npm is missing (scripts/install_deps.sh web installs it)" >&2; exit 1; }
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund
cp package-lock.json "$stamp"
