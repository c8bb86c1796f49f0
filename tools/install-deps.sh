#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# Runs apt-get directly as root, through sudo otherwise; the package index is
# refreshed only when something has to be installed.
set -eu
packages=(
  make cmake ninja-build g++ pkg-config python3 git
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libpcap-dev libpcap0.8
  wine wine64 fonts-wine
  xvfb xauth x11-utils imagemagick xdotool
  nsis
  tcpdump tshark
  # Capture files that other projects recorded (IPv4 and IPv6, pcap and pcapng),
  # replayed and compared with tshark.
  golang-github-google-gopacket-dev python3-dpkt
  # The clock set back under the running program (LD_PRELOAD around Wine).
  faketime
  python3-aiosmtpd
  # ip makes the network namespaces of the mail tests (a server at an address
  # that is not a loopback one) and of the metrics test.
  iproute2
  # The metrics endpoint: promtool reads its exposition, and a real Prometheus
  # scrapes the installed program.
  prometheus
  # TLS for the mail client: OpenSSL natively (and its tool for the tests' own
  # authority); GnuTLS, which Wine's TLS provider loads (only a recommendation of
  # Wine's, so not installed with it here).
  libssl-dev openssl libgnutls30
  # The manual: its compiler (chmcmd) and, for its test, a reader of .chm files.
  fp-utils-3.2.2 python3-chm
  clang-format shellcheck
  # The fuzz tests: clang and the libFuzzer runtime of the release's default clang.
  clang libclang-rt-dev
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
# env sets the variable for the command itself, which sudo's env_reset would drop.
as_root=(env DEBIAN_FRONTEND=noninteractive)
[ "$(id -u)" -eq 0 ] || as_root=(sudo "${as_root[@]}")
# tshark asks whether non-root users may capture; answer no without a prompt.
echo "wireshark-common wireshark-common/install-setuid boolean false" |
  "${as_root[@]}" debconf-set-selections
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
