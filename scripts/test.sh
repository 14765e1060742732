#!/usr/bin/env bash
# Builds everything and runs every test: first the Debian package as a distribution
# builds it (scripts/package.sh: the Release build of the programs alone, with
# dpkg-buildflags' hardening, warnings as errors), then the normal build and its tests
# (the package test checks that package: lintian, hardening-check, the libraries
# against the run set of install-deps, a new office run from its files), then the same
# tests under AddressSanitizer and UndefinedBehaviorSanitizer, then a brief run of
# every fuzz target on its starting inputs (scripts/fuzz.sh; a longer campaign:
# scripts/fuzz.sh --time SECONDS). A throwaway PostgreSQL server on 127.0.0.1 serves
# the PostgreSQL instances of the record manager's suites (and the end-to-end letters
# in the normal build); it is stopped and removed at the end, whether the tests pass
# or not. So is a throwaway CUPS server on 127.0.0.1 with a cups-pdf queue
# (scripts/cups-test-server.sh), which the print program's tests and the end-to-end
# batches print through.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --test

# In /tmp: the server's own user must reach the folder when the tests run as root.
pgdir=$(mktemp -d /tmp/zur-pg.XXXXXX)
cupsdir=$(mktemp -d /tmp/zur-cups.XXXXXX)
trap 'scripts/pg-test-server.sh stop "$pgdir"; scripts/cups-test-server.sh stop "$cupsdir"' EXIT
echo "== PostgreSQL test server"
ZUR_TEST_PG=$(scripts/pg-test-server.sh start "$pgdir")
export ZUR_TEST_PG
echo "   $ZUR_TEST_PG"
echo "== CUPS test server"
ZUR_TEST_CUPS=$(scripts/cups-test-server.sh start "$cupsdir")
export ZUR_TEST_CUPS
echo "   $ZUR_TEST_CUPS"

echo "== release: the package as a distribution builds it (at ${SECONDS}s)"
ZUR_TEST_DEB=$(scripts/package.sh)
export ZUR_TEST_DEB
echo "   $ZUR_TEST_DEB"

jobs=$(nproc)
for preset in default asan; do
  echo "== $preset: configure and build (at ${SECONDS}s)"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  if [ "$preset" = default ]; then
    echo "== default: every target links exactly the libraries its files include"
    python3 scripts/check-links.py build/default
  fi
  echo "== $preset: tests (at ${SECONDS}s)"
  exclude=()
  # Under the sanitizers the end-to-end letters run on SQLite files only: on
  # PostgreSQL they check the same spools as the normal build already did.
  if [ "$preset" = asan ]; then exclude=(-E 'LettersEndToEnd.*/Postgres'); fi
  ctest --preset "$preset" -j "$jobs" "${exclude[@]}"
done
echo "== fuzz: build the fuzz targets and run each briefly (at ${SECONDS}s)"
scripts/fuzz.sh
echo "== all tests passed (in ${SECONDS}s)"
