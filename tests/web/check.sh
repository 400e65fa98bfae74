#!/usr/bin/env bash
# The page as a user gets it: installs the page's npm packages from the
# lock file (npm ci; no browser is downloaded), builds it with the web
# workflow without a warning, checks that it is one file that loads
# nothing else and that a second build gives the same bytes, then runs the
# page's tests: the line discipline and the page's poll under node, the
# line discipline against Linux's for the same keys (through the native
# program, the play build, on a pseudo-terminal), and the page from
# file:// and HTTP in headless Chromium and Firefox ESR and in WebKitGTK
# on an Xvfb of its own, the system's own browsers.
# It installs nothing itself: it needs the packages of the web line of
# tests/packages, and npm.
set -euo pipefail
# shellcheck source=tests/checks.sh
source "$(dirname "$0")/../checks.sh"
start_check

echo "-- the page's packages (node $(node --version), npm $(npm --version))"
(cd web && npm ci --no-audit --no-fund) > "$work/npm.log" 2>&1 || fail "npm ci: $(cat "$work/npm.log")"

echo "-- the page"
rm -rf build/web
workflow web
page=build/web/scorekeeper.html
# Everything is inline: no element loads a script, a style or anything else.
if grep -nE '<(script|img|iframe)[^>]* src=|<link[^>]* href=' "$page"; then fail "$page loads other files"; fi
echo "   $page: $(wc -c < "$page") bytes, nothing loaded from elsewhere"

builds_the_same web scorekeeper.html

echo "-- the native program, to type the same keys into on a pseudo-terminal"
workflow play

webkit=$(dpkg-query -W -f '${Version}' libwebkit2gtk-4.1-0 2>/dev/null || echo none)
echo "-- the page's tests: $(chromium --version 2>/dev/null || echo no chromium), $(firefox-esr --version 2>/dev/null || echo no firefox-esr), WebKitGTK $webkit"
SCOREKEEPER_BROWSERS=chromium,firefox,webkit SCOREKEEPER_PAGE=$source_dir/$page SCOREKEEPER=$source_dir/build/play/scorekeeper \
    timeout 900 node --test --test-reporter=tap web/test/*.test.mjs > "$work/tests.log" 2>&1 ||
    fail "the page's tests: $(cat "$work/tests.log")"
grep -E '^# (tests|pass|fail|skipped)' "$work/tests.log"
