#!/usr/bin/env bash
# The main job: installs the dependencies, builds the project and runs it on
# the bundled example. Until the example scene is wired in, it builds and runs
# the smoke test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR=build/release bash scripts/test.sh -R Smoke
