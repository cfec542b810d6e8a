#!/usr/bin/env bash
# Builds and runs qelundo from a fresh clone.
#
#   ./build.sh demo      build (release) and run the demonstration program
#   ./build.sh demo-qt [FILE]  build (release) and run the Qt shapes editor; without
#                        a display (or with FILE) it renders a scripted session
#                        offscreen and writes a PNG screenshot (FILE, default
#                        build/release/qelundo-qt-editor.png)
#   ./build.sh demo-imgui [FILE]  build (release) and run the ImGui scene editor
#                        (GLFW + OpenGL 3); without a display (or with FILE) it
#                        renders a scripted session under Xvfb with Mesa's
#                        software OpenGL and writes a PNG screenshot (FILE,
#                        default build/release/qelundo-imgui-editor.png)
#   ./build.sh demo-wx [FILE]  build (release) and run the wx list editor; without
#                        a display (or with FILE) it runs a scripted session
#                        under Xvfb and writes a PNG screenshot (FILE, default
#                        build/release/qelundo-wx-editor.png)
#   ./build.sh test      build and run the whole test suite: the development
#                        build, the AddressSanitizer+UBSan build (clang), then the
#                        optimised build with debug information (as shipped;
#                        it holds the ABI check)
#   ./build.sh clang     the development build and its test suite with clang++
#   ./build.sh lint      clang-tidy (.clang-tidy) over the library; fails on a finding
#   ./build.sh format-check  fails when a source differs from .clang-format's layout
#                        (./build.sh format rewrites them)
#   ./build.sh deb       the Debian packages (CPack) checked with lintian, then
#                        installed and used by a consumer (tests/deb/run.sh)
#   ./build.sh deb-root  only prepare the fresh Debian root that `deb` installs
#                        the packages into (debootstrap, kept in the shipped
#                        build's directory), e.g. while something else builds
#   ./build.sh deps      install every Debian package that test, lint,
#                        format-check, fuzz*, deb and deb-root need (CI runs it
#                        first, so that no later step calls apt alongside another)
#   ./build.sh tsan      the test suite under ThreadSanitizer
#   ./build.sh valgrind  every test program under valgrind memcheck
#   ./build.sh fuzz [S]  the model-based fuzzer for S seconds (default 60)
#   ./build.sh fuzz-imgui [S]  the ImGui tools' fuzzer: sessions of real input
#                        against a model of the states seen, its own corpus
#   ./build.sh fuzz-budget [S]  the fuzzer of the memory budget and live limits,
#                        with its own corpus
#   ./build.sh fuzz-groups [S]  the fuzzer with the step-building operations
#                        (coalescing, group scopes) and its own corpus
#   ./build.sh fuzz-linked [S]  the fuzzer of linked steps across several histories
#   ./build.sh coverage  line and branch coverage of the library (gcovr)
#   ./build.sh abi-baseline  record the ABI of the optimised libraries with debug
#                        information in abi/ (on purpose, after an intended change)
#   ./build.sh bench     the benchmark against the contract floor, Qt's undo
#                        stack and wxWidgets' command processor (release
#                        build; extra arguments go to it)
#   ./build.sh bench-imgui  the ImGui history panel per frame at 10, 1,000 and
#                        100,000 steps, and the edit helper during a drag
#   ./build.sh bench-wx [N]  the Edit menu and the history list (History +
#                        HistoryListCtrl) against wxCommandProcessor with its
#                        edit menu, under Xvfb, N repetitions (default 5)
#   ./build.sh bench-budget  the memory budget's rows: trims by cost, a live level
#                        limit, the bookkeeping against count-only trimming, heap
#   ./build.sh bench-qt [N]  the history list (History + HistoryView) against
#                        QUndoStack + QUndoView, N repetitions (default 7)
#   ./build.sh bench-linked  a linked step across 2 and 8 histories against the
#                        same parts posted separately (release build)
#
# Installs the Debian packages it needs when they are missing (through sudo
# when not root).
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(cmake ninja-build g++ libboost-dev libgtest-dev libgmock-dev pkg-config doxygen
    abigail-tools)
# Qt 6 for the optional qelundo-qt library, its tests and the shapes editor;
# lrelease builds the translations; a font for the offscreen platform.
QT_PACKAGES=(qt6-base-dev qt6-l10n-tools fonts-dejavu-core)
# wxWidgets 3.2 for the optional qelundo-wx library and the wx editor; Xvfb
# gives its widget tests a display; msgfmt builds its catalogues.
WX_PACKAGES=(libwxgtk3.2-dev xvfb gettext)
# Dear ImGui for the optional qelundo-imgui library and its tests; GLFW,
# Mesa's OpenGL, Xvfb and stb_image_write for the scene editor's screenshot.
IMGUI_PACKAGES=(libimgui-dev libglfw3-dev libgl-dev libgl1-mesa-dri libstb-dev xvfb xauth)
# clang++ and its sanitizer and libFuzzer runtimes: the ASan+UBSan build, the
# fuzzers, the clang build and the lint.
CLANG_PACKAGES=(clang libclang-rt-dev)
# The Debian package test: CPack's tools, lintian and debootstrap.
DEB_PACKAGES=(dpkg-dev lintian file debootstrap)
JOBS=$(nproc 2>/dev/null || echo 2)

missing_packages() {
    local pkg
    for pkg in "${PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" \
            || echo "$pkg"
    done
}

# ensure_packages [extra package...]
ensure_packages() {
    command -v dpkg-query >/dev/null 2>&1 || return 0   # not Debian: trust the machine
    local missing
    missing=$(missing_packages "$@" | tr '\n' ' ')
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
    for preset in dev asan relwithdebinfo; do
        echo "== $preset build"
        build "$preset"
        ctest --preset "$preset" -j "$JOBS"
    done
}

run_tsan() {
    build tsan
    ctest --preset tsan -j "$JOBS"
}

run_valgrind() {
    build dev
    local program failed=0
    for program in build/dev/tests/*Test build/dev/tests/fuzz/HistoryFuzzerReplay \
        build/dev/tests/fuzz/GroupsFuzzerReplay build/dev/tests/fuzz/LinkedStepFuzzerReplay \
        build/dev/tests/fuzz/BudgetFuzzerReplay; do
        echo "== valgrind $program"
        # The allocation-failure test replaces operator new; valgrind's own
        # replacement would hide it.
        case "$program" in *AllocationFailureTest) continue ;; esac
        local args=()
        case "$program" in
        *HistoryFuzzerReplay) args=(tests/fuzz/corpus --random 300) ;;
        *GroupsFuzzerReplay) args=(tests/fuzz/corpus-groups --random 300) ;;
        *LinkedStepFuzzerReplay) args=(tests/fuzz/corpus-linked --random 300) ;;
        *BudgetFuzzerReplay) args=(tests/fuzz/corpus-budget --random 300) ;;
        esac
        valgrind --quiet --error-exitcode=1 --leak-check=full --show-leak-kinds=definite,indirect,possible \
            --errors-for-leak-kinds=definite,indirect,possible "$program" "${args[@]}" >/dev/null \
            || { echo "valgrind: $program failed" >&2; failed=1; }
    done
    [ "$failed" -eq 0 ] && echo "valgrind: no error, no leak"
    return "$failed"
}

run_fuzz() {
    run_fuzz_target HistoryFuzzer tests/fuzz/corpus "$@"
}

run_fuzz_imgui() {
    run_fuzz_target ImGuiSessionFuzzer tests/fuzz/corpus-imgui "$@"
}

run_fuzz_groups() {
    run_fuzz_target GroupsFuzzer tests/fuzz/corpus-groups "$@"
}

run_fuzz_linked() {
    run_fuzz_target LinkedStepFuzzer tests/fuzz/corpus-linked "$@"
}

run_fuzz_budget() {
    run_fuzz_target BudgetFuzzer tests/fuzz/corpus-budget "$@"
}

# run_fuzz_target TARGET CORPUS [SECONDS]
run_fuzz_target() {
    local target=$1 corpus=$2
    shift 2
    local seconds=${1:-60}
    build fuzz --target "$target"
    local work
    work=$(mktemp -d)
    cp "$corpus"/* "$work"/ 2>/dev/null || true
    echo "== fuzzing for $seconds s (new inputs go to $work)"
    local status=0
    ./build/fuzz/tests/fuzz/"$target" -max_total_time="$seconds" -max_len=512 \
        -print_final_stats=1 -artifact_prefix="$work/" "$work" >"$work.log" 2>&1 || status=$?
    grep -E "^(Done|stat::number_of_executed_units|stat::average_exec_per_sec)" "$work.log" || true
    if [ "$status" -ne 0 ]; then
        tail -n 40 "$work.log" >&2
        echo "fuzz: the fuzzer failed ($status); inputs and log in $work" >&2
        return 1
    fi
    echo "fuzz: no difference from the model"
}

# Coverage of every library, by file; then the core, qelcore and the Qt
# layer must reach 100 % of their lines and 95 % of their branches. A line
# that no test can run is excluded in place with its reason (GCOVR_EXCL_LINE,
# GCOVR_EXCL_BR_LINE for its branches, GCOVR_EXCL_START/STOP).
run_coverage() {
    # Old counts (also from the test discovery during the build) are dropped.
    [ -d build/coverage ] && find build/coverage -name '*.gcda' -delete
    build coverage
    find build/coverage -name '*.gcda' -delete
    ctest --preset coverage -j "$JOBS" >/dev/null
    local options=(--root . --exclude-throw-branches --exclude-unreachable-branches)
    gcovr "${options[@]}" --filter 'src/' --txt build/coverage/coverage.txt build/coverage
    cat build/coverage/coverage.txt
    echo "== the core, qelcore and the Qt layer (at least 100 % of lines, 95 % of branches)"
    gcovr "${options[@]}" --filter 'src/[^/]*$' --filter 'src/qelcore/' --filter 'src/qt/' \
        --txt build/coverage/library.txt --print-summary \
        --fail-under-line 100 --fail-under-branch 95 build/coverage
}

# The baselines come from the build that is shipped and checked
# (relwithdebinfo), without source lines or build paths, which change without
# an ABI change. abi/README.md names the compiler they were recorded with.
run_abi_baseline() {
    build relwithdebinfo --target qelcore qelundo
    local library
    for library in qelcore qelundo; do
        cmake -DRECORD=ON -DABIDW="$(command -v abidw)" -DHEADERS=include \
            -DLIBRARY="build/relwithdebinfo/lib$library.so" -DBASELINE="abi/lib$library.abi" \
            -P tests/CheckAbi.cmake
    done
    write_abi_readme
}

write_abi_readme() {
    local cache=build/relwithdebinfo/CMakeCache.txt compiler abigail
    compiler=$("$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$cache")" --version | head -n 1)
    abigail=$(abidw --version | awk '{print $2}')
    cat >abi/README.md <<EOF
# ABI baselines

\`libqelcore.abi\` and \`libqelundo.abi\` describe the public ABI of the shared
libraries as shipped: the \`relwithdebinfo\` preset (RelWithDebInfo, \`-O2 -g\`).
The tests \`abi.qelcore\` and \`abi.qelundo\` of that build (run by
\`./build.sh test\`) compare the built libraries with them and fail on any
change but an addition.

Recorded with (\`./build.sh abi-baseline\` writes this file):

- compiler: $compiler, $(uname -m)
- libabigail $abigail (\`tests/CheckAbi.cmake\` has the abidw options: public types
  only, no source locations or build paths)

The check runs only in a GCC build: the baselines hold for this GCC major
version. Other compilers or versions may describe the same ABI with different
debug information; after an intended ABI change, or on a newer GCC, record
them again with \`./build.sh abi-baseline\` and commit.
EOF
}

run_bench() {
    build bench
    ./build/bench/benchmarks/qelundo-benchmark "$@"
}

run_bench_budget() {
    build bench
    ./build/bench/benchmarks/qelundo-budget-benchmark "$@"
}

run_clang() {
    echo "== clang build"
    build clang
    ctest --preset clang -j "$JOBS"
}

# The library's sources for the lint; the layout check covers every source.
library_sources() {
    find src -name '*.cpp' | sort
}

formatted_sources() {
    find include src tests examples benchmarks \( -name '*.cpp' -o -name '*.h' \) | sort
}

# Each finding is an error. Suppress one only in place, with its reason:
#   // NOLINT(check-name): why
run_lint() {
    cmake --preset lint >/dev/null
    echo "== clang-tidy over the library"
    local log=build/lint/clang-tidy.log
    if ! library_sources | xargs -P "$JOBS" -n 1 clang-tidy -p build/lint --quiet \
        --warnings-as-errors='*' >"$log" 2>&1; then
        grep -v "warnings generated" "$log" >&2
        echo "lint: clang-tidy found the problems above" >&2
        return 1
    fi
    echo "lint: no finding"
}

run_format_check() {
    echo "== clang-format check"
    if ! formatted_sources | xargs clang-format --dry-run -Werror; then
        echo "format-check: ./build.sh format rewrites the files above" >&2
        return 1
    fi
    echo "format-check: every source is formatted"
}

run_format() {
    formatted_sources | xargs clang-format -i
}

# The Debian packages of the shipped build, checked by lintian, then
# installed and used as a host would use them.
run_deb() {
    build relwithdebinfo
    bash tests/deb/run.sh build/relwithdebinfo
}

run_bench_imgui() {
    build bench --target qelundo-imgui-benchmark
    ./build/bench/benchmarks/qelundo-imgui-benchmark "$@"
}

run_bench_linked() {
    build bench --target qelundo-linked-benchmark
    ./build/bench/benchmarks/qelundo-linked-benchmark "$@"
}

run_bench_qt() {
    build bench --target qelundo-qt-benchmark
    ./build/bench/benchmarks/qelundo-qt-benchmark "$@"
}

run_demo_imgui() {
    build release --target qelundo-imgui-editor
    local editor=./build/release/examples/qelundo-imgui-editor
    if [ $# -gt 0 ] || { [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; }; then
        local file=${1:-build/release/qelundo-imgui-editor.png}
        echo "build.sh: no display; rendering the editor under Xvfb"
        LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1280x720x24" "$editor" --screenshot "$file"
    else
        "$editor"
    fi
}

run_bench_wx() {
    build bench --target qelundo-wx-benchmark
    sh examples/wx/run-with-display.sh ./build/bench/benchmarks/qelundo-wx-benchmark "$@"
}

run_demo() {
    build release --target qelundo-demo
    ./build/release/examples/qelundo-demo "$@"
}

run_demo_qt() {
    build release --target qelundo-qt-editor
    local editor=./build/release/examples/qelundo-qt-editor
    if [ $# -gt 0 ] || { [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; }; then
        local file=${1:-build/release/qelundo-qt-editor.png}
        echo "build.sh: no display; rendering the editor offscreen"
        QT_QPA_PLATFORM=offscreen "$editor" --screenshot "$file"
    else
        "$editor"
    fi
}

run_demo_wx() {
    build release --target qelundo-wx-editor
    local editor=./build/release/examples/qelundo-wx-editor
    if [ $# -gt 0 ] || [ -z "${DISPLAY:-}" ]; then
        local file=${1:-build/release/qelundo-wx-editor.png}
        echo "build.sh: running a scripted session of the editor under Xvfb"
        sh examples/wx/run-with-display.sh "$editor" --screenshot "$file"
    else
        "$editor"
    fi
}

case "${1:-}" in
demo)
    shift
    ensure_packages
    run_demo "$@"
    ;;
demo-qt)
    shift
    ensure_packages "${QT_PACKAGES[@]}"
    run_demo_qt "$@"
    ;;
demo-imgui)
    shift
    ensure_packages "${IMGUI_PACKAGES[@]}"
    run_demo_imgui "$@"
    ;;
demo-wx)
    shift
    ensure_packages "${WX_PACKAGES[@]}"
    run_demo_wx "$@"
    ;;
test)
    ensure_packages "${CLANG_PACKAGES[@]}" "${QT_PACKAGES[@]}" "${WX_PACKAGES[@]}" "${IMGUI_PACKAGES[@]}"
    run_tests
    ;;
tsan)
    ensure_packages
    run_tsan
    ;;
valgrind)
    ensure_packages valgrind
    run_valgrind
    ;;
fuzz)
    ensure_packages "${CLANG_PACKAGES[@]}"
    run_fuzz "${2:-60}"
    ;;
fuzz-linked)
    ensure_packages "${CLANG_PACKAGES[@]}"
    run_fuzz_linked "${2:-60}"
    ;;
fuzz-imgui)
    shift
    ensure_packages "${CLANG_PACKAGES[@]}" "${IMGUI_PACKAGES[@]}"
    run_fuzz_imgui "$@"
    ;;
fuzz-budget)
    ensure_packages "${CLANG_PACKAGES[@]}"
    run_fuzz_budget "${2:-60}"
    ;;
fuzz-groups)
    ensure_packages "${CLANG_PACKAGES[@]}"
    run_fuzz_groups "${2:-60}"
    ;;
coverage)
    ensure_packages gcovr "${QT_PACKAGES[@]}" "${WX_PACKAGES[@]}" "${IMGUI_PACKAGES[@]}"
    run_coverage
    ;;
abi-baseline)
    ensure_packages abigail-tools
    run_abi_baseline
    ;;
clang)
    ensure_packages clang "${QT_PACKAGES[@]}" "${WX_PACKAGES[@]}" "${IMGUI_PACKAGES[@]}"
    run_clang
    ;;
lint)
    ensure_packages clang clang-tidy "${QT_PACKAGES[@]}" "${WX_PACKAGES[@]}" "${IMGUI_PACKAGES[@]}"
    run_lint
    ;;
format-check)
    ensure_packages clang-format
    run_format_check
    ;;
format)
    ensure_packages clang-format
    run_format
    ;;
deb)
    ensure_packages "${DEB_PACKAGES[@]}" "${QT_PACKAGES[@]}" "${WX_PACKAGES[@]}"
    run_deb
    ;;
deb-root)
    ensure_packages debootstrap
    bash tests/deb/run.sh --prepare-root build/relwithdebinfo
    ;;
deps)
    ensure_packages "${QT_PACKAGES[@]}" "${WX_PACKAGES[@]}" "${IMGUI_PACKAGES[@]}" \
        "${CLANG_PACKAGES[@]}" clang-tidy clang-format "${DEB_PACKAGES[@]}"
    ;;
bench-linked)
    shift
    ensure_packages libbenchmark-dev
    run_bench_linked "$@"
    ;;
bench)
    shift
    ensure_packages libbenchmark-dev "${QT_PACKAGES[@]}" "${WX_PACKAGES[@]}"
    run_bench "$@"
    ;;
bench-imgui)
    shift
    ensure_packages libbenchmark-dev "${IMGUI_PACKAGES[@]}"
    run_bench_imgui "$@"
    ;;
bench-wx)
    shift
    ensure_packages libbenchmark-dev "${WX_PACKAGES[@]}"
    run_bench_wx "$@"
    ;;
bench-budget)
    shift
    ensure_packages libbenchmark-dev
    run_bench_budget "$@"
    ;;
bench-qt)
    shift
    ensure_packages libbenchmark-dev "${QT_PACKAGES[@]}"
    run_bench_qt "$@"
    ;;
*)
    echo "usage: $0 demo|demo-qt [file]|demo-imgui [file]|demo-wx [file]|test|clang|lint|format-check|format|deb|tsan|valgrind|fuzz [seconds]|fuzz-groups [seconds]|fuzz-imgui [seconds]|fuzz-linked [seconds]|fuzz-budget [seconds]|coverage|bench|bench-budget|bench-qt [n]|bench-wx [n]|bench-imgui|bench-linked|abi-baseline" >&2
    exit 2
    ;;
esac
