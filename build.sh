#!/usr/bin/env bash
# Builds and runs qelundo from a fresh clone.
#
#   ./build.sh demo    build (release) and run the demonstration program
#   ./build.sh test    build and run the whole test suite: the development
#                      build, then the AddressSanitizer+UBSan build
#
# Installs the Debian packages it needs when they are missing (through sudo
# when not root).
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(cmake ninja-build g++ libboost-dev libgtest-dev libgmock-dev pkg-config)
JOBS=$(nproc 2>/dev/null || echo 2)

missing_packages() {
    local pkg
    for pkg in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" \
            || echo "$pkg"
    done
}

ensure_packages() {
    command -v dpkg-query >/dev/null 2>&1 || return 0   # not Debian: trust the machine
    local missing
    missing=$(missing_packages | tr '\n' ' ')
    [ -z "${missing// /}" ] && return 0
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            sudo=(sudo)
        else
            echo "build.sh: missing packages: $missing" >&2
            echo "build.sh: install them as root: apt-get install $missing" >&2
            exit 1
        fi
    fi
    echo "build.sh: installing $missing"
    if ! { "${sudo[@]}" apt-get update -qq &&
        DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq $missing; }; then
        echo "build.sh: could not install: $missing" >&2
        echo "build.sh: install them by hand: apt-get install $missing" >&2
        exit 1
    fi
}

build() {
    local preset=$1
    shift
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$JOBS" "$@"
}

run_tests() {
    local preset
    for preset in dev asan; do
        echo "== $preset build"
        build "$preset"
        ctest --preset "$preset" -j "$JOBS"
    done
}

run_demo() {
    build release --target qelundo-demo
    ./build/release/examples/qelundo-demo "$@"
}

case "${1:-}" in
demo)
    shift
    ensure_packages
    run_demo "$@"
    ;;
test)
    ensure_packages
    run_tests
    ;;
*)
    echo "usage: $0 demo|test" >&2
    exit 2
    ;;
esac
