#!/usr/bin/env bash
# Installs the Debian packages that the tests, benches and fuzzers add to those of install-deps.sh:
# the test frameworks, clang with its sanitizer runtimes, a private X desktop, the programs that
# read back what Luma Quill writes, a sound server, the German locale's source and the load and
# profiling tools of the benches. ccache is used when present, never required.
set -euo pipefail

packages=(
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev ccache
    xvfb xauth xdotool x11-utils openbox
    desktop-file-utils shared-mime-info
    libplist-utils zip unzip libreoffice-writer-nogui unrtf poppler-utils
    gstreamer1.0-tools gstreamer1.0-plugins-base-apps pulseaudio
    python3 chromium python3-websocket
    locales stress-ng linux-perf
)

exec "$(dirname "$0")/install-packages.sh" "${packages[@]}"
