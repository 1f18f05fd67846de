#!/usr/bin/env bash
# Installs every system package the build, the tests and the benchmarks need.
# Run as root (or through sudo) on Debian 12.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libtbb-dev
  libhdf5-dev hdf5-tools
  libimath-dev
  libopenimageio-dev
  libosd-dev
  libkseexpr-dev
  tao-pegtl-dev
  libpugixml-dev rapidjson-dev libnanoflann-dev libxxhash-dev
  libboost-all-dev
  qt6-base-dev qt6-5compat-dev qt6-svg-dev
  libgtest-dev libgmock-dev libbenchmark-dev
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${PACKAGES[@]}"
