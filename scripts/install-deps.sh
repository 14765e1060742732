#!/usr/bin/env bash
# Installs the Debian packages the project needs, when missing; says nothing when
# none is.
#
#   scripts/install-deps.sh               the run set: what building and running the
#                                         programs needs (scripts/demo.sh)
#   scripts/install-deps.sh --test        the run set and the test set: tests, fuzzing,
#                                         the PostgreSQL test server, the package checks
#                                         (scripts/test.sh)
#   scripts/install-deps.sh --print SET   prints the packages of SET (run or test), one
#                                         a line, and installs nothing
#
# A package belongs to one set: a library the programs link goes into the run set
# with its -dev package, which brings the run-time library with it (the package test
# checks this against the libraries the built programs need).
set -euo pipefail

# Building and running the programs: compiler, build tools, the libraries' -dev
# packages, the font zurprint draws with, python3 for laying the demo out.
run_packages=(
  build-essential cmake ninja-build pkg-config python3
  libncurses-dev libsqlite3-dev libpq-dev libcairo2-dev libcsv-dev libcli11-dev libxml2-dev
  fonts-dejavu-core glabels-data
)

# Everything else scripts/test.sh uses: unit and end-to-end tests, benchmarks, the
# PostgreSQL test server, the package checks, the fuzz targets.
test_packages=(
  git sqlite3 postgresql
  libgtest-dev libgmock-dev libbenchmark-dev tmux poppler-utils
  cups cups-client printer-driver-cups-pdf
  dpkg-dev man-db groff-base lintian devscripts
  clang libclang-rt-14-dev
)

usage() {
  sed -n '5,12p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

wanted=("${run_packages[@]}")
case "${1:-}" in
  "") ;;
  --test) wanted+=("${test_packages[@]}") ;;
  --print)
    case "${2:-}" in
      run) printf '%s\n' "${run_packages[@]}" ;;
      test) printf '%s\n' "${test_packages[@]}" ;;
      *) usage ;;
    esac
    exit 0
    ;;
  *) usage ;;
esac

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
