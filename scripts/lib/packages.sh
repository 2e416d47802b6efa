# Debian packages the project builds, tests and runs with.
WOM_TEST_PACKAGES=(
    cmake g++ clang clang-format pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev libpugixml-dev
    zlib1g-dev libtommath-dev libchromaprint-dev libsqlite3-dev libcpp-httplib-dev
    tinyproxy libxml2-utils python3
    libchromaprint-tools libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
    libcli11-dev sox ffmpeg
    dpkg-dev groff-base make
    libpq-dev libssl-dev postgresql haproxy
    chromium prometheus
)

# Installs the packages that are missing; "apt-get update" runs once, only when one is.
wom_install_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
    done
    ((${#missing[@]} == 0)) && return 0
    echo "== installing: ${missing[*]}"
    local sudo=()
    [[ $(id -u) -eq 0 ]] || sudo=(sudo)
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends \
        "${missing[@]}"
}

# Node.js and npm for the admin pages' browser test, from Debian unless a Node.js with its npm is
# there already (a machine's own Node.js may bring npm without Debian's npm package).
wom_install_node() {
    command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1 && return 0
    wom_install_packages nodejs npm
}

# The browser test's npm packages (playwright-core, driving the machine's own Chromium: it
# downloads no browser), exactly as its package-lock.json names them.
wom_install_browser_test_packages() {
    local folder=$1/tests/service/browser
    echo "== npm ci in $folder"
    (cd "$folder" && npm ci --no-audit --no-fund)
}

# What the demo needs to build and run the product (no test tools).
WOM_DEMO_PACKAGES=(
    cmake g++ pkg-config
    zlib1g-dev libtommath-dev libchromaprint-dev libsqlite3-dev libcpp-httplib-dev
    libavformat-dev libavcodec-dev libswresample-dev libavutil-dev libcli11-dev sox
    libpq-dev libssl-dev
)

# The 32-bit Windows tree: the mingw-w64 cross compiler (posix thread model), its zlib, wine to
# run the test programs (32-bit, so the i386 architecture), and dpkg-dev for the Debian sources
# of LibTomMath and cpp-httplib that tree cross-builds.
WOM_WINDOWS_PACKAGES=(
    g++-mingw-w64-i686 libz-mingw-w64-dev wine wine32 dpkg-dev
)

# Adds the i386 architecture when wine32 needs it, then installs the Windows tree's packages.
wom_install_windows_packages() {
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        echo "== adding the i386 architecture for wine32"
        local sudo=()
        [[ $(id -u) -eq 0 ]] || sudo=(sudo)
        "${sudo[@]}" dpkg --add-architecture i386
    fi
    wom_install_packages "${WOM_WINDOWS_PACKAGES[@]}"
}

# The 64-bit Windows tree: the x86-64 cross compiler, its zlib (the same package holds both
# widths) and 64-bit wine; no foreign architecture.
WOM_WINDOWS64_PACKAGES=(
    g++-mingw-w64-x86-64 libz-mingw-w64-dev wine wine64 dpkg-dev
)
