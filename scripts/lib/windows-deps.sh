# Cross-built dependencies of a Windows tree, made inside that build tree: LibTomMath and
# cpp-httplib (used header-only) from Debian's source packages, GoogleTest from
# /usr/src/googletest.
#
#   wom_windows_deps ROOT BUILD_DIR TRIPLE [httplib]    installs into BUILD_DIR/deps/prefix
#
# TRIPLE is the mingw-w64 target (i686-w64-mingw32 or x86_64-w64-mingw32); cpp-httplib only
# with "httplib", for a tree whose tests serve HTTP in process.
# A stamp per dependency makes a second call cheap.

# apt-get source needs a deb-src line for the archive the binary packages come from.
wom_ensure_deb_src() {
    if apt-cache showsrc libtommath 2>/dev/null | grep -q '^Package:'; then
        return 0
    fi
    local sudo=()
    [[ $(id -u) -eq 0 ]] || sudo=(sudo)
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
        [[ -f $f ]] || continue
        grep -q '^Types:.*\bdeb\b' "$f" || continue
        echo "== adding deb-src entries beside $f"
        sed -e 's/^Types:.*/Types: deb-src/' "$f" |
            "${sudo[@]}" tee "/etc/apt/sources.list.d/wom-src-$(basename "$f")" >/dev/null
    done
    if [[ -f /etc/apt/sources.list ]] && grep -q '^deb ' /etc/apt/sources.list; then
        echo "== adding deb-src lines beside /etc/apt/sources.list"
        sed -n 's/^deb /deb-src /p' /etc/apt/sources.list |
            "${sudo[@]}" tee /etc/apt/sources.list.d/wom-src.list >/dev/null
    fi
    "${sudo[@]}" apt-get update -q
}

# Unpacks Debian's source of PACKAGE into DIR, the version of the installed BINARY package so
# that both trees build against one version; prints the unpacked folder.
wom_debian_source() {
    local package=$1 binary=$2 dir=$3
    wom_ensure_deb_src >&2
    rm -rf "$dir"
    mkdir -p "$dir"
    local version
    version=$(dpkg-query -W -f='${Version}' "$binary" 2>/dev/null || true)
    (cd "$dir" && apt-get source -q "$package${version:+=$version}" 2>&1 |
        grep -v '^W: Download is performed unsandboxed' >&2)
    local src
    src=$(find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1)
    [[ -n $src ]] || { echo "no $package source unpacked" >&2; return 1; }
    echo "$src"
}

wom_windows_tommath() {
    local deps=$1 prefix=$1/prefix triple=$2
    [[ -f $deps/tommath.stamp ]] && return 0
    mkdir -p "$prefix/lib/pkgconfig" "$prefix/include"
    local src version
    src=$(wom_debian_source libtommath libtommath-dev "$deps/src/tommath")
    version=$(dpkg-query -W -f='${Version}' libtommath-dev 2>/dev/null || true)
    make -C "$src" -j "${WOM_JOBS:-$(nproc)}" CC="$triple-gcc-posix" AR="$triple-ar" \
        RANLIB="$triple-ranlib" libtommath.a >"$deps/tommath-build.log" 2>&1 ||
        { tail -n 30 "$deps/tommath-build.log" >&2; return 1; }
    install -m 644 "$src/libtommath.a" "$prefix/lib/"
    install -m 644 "$src/tommath.h" "$prefix/include/"
    local upstream=${version%%-*}
    cat >"$prefix/lib/pkgconfig/libtommath.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: LibTomMath
Description: multi-precision integers, cross-built for $triple
Version: ${upstream:-0}
Libs: -L\${libdir} -ltommath
Cflags: -I\${includedir}
PC
    touch "$deps/tommath.stamp"
}

# The library's own single header works header-only for any target.
wom_windows_httplib() {
    local deps=$1 prefix=$1/prefix
    [[ -f $deps/httplib.stamp ]] && return 0
    local src version
    src=$(wom_debian_source cpp-httplib libcpp-httplib-dev "$deps/src/httplib")
    version=$(dpkg-query -W -f='${Version}' libcpp-httplib-dev 2>/dev/null || true)
    mkdir -p "$prefix/include/cpp-httplib" "$prefix/lib/pkgconfig"
    install -m 644 "$src/httplib.h" "$prefix/include/cpp-httplib/"
    cat >"$prefix/lib/pkgconfig/cpp-httplib.pc" <<PC
prefix=$prefix
includedir=\${prefix}/include/cpp-httplib

Name: cpp-httplib
Description: HTTP library, header-only, for Windows
Version: ${version%%+*}
Libs: -lws2_32
Cflags: -I\${includedir}
PC
    touch "$deps/httplib.stamp"
}

wom_windows_gtest() {
    local root=$1 deps=$2 prefix=$2/prefix toolchain=$3
    [[ -f $deps/gtest.stamp ]] && return 0
    cmake -S /usr/src/googletest -B "$deps/build/googletest" \
        --toolchain "$root/cmake/$toolchain" -DWOM_WINDOWS_DEPS="$prefix" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=ON \
        -DINSTALL_GTEST=ON >"$deps/gtest-build.log" 2>&1 &&
        cmake --build "$deps/build/googletest" -j "${WOM_JOBS:-$(nproc)}" \
            >>"$deps/gtest-build.log" 2>&1 &&
        cmake --install "$deps/build/googletest" >>"$deps/gtest-build.log" 2>&1 ||
        { tail -n 30 "$deps/gtest-build.log" >&2; return 1; }
    touch "$deps/gtest.stamp"
}

wom_windows_deps() {
    local root=$1 build=$2 triple=$3 want=${4:-}
    local deps=$build/deps toolchain
    case $triple in
    i686-w64-mingw32) toolchain=toolchain-mingw32.cmake ;;
    x86_64-w64-mingw32) toolchain=toolchain-mingw64.cmake ;;
    *) echo "no toolchain file for $triple" >&2; return 1 ;;
    esac
    mkdir -p "$deps"
    wom_windows_tommath "$deps" "$triple"
    [[ $want != httplib ]] || wom_windows_httplib "$deps"
    wom_windows_gtest "$root" "$deps" "$toolchain"
}
