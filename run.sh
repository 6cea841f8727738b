#!/usr/bin/env bash
# Installs what building and running need, builds Luma Quill and starts it.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh
program=build/release/src/app/lumaquill
if [ ! -x "$program" ]; then
    echo "Building Luma Quill. The first build takes a few minutes; later ones only rebuild what changed."
fi
scripts/configure.sh build/release -DLQ_BUILD_TESTS=OFF -DLQ_BUILD_BENCH=OFF
cmake --build build/release --target lumaquill
exec "$program" "$@"
