#!/usr/bin/env bash
# Configures a Ninja build of Luma Quill in the folder given first, with the CMake options given
# after it. Compiles through ccache when it is installed.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=$1
shift
# Empty when ccache is missing, which also clears a launcher an earlier run left in the cache.
launcher=$(command -v ccache || true)
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" "$@" > /dev/null
