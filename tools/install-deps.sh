#!/usr/bin/env bash
# Installs the Debian packages named on the command line that are missing.
# Debian 12 / Ubuntu: apt-get, as root or through sudo. Elsewhere: says what to install.
set -euo pipefail
missing=()
if command -v dpkg >/dev/null 2>&1 && command -v apt-get >/dev/null 2>&1; then
  for p in "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && exit 0
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -eq 0 ]; then sudo=(); elif command -v sudo >/dev/null 2>&1; then sudo=(sudo); else
    echo "Please install as root: apt-get install ${missing[*]}" >&2; exit 1; fi
  export DEBIAN_FRONTEND=noninteractive
  # Packages of the 32-bit architecture (wine32:i386) need it enabled first.
  if [[ " ${missing[*]}" == *":i386"* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo[@]}" dpkg --add-architecture i386
  fi
  "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq || true
  "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"
else
  echo "This is not a Debian-like system. Please install: a C++20 compiler (GCC 12 or later), CMake 3.25,"
  echo "GoogleTest, Google Benchmark, libpng, SDL2, SDL2_ttf, fontconfig, GTK 3 and Xvfb (for the window test)."
  for tool in cmake c++ pkg-config; do command -v $tool >/dev/null 2>&1 || { echo "missing: $tool" >&2; exit 1; }; done
fi
