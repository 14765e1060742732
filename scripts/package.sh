#!/usr/bin/env bash
# Builds the Debian package as a distribution builds one: the release preset (the
# programs, their manual pages and the demo, nothing of the tests), compiled and
# linked with the flags dpkg-buildflags gives with all of Debian's hardening, then
# cpack. Prints the path of the .deb on standard output.
#
#   scripts/package.sh [CMAKE-OPTION...]
#
# For example scripts/package.sh -DZUR_PACKAGE_MAINTAINER="Anna Puig <anna@example.org>"
# (without it: DEBFULLNAME and DEBEMAIL when set). Needs the run set of
# scripts/install-deps.sh and dpkg-dev.
set -euo pipefail
cd "$(dirname "$0")/.."

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# CMake reads no CPPFLAGS: the preprocessor's flags (_FORTIFY_SOURCE) go with the
# compiler's.
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cflags="$(dpkg-buildflags --get CFLAGS) $cppflags"
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $cppflags"
ldflags=$(dpkg-buildflags --get LDFLAGS)

cmake --preset release -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" "$@" >/dev/null
cmake --build --preset release -j "$(nproc)" >&2

out=build/release/package
rm -rf "$out"
cpack -G DEB --config build/release/CPackConfig.cmake -B "$out" >&2
deb=$(ls "$out"/plecavun_*.deb)
echo "$PWD/$deb"
