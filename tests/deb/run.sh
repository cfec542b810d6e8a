#!/usr/bin/env bash
# The Debian packages as a distribution would ship them:
#
#   tests/deb/run.sh BUILD_DIR
#   tests/deb/run.sh --prepare-root BUILD_DIR
#
# BUILD_DIR is a build configured with -DQELUNDO_DEBIAN=ON and the prefix /usr
# (the relwithdebinfo preset; ./build.sh deb builds it and runs this). The
# script makes the packages with CPack, fails on any lintian error, installs
# them with apt into a fresh Debian root (debootstrap, minbase) and there
# builds and runs consumers of the core, of the Qt layer (offscreen) and of
# the wx layer (without a display) through find_package and through
# pkg-config, with no CMAKE_PREFIX_PATH or LD_LIBRARY_PATH, among them programs that call only the undo library or
# only the Qt layer (so that each library must find the others itself).
#
# QELUNDO_DEB_ROOT=system installs them into this machine instead (dpkg),
# builds the consumer against /usr and purges them again; it is also the
# fallback when no fresh root can be made. The prepared root (debootstrap and
# the compilers) is kept in BUILD_DIR/deb/base and copied for every run.
#
# --prepare-root only prepares that root (BUILD_DIR need not be configured
# yet), so that it can be made while something else builds; a run that
# follows finds it ready.
#
# debootstrap takes the mirror this machine's apt already uses for the same
# suite (its sources.list, sources.list.d/*.list or deb822 *.sources);
# QELUNDO_DEB_MIRROR=URI chooses another.
set -euo pipefail

prepare_only=false
if [ "${1:-}" = --prepare-root ]; then
    prepare_only=true
    shift
    mkdir -p "$1"
fi
build_dir=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$build_dir/deb
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
tools=(g++ cmake make pkg-config)
# The Qt layer's consumers: Qt's development files (which its development
# package depends on), prepared once with the compilers.
tools+=(qt6-base-dev)
# The wx layer's consumer: wxWidgets' development files.
tools+=(libwxgtk3.2-dev)

# Prints the first binary ("deb") source of this machine's apt configuration
# that serves the suite given, in either format; nothing when none does.
apt_mirror_for() {
    local wanted=$1 list=/etc/apt/sources.list parts=/etc/apt/sources.list.d
    if command -v apt-config >/dev/null 2>&1; then
        eval "$(apt-config shell list Dir::Etc::sourcelist/f parts Dir::Etc::sourceparts/d)"
    fi
    local files=()
    [ -f "$list" ] && files+=("$list")
    local file
    for file in "${parts%/}"/*.list "${parts%/}"/*.sources; do
        [ -f "$file" ] && files+=("$file")
    done
    [ ${#files[@]} -gt 0 ] || return 0
    awk -v wanted="$wanted" '
        function has(list, word,   n, i, items) {
            n = split(list, items, /[ \t]+/)
            for (i = 1; i <= n; i++) if (items[i] == word) return 1
            return 0
        }
        function usable(uri) { return uri != "" && uri !~ /^cdrom:/ }
        function stanza_end(   n, i, uris) {
            if (has(types, "deb") && has(suites, wanted) && tolower(enabled) != "no") {
                n = split(uris_field, uris, /[ \t]+/)
                for (i = 1; i <= n; i++) if (usable(uris[i])) { print uris[i]; found = 1; exit }
            }
            types = suites = uris_field = enabled = ""
        }
        FNR == 1 { stanza_end(); deb822 = FILENAME ~ /\.sources$/ }
        /^[ \t]*#/ { next }
        deb822 && /^[ \t]*$/ { stanza_end(); next }
        deb822 {
            field = $0; sub(/[ \t]*:.*/, "", field); field = tolower(field)
            value = $0; sub(/^[^:]*:[ \t]*/, "", value)
            if (field == "types") types = value
            else if (field == "suites") suites = value
            else if (field == "uris") uris_field = value
            else if (field == "enabled") enabled = value
            next
        }
        $1 == "deb" {
            line = $0; sub(/^[ \t]*deb[ \t]+/, "", line)
            sub(/^\[[^]]*\][ \t]*/, "", line)   # [arch=... signed-by=...]
            split(line, words, /[ \t]+/)
            if (words[2] == wanted && usable(words[1])) { print words[1]; found = 1; exit }
        }
        END { if (!found) stanza_end() }
    ' "${files[@]}"
}

mirror=${QELUNDO_DEB_MIRROR:-$(apt_mirror_for "$suite")}

make_packages() {
    rm -rf "$work/packages"
    mkdir -p "$work/packages"
    (cd "$build_dir" && cpack -G DEB -B "$work/packages/cpack" >"$work/cpack.log" 2>&1) \
        || { cat "$work/cpack.log" >&2; return 1; }
    mv "$work"/packages/cpack/*.deb "$work/packages/"
    rm -rf "$work/packages/cpack"
    echo "== packages"
    (cd "$work/packages" && for deb in *.deb; do
        echo "$deb: $(dpkg-deb -f "$deb" Depends)"
    done)
}

run_lintian() {
    echo "== lintian"
    local status=0
    lintian --fail-on error "$work"/packages/*.deb >"$work/lintian.log" 2>&1 || status=$?
    # Root is the only user on a CI machine; lintian only mentions it.
    grep -v "running with root privileges" "$work/lintian.log" || true
    [ "$status" -eq 0 ] || { echo "lintian: errors in the packages ($status)" >&2; return 1; }
    echo "lintian: no error"
}

# A minimal Debian with the compilers; made once per build tree.
prepare_base() {
    local base=$work/base
    # A root prepared with other tools is prepared again.
    [ "$(cat "$base/.qelundo-ready" 2>/dev/null)" = "${tools[*]}" ] && return 0
    rm -rf "$base"
    if [ -z "$mirror" ]; then
        echo "deb: apt on this machine names no source for $suite;" \
            "QELUNDO_DEB_MIRROR=URI names one" >&2
        return 1
    fi
    echo "== debootstrap $suite from $mirror"
    debootstrap --variant=minbase "$suite" "$base" "$mirror" >"$work/debootstrap.log" 2>&1 \
        || { tail -n 20 "$work/debootstrap.log" >&2; rm -rf "$base"; return 1; }
    chroot "$base" sh -c "apt-get update -qq && DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends ${tools[*]}" >>"$work/debootstrap.log" 2>&1 \
        || { tail -n 20 "$work/debootstrap.log" >&2; rm -rf "$base"; return 1; }
    echo "${tools[*]}" >"$base/.qelundo-ready"
}

# Runs the consumer's build in the root given (/ for this machine), where the
# packages are installed.
consumer_script() {
    cat <<'SCRIPT'
set -eu
unset CMAKE_PREFIX_PATH LD_LIBRARY_PATH PKG_CONFIG_PATH
export QT_QPA_PLATFORM=offscreen
cd /tmp/qelundo-consumer
cmake -S . -B build >/dev/null
cmake --build build >/dev/null
for program in consumer undo-only qt-consumer qt-only wx-consumer; do
    echo "find_package $program: $(./build/$program)"
done
g++ -std=c++17 consumer.cpp $(pkg-config --cflags --libs qelundo) -o consumer-pc
echo "pkg-config:   $(./consumer-pc)"
g++ -std=c++17 -fPIC qt_only.cpp $(pkg-config --cflags --libs qelundo-qt) -o qt-only-pc
echo "pkg-config:   $(./qt-only-pc)"
g++ -std=c++17 wx_consumer.cpp $(pkg-config --cflags --libs qelundo-wx) -o wx-consumer-pc
echo "pkg-config:   $(./wx-consumer-pc)"
# The programs that call one library alone list only it.
needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(libq[a-z-]*\)\.so.*/\1/p' | tr '\n' ' '; }
for program in build/undo-only build/qt-only qt-only-pc; do
    echo "$program needs: $(needed "$program")"
done
[ "$(needed build/undo-only)" = "libqelundo " ]
[ "$(needed build/qt-only)" = "libqelundo-qt " ]
[ "$(needed qt-only-pc)" = "libqelundo-qt " ]
SCRIPT
}

copy_consumer() {
    local target=$1/tmp/qelundo-consumer
    rm -rf "$target"
    mkdir -p "$target"
    cp "$source_dir/tests/deb/find_package/CMakeLists.txt" "$source_dir/tests/package/consumer.cpp" \
        "$source_dir/tests/package/undo_only.cpp" "$target/"
    cp "$source_dir/tests/package/qt/consumer.cpp" "$target/qt_consumer.cpp"
    cp "$source_dir/tests/package/qt/qt_only.cpp" "$target/"
    cp "$source_dir/tests/package/wx/consumer.cpp" "$target/wx_consumer.cpp"
}

test_in_fresh_root() {
    prepare_base || return 2
    local root=$work/root
    rm -rf "$root"
    cp -a "$work/base" "$root"
    mkdir -p "$root/tmp/qelundo-debs"
    cp "$work"/packages/*.deb "$root/tmp/qelundo-debs/"
    echo "== install into a fresh root ($suite, minbase)"
    # apt resolves the dependencies the packages declare (libboost-dev, libc6, ...).
    chroot "$root" sh -c 'DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
        /tmp/qelundo-debs/*.deb' >"$work/install.log" 2>&1 \
        || { tail -n 30 "$work/install.log" >&2; return 1; }
    copy_consumer "$root"
    chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root sh -c "$(consumer_script)"
    rm -rf "$root"
}

test_in_this_system() {
    local packages
    packages=$(for deb in "$work"/packages/*.deb; do dpkg-deb -f "$deb" Package; done)
    if dpkg-query -W $packages >/dev/null 2>&1; then
        echo "deb: the packages are installed here already; purge them first" >&2
        return 1
    fi
    echo "== install into this system (purged afterwards)"
    # shellcheck disable=SC2064
    trap "dpkg --purge $(echo $packages) >/dev/null 2>&1 || true" EXIT
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$work"/packages/*.deb \
        >"$work/install.log" 2>&1 || { tail -n 30 "$work/install.log" >&2; return 1; }
    copy_consumer ""
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root sh -c "$(consumer_script)"
    rm -rf /tmp/qelundo-consumer
}

if "$prepare_only"; then
    mkdir -p "$work"
    prepare_base
    exit
fi
make_packages
run_lintian
status=0
if [ "${QELUNDO_DEB_ROOT:-fresh}" = system ]; then
    test_in_this_system
else
    test_in_fresh_root || status=$?
    if [ "$status" -eq 2 ]; then
        echo "deb: no fresh root could be made (debootstrap from ${mirror:-no mirror} failed);" \
            "installing into this system instead" >&2
        test_in_this_system
    elif [ "$status" -ne 0 ]; then
        exit "$status"
    fi
fi
echo "deb: packages installed, consumer built and run against the system paths"
