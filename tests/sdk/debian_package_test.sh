#!/usr/bin/env bash
# The Debian package of the build tree (cpack -G DEB): exactly the installed files, nothing of
# src/ or the tests; its dependencies computed from the libraries the binaries need; the
# library's soname and shlibs entry; the licence where Debian, pkg-config and CMake look for it;
# and the programs run from the package unpacked into a scratch root.
#
# with WOM_CPACK, WOM_BUILD_DIR, WOM_MULTIARCH, WOM_VERSION and WOM_BUILD_TYPE in the
# environment (see CMakeLists.txt).
set -euo pipefail

work=$(mktemp -d "${TMPDIR:-/tmp}/wom-sdk-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

"$WOM_CPACK" -G DEB --config "$WOM_BUILD_DIR/CPackConfig.cmake" -B "$work/out" \
    >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack"; }
debs=("$work"/out/*.deb)
((${#debs[@]} == 1)) || fail "cpack made ${#debs[@]} packages"
deb=${debs[0]}

lib=usr/lib${WOM_MULTIARCH:+/$WOM_MULTIARCH}
config=$(tr '[:upper:]' '[:lower:]' <<<"${WOM_BUILD_TYPE:-noconfig}")
doc=usr/share/doc/work-order-manager
sort >"$work/expected" <<FILES
usr/bin/wom-host
usr/bin/wom-service
usr/include/zelt/com.h
usr/include/zelt/host.h
usr/include/zelt/module.h
usr/include/zelt/plugin.h
$lib/libwomanager.so -> libwomanager.so.1
$lib/libwomanager.so.1 -> libwomanager.so.$WOM_VERSION
$lib/libwomanager.so.$WOM_VERSION
$lib/zelt/zeltchromaprint.so
$lib/pkgconfig/zelt.pc
$lib/cmake/zelt/zeltConfig.cmake
$lib/cmake/zelt/zeltConfigVersion.cmake
$lib/cmake/zelt/zeltTargets.cmake
$lib/cmake/zelt/zeltTargets-$config.cmake
$doc/LICENSE
$doc/README.md
$doc/README.chromaprint.md
$doc/copyright
usr/share/man/man1/wom-host.1
usr/share/man/man1/wom-service.1
FILES
# Every entry but the folders, as "path" or "path -> target".
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { $1 = $2 = $3 = $4 = $5 = ""; sub(/^ *\.\//, ""); print }' |
    sort >"$work/actual"
diff -u "$work/expected" "$work/actual" || fail "the package's files differ (- expected, + found)"

[[ $(dpkg-deb -f "$deb" Package) == work-order-manager ]] || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in 'libc6 ' 'libchromaprint[0-9]' 'libsqlite3-' 'libtommath[0-9]' 'libavformat[0-9]' 'libavcodec[0-9]' 'libswresample[0-9]' \
    'zlib1g '; do
    grep -Eq "(^|, )$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./shlibs | grep -qx "libwomanager 1 work-order-manager (>= $WOM_VERSION)" ||
    fail "shlibs entry"
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./triggers | grep -qx "activate-noawait ldconfig" ||
    fail "no ldconfig trigger"

root=$work/root
dpkg -x "$deb" "$root"
objdump -p "$root/$lib/libwomanager.so.1" | grep -Eq '^ *SONAME +libwomanager\.so\.1$' ||
    fail "soname"
grep -qx 'License: MIT' "$root/$doc/copyright" || fail "copyright names no MIT licence"
grep -qx '# SPDX-License-Identifier: MIT' "$root/$lib/pkgconfig/zelt.pc" || fail "zelt.pc SPDX line"
grep -qx 'License: MIT' "$root/$lib/pkgconfig/zelt.pc" || fail "zelt.pc License field"
grep -qx '# SPDX-License-Identifier: MIT' "$root/$lib/cmake/zelt/zeltConfig.cmake" ||
    fail "zeltConfig.cmake SPDX line"
# Installed under /usr, wherever the package was staged.
grep -qx 'prefix=/usr' "$root/$lib/pkgconfig/zelt.pc" || fail "zelt.pc prefix is not /usr"

"$root/usr/bin/wom-host" --help >"$work/wom-host.help" || fail "wom-host --help from the package"
grep -q '^Usage: ' "$work/wom-host.help" || fail "wom-host printed no usage"
"$root/usr/bin/wom-service" --help >/dev/null || fail "wom-service --help from the package"
# Once the programs tell their version: wom-host's names the module it finds beside itself,
# the one unpacked with it.
if grep -q -- '--version' "$work/wom-host.help"; then
    "$root/usr/bin/wom-host" --version >"$work/wom-host.version" ||
        fail "wom-host --version from the package"
    grep -qx "wom-host $WOM_VERSION" "$work/wom-host.version" || fail "wom-host's version"
    grep -q "^module $(realpath "$root")/$lib/libwomanager\.so" "$work/wom-host.version" ||
        fail "wom-host does not find the module unpacked beside it: $(cat "$work/wom-host.version")"
    "$root/usr/bin/wom-service" --version | grep -qx "wom-service $WOM_VERSION" ||
        fail "wom-service's version"
fi
echo "$(basename "$deb"): $(wc -l <"$work/actual") files, Depends: $depends"
