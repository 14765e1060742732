#!/usr/bin/env bash
# Opens the module on the demo installation:
#
#   scripts/demo.sh [--language CAT|SPA|GLG|OCI] [--date YYYYMMDD] [FOLDER]
#
# It checks the terminal first (the module needs at least 80x25), installs only what
# building and running the programs needs (the run set of scripts/install-deps.sh),
# builds the programs alone (the release preset: no tests, no benchmarks), installs
# them under build/release/stage, and runs plecavun-demo from there: the demo is laid
# out in FOLDER (demo-work/ by default) with the terminal's language and working date
# (default: Catalan, today) and the module opens on it. FOLDER must not exist, be
# empty, or hold an earlier demo, which is replaced by a fresh one.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

usage() {
  echo "Usage: scripts/demo.sh [--language CAT|SPA|GLG|OCI] [--date YYYYMMDD] [FOLDER]" >&2
  exit 2
}

options=()
folder=
while (($#)); do
  case "$1" in
    --language)
      (($# >= 2)) || usage
      case "$2" in
        CAT | SPA | GLG | OCI) ;;
        *) echo "demo.sh: --language: not one of CAT, SPA, GLG, OCI: $2" >&2; exit 2 ;;
      esac
      options+=("$1" "$2")
      shift 2
      ;;
    --date)
      (($# >= 2)) || usage
      if [[ ! $2 =~ ^[0-9]{8}$ ]] || [ "$(date -d "$2" +%Y%m%d 2>/dev/null)" != "$2" ]; then
        echo "demo.sh: --date: not a day of the form YYYYMMDD: $2" >&2
        exit 2
      fi
      options+=("$1" "$2")
      shift 2
      ;;
    -h | --help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "demo.sh: unknown option $1" >&2; usage ;;
    *)
      [ -z "$folder" ] || usage
      folder=$1
      shift
      ;;
  esac
done
folder=${folder:-$top/demo-work}

# The terminal before anything else: nothing is worth installing or building for a
# window the module cannot open in.
if [ ! -t 0 ] || [ ! -t 1 ]; then
  echo "demo.sh: run it in a terminal: the module opens there" >&2
  exit 1
fi
read -r rows columns < <(stty size)
if ((rows < 25 || columns < 80)); then
  echo "demo.sh: this terminal is ${columns}x${rows}; the module needs at least 80x25." \
    "Make the window larger and run it again." >&2
  exit 1
fi

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
stage=$top/build/release/stage
rm -rf "$stage"
cmake --install build/release --prefix "$stage" >/dev/null
exec "$stage/bin/plecavun-demo" "${options[@]}" "$folder"
