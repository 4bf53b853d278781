#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package as a distribution builds one: for /usr, with
# the compiler and linker flags of dpkg-buildflags (hardening included),
# stripped as dh_strip strips, and reproducibly: the time stamps of the
# last commit (SOURCE_DATE_EPOCH), the source and build directories mapped
# out of the binaries, so that two builds of one commit give the same bytes.
# Usage: package.sh <source dir> <build dir> [jobs]
set -euo pipefail
source_dir=$(cd "${1:?usage: package.sh <source dir> <build dir> [jobs]}" && pwd)
mkdir -p "${2:?usage: package.sh <source dir> <build dir> [jobs]}"
build_dir=$(cd "$2" && pwd)
jobs=${3:-4}

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null || stat -c %Y "$source_dir/CMakeLists.txt")
fi
export SOURCE_DATE_EPOCH
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# dpkg-buildflags maps the directory it runs in (the source) out of the
# debugging information; the build directory is mapped after it, so that
# its own paths (inside the source or not) win.
flags() { (cd "$source_dir" && dpkg-buildflags --get "$1"); }
cxxflags="$(flags CPPFLAGS) $(flags CXXFLAGS) -ffile-prefix-map=$build_dir=."
ldflags=$(flags LDFLAGS)

cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DVESP_PACKAGE=ON -DVESP_TESTS=OFF -DVESP_BENCH=OFF -DCMAKE_CXX_FLAGS="$cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags"
cmake --build "$build_dir" -j "$jobs" --target package
