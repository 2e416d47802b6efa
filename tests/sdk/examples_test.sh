#!/usr/bin/env bash
# The SDK as an author outside the tree uses it: the build tree installed into a temporary
# prefix, both examples copied out of the tree and built from that prefix alone (pkg-config
# through their Makefiles, or find_package through their CMake projects), then the example host
# run with the example plug-in against the installed wom-service. The service must hold exactly
# one submission, whose fingerprint is the CRC-32 of the track's first ten seconds. A host that
# links the module (linked_host/) is built the same way and must need it by its soname.
#
#   examples_test.sh pkg-config|find-package
# with WOM_CMAKE, WOM_BUILD_DIR, WOM_SOURCE_DIR, WOM_LINKED_HOST_DIR, WOM_MULTIARCH and CC in the
# environment (see CMakeLists.txt).
set -euo pipefail

way=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/wom-sdk-examples.XXXXXX")
service_pid=
cleanup() {
    if [[ -n $service_pid ]]; then
        kill "$service_pid" 2>/dev/null || true
        wait "$service_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*" >&2
    for file in "$work"/*.log "$work"/plugins/wom_log_*.txt; do
        [[ -f $file ]] && { echo "--- $file" >&2; cat "$file" >&2; }
    done
    exit 1
}

prefix=$work/prefix
libdir=$prefix/lib${WOM_MULTIARCH:+/$WOM_MULTIARCH}
"$WOM_CMAKE" --install "$WOM_BUILD_DIR" --prefix "$prefix" >"$work/install.log" ||
    fail "cmake --install"
# The sources alone, so nothing built in the tree comes along.
for example in "$WOM_SOURCE_DIR/examples/host-c" "$WOM_SOURCE_DIR/examples/plugin-c" \
    "$WOM_LINKED_HOST_DIR"; do
    mkdir "$work/${example##*/}"
    cp "$example"/{*.c,CMakeLists.txt} "$work/${example##*/}/"
    [[ ! -f $example/Makefile ]] || cp "$example/Makefile" "$work/${example##*/}/"
done
warnings="-O2 -Wall -Wextra -Werror"

case $way in
pkg-config)
    # Only the prefix's own zelt.pc can be found.
    export PKG_CONFIG_LIBDIR=$libdir/pkgconfig PKG_CONFIG_PATH=
    [[ $(pkg-config --variable=plugindir zelt) == "$libdir/zelt" ]] ||
        fail "plugindir is $(pkg-config --variable=plugindir zelt), not $libdir/zelt"
    [[ -f $(pkg-config --variable=plugindir zelt)/zeltchromaprint.so ]] ||
        fail "no chromaprint plug-in in plugindir"
    for example in plugin-c host-c; do
        make -C "$work/$example" CC="$CC" CFLAGS="$warnings" >>"$work/build.log" 2>&1 ||
            fail "make in $example"
    done
    # A host that links the module rather than loading it takes zelt.pc's Libs.
    # shellcheck disable=SC2046
    "$CC" -std=c99 $(pkg-config --cflags zelt) -o "$work/linked-host" \
        "$work/linked_host/linked_host.c" $(pkg-config --libs zelt) >>"$work/build.log" 2>&1 ||
        fail "linking a host with pkg-config --libs zelt"
    linked=$work/linked-host
    plugin=$work/plugin-c/zeltchecksum.so
    host=$work/host-c/zelt-example-host
    ;;
find-package)
    for example in plugin-c host-c linked_host; do
        "$WOM_CMAKE" -S "$work/$example" -B "$work/$example-build" -DCMAKE_PREFIX_PATH="$prefix" \
            -DCMAKE_C_COMPILER="$CC" -DCMAKE_C_FLAGS="$warnings" \
            -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >>"$work/build.log" 2>&1 ||
            fail "configuring $example"
        found=$(sed -n 's/^zelt_DIR:PATH=//p' "$work/$example-build/CMakeCache.txt")
        [[ $found == "$libdir/cmake/zelt" ]] || fail "$example found zelt in '$found'"
        "$WOM_CMAKE" --build "$work/$example-build" >>"$work/build.log" 2>&1 ||
            fail "building $example"
    done
    linked=$work/linked_host-build/linked-host
    plugin=$work/plugin-c-build/zeltchecksum.so
    host=$work/host-c-build/zelt-example-host
    ;;
*)
    echo "usage: $0 pkg-config|find-package" >&2
    exit 2
    ;;
esac

# The linked host needs the module by its soname and finds it through the loader's path.
objdump -p "$linked" | grep -Eq '^ *NEEDED +libwomanager\.so\.1$' ||
    fail "the linked host does not need libwomanager.so.1"
LD_LIBRARY_PATH=$libdir "$linked" >>"$work/build.log" 2>&1 || fail "the linked host"

mkdir "$work/plugins"
cp "$plugin" "$work/plugins/"

mkfifo "$work/service.out"
"$prefix/bin/wom-service" --db "$work/service.db" --port 0 >"$work/service.out" \
    2>"$work/service.log" &
service_pid=$!
exec 3<"$work/service.out"
if ! read -r -t 20 line <&3 || [[ $line != "listening on "* ]]; then
    fail "wom-service did not start"
fi
export ZELT_REGISTRY=$work/registry.reg
cat >"$ZELT_REGISTRY" <<REG
[HKEY_CURRENT_USER\\Software\\Murlowick]
"sonotype_sdk_logging"=dword:00000001
"opaque_override_url"="http://${line#listening on }/vrsp/1.0"
REG

# Twelve seconds of noise, of which the plug-in fingerprints the first ten.
head -c $((12 * 44100 * 4)) /dev/urandom >"$work/track.pcm"
crc=$(python3 -c 'import sys, zlib; print("%08X" % zlib.crc32(open(sys.argv[1], "rb").read(1764000)))' \
    "$work/track.pcm")

"$host" "$libdir/libwomanager.so.1" "$work/plugins" "$work/track.pcm" >"$work/host.log" 2>&1 ||
    fail "the example host (exit status $?)"
# What the host heard from the module's upload-outcome table, in order.
grep -Eo ': (queued|uploaded)$' "$work/host.log" | tr -d '\n' | grep -qx ': queued: uploaded' ||
    fail "the host did not hear its submission queued, then uploaded"

"$prefix/bin/wom-service" list --db "$work/service.db" >"$work/stored.log" ||
    fail "wom-service list"
grep -q '^1 submission$' "$work/stored.log" || fail "not exactly one submission stored"
grep -q '<FINGERPRINT ALGORITHM="crc32" BYTES="1764000" TRACK_ORDINAL="1">' "$work/stored.log" ||
    fail "no checksum fingerprint stored"
grep -qx " *$crc" "$work/stored.log" || fail "the stored fingerprint is not the track's CRC-32 $crc"
echo "$way: both examples built from $prefix; one submission stored with CRC-32 $crc"
