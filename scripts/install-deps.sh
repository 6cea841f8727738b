#!/usr/bin/env bash
# Installs the Debian packages that building and running Luma Quill need, and nothing more: what
# the tests add is in install-test-deps.sh.
set -euo pipefail

packages=(
    cmake ninja-build pkg-config g++
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-image-formats-plugins
    libpoppler-qt6-dev libqpdf-dev libplist-dev libxml2-dev libzip-dev libfontconfig-dev
    libenchant-2-dev hunspell-en-us libxcb1-dev
    libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libges-1.0-dev
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
    gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-alsa gstreamer1.0-pulseaudio
)

exec "$(dirname "$0")/install-packages.sh" "${packages[@]}"
