#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what building and testing need, once, on a fresh Debian machine.
set -euo pipefail
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v g++ >/dev/null || need+=(g++)
command -v clang++ >/dev/null || need+=(clang)
command -v clang-format >/dev/null || need+=(clang-format)
command -v run-clang-tidy >/dev/null || need+=(clang-tidy)
compgen -G '/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a' >/dev/null || need+=(libclang-rt-dev)
command -v tmux >/dev/null || need+=(tmux)
command -v pgrep >/dev/null || need+=(procps)
command -v Xvfb >/dev/null || need+=(xvfb)
command -v xterm >/dev/null || need+=(xterm)
command -v kitty >/dev/null || need+=(kitty)
command -v mlterm >/dev/null || need+=(mlterm)
command -v import >/dev/null || need+=(imagemagick)
[ -f /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf ] || need+=(fonts-dejavu-core)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
[ -f /usr/include/SDL2/SDL.h ] || need+=(libsdl2-dev)
[ -f /usr/include/zlib.h ] || need+=(zlib1g-dev)
[ -f /usr/include/term.h ] || need+=(libncurses-dev)
[ -f /usr/include/gcrypt.h ] || need+=(libgcrypt20-dev)
[ -f /usr/include/git2.h ] || need+=(libgit2-dev)
command -v git >/dev/null || need+=(git)
[ -f /usr/share/consolefonts/default8x16.psf.gz ] || need+=(console-data)
pkg-config --version >/dev/null 2>&1 || need+=(pkg-config)
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
command -v lintian >/dev/null || need+=(lintian)
command -v desktop-file-validate >/dev/null || need+=(desktop-file-utils)
command -v mandoc >/dev/null || need+=(mandoc)
command -v appstreamcli >/dev/null || need+=(appstream)
command -v xdotool >/dev/null || need+=(xdotool)
[ -f /usr/include/boost/math/distributions/binomial.hpp ] || need+=(libboost-math-dev)
[ -f /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)
[ -f /usr/include/CLI/CLI.hpp ] || need+=(libcli11-dev)
[ -f /usr/include/toml++/toml.h ] || need+=(libtomlplusplus-dev)
python3 -c 'import jsonschema' >/dev/null 2>&1 || need+=(python3-jsonschema)
[ -f /usr/include/cairo/cairo.h ] || need+=(libcairo2-dev)
[ -f /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf ] || need+=(fonts-dejavu-core)
command -v python3 >/dev/null || need+=(python3)
command -v chromium >/dev/null || need+=(chromium)
# The Windows build (make windows) and its tests under wine.
command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64-posix)
[ -f /usr/x86_64-w64-mingw32/lib/libgcrypt.a ] || need+=(libgcrypt-mingw-w64-dev)
[ -x /usr/lib/wine/wine64 ] || need+=(wine64)
# The tester on Linux and in wine's console under one clock that stands still.
command -v faketime >/dev/null || need+=(faketime)
# The Windows programs' icon packed for their resources (make windows).
command -v icotool >/dev/null || need+=(icoutils)
if [ ${#need[@]} -gt 0 ]; then
  echo "Installing: ${need[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq "${need[@]}" >/dev/null
fi
