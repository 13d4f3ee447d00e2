#!/usr/bin/env bash
# The Debian packages the project builds, tests and runs with. Later work adds to this one list.
QUORVANE_PACKAGES=(
    g++ cmake ninja-build pkg-config
    libgtest-dev libgmock-dev
    xvfb xauth openbox
    sox flac ffmpeg
    hyperrogue-music drascula-music asc-music singularity-music
    nlohmann-json3-dev libssl-dev libcpp-httplib-dev openssl
    libtag1-dev zlib1g-dev lame python3-mutagen
    libmp3lame-dev libvorbis-dev libogg-dev vorbis-tools
    libflac++-dev libavformat-dev libavcodec-dev libavutil-dev
    libwxgtk3.2-dev wx-common
    libfftw3-dev
    libsoxr-dev libsamplerate0-dev
    portaudio19-dev libgtk-3-dev libxcb1-dev libx11-dev
    ntfs-3g
)

# The fuzz build's compiler and its libFuzzer and sanitizer run-time libraries (CI's fuzz step).
QUORVANE_FUZZ_PACKAGES=(
    clang libclang-rt-14-dev
)

# Installs whatever of the given packages (by default the list above) is missing (needs root or sudo).
quorvane_install_deps() {
    local missing=() wanted=("$@")
    [ ${#wanted[@]} -eq 0 ] && wanted=("${QUORVANE_PACKAGES[@]}")
    for p in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
