#!/bin/sh
# dev/packages.sh start|test: installs from Debian's packages what the start
# or the test command needs and this machine lacks. As root it runs apt-get
# itself, otherwise through sudo when there is one; else it prints the one
# apt-get line to run and fails.
set -eu

# To build: the compiler, CMake and Ninja, GoogleTest, OpenSSL (HTTPS).
build="cmake ninja-build g++ libgtest-dev libssl-dev"
case ${1:-} in
    # To use: a pager and an editor for the helper scripts.
    start) want="$build less" ;;
    # To test: Python for the end-to-end sessions, dpkg-dev and file for the
    # package, groff and man-db for the manual pages.
    test) want="$build python3 dpkg-dev file groff-base man-db" ;;
    *) echo "usage: dev/packages.sh start|test" >&2; exit 2 ;;
esac

installed() {
    [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]
}
missing=
for p in $want; do
    installed "$p" || missing="$missing $p"
done
if [ "$1" = start ] && ! command -v nano >/dev/null 2>&1 && ! command -v vi >/dev/null 2>&1; then
    missing="$missing nano"
fi
[ -n "$missing" ] || exit 0

missing=${missing# }
if [ "$(id -u)" = 0 ]; then
    as=
elif command -v sudo >/dev/null 2>&1; then
    as=sudo
else
    echo "Missing Debian packages; as root, run:" >&2
    echo "  apt-get update && apt-get install -y $missing" >&2
    exit 1
fi
echo "Installing from Debian: $missing"
$as env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$as env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing >/dev/null
