#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. Exits non-zero on any failure.
# LQ_SANITIZE=address,undefined ./test.sh builds the tests with those sanitizers. Runs as root or
# as a user who may use sudo; CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL set how many
# jobs build and test at once (default: one per core).
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh
scripts/install-test-deps.sh

export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}
build_dir=build/test
sanitize=${LQ_SANITIZE:-}
if [ -n "$sanitize" ]; then
    build_dir="build/test-${sanitize//,/-}"
fi

scripts/configure.sh "$build_dir" -DLQ_WERROR=ON -DLQ_SANITIZE="$sanitize"
cmake --build "$build_dir"

# The lock under ThreadSanitizer and the archive reader under the fuzzer need clang.
if command -v clang++ > /dev/null; then
    scripts/check-with-clang.sh
fi

export QT_QPA_PLATFORM=offscreen
# The windows and the preferences once more in a locale that writes numbers and dates its own
# way, made for this run in the build folder. Its failures fail the run after the full one.
locales="$PWD/$build_dir/locales"
if [ ! -d "$locales/de_DE.UTF-8" ]; then
    mkdir -p "$locales"
    localedef -i de_DE -f UTF-8 "$locales/de_DE.UTF-8"
fi
locale_status=0
(cd "$build_dir" && LOCPATH="$locales" LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8 \
    ctest -L '^test_(window|preferences)$' --output-on-failure) || locale_status=$?

# Last, so that its summary closes the output.
(cd "$build_dir" && ctest --output-on-failure)
exit "$locale_status"
