# Debian packages the project builds, tests and runs with.
WOM_TEST_PACKAGES=(
    cmake g++ clang clang-format pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev libpugixml-dev
    zlib1g-dev libtommath-dev libchromaprint-dev libsndfile1-dev libsqlite3-dev libcpp-httplib-dev
    tinyproxy libxml2-utils python3
    libchromaprint-tools libswresample-dev libavutil-dev libcli11-dev sox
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

# What the demo needs to build and run the product (no test tools).
WOM_DEMO_PACKAGES=(
    cmake g++ pkg-config
    zlib1g-dev libtommath-dev libchromaprint-dev libsndfile1-dev libsqlite3-dev libcpp-httplib-dev
    libswresample-dev libavutil-dev libcli11-dev sox
)
