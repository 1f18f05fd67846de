#!/usr/bin/env bash
# The main job: installs the dependencies, builds the project (Release, in
# build/release), writes the bundled example scene as a cache file into out/
# and inspects it with zkQuorCacheInfo.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

BUILD_DIR=build/release
JOBS="${JOBS:-$(nproc)}"
GENERATOR=()
if command -v ninja >/dev/null 2>&1; then GENERATOR=(-G Ninja); fi
cmake -S . -B "$BUILD_DIR" "${GENERATOR[@]}" -DCMAKE_BUILD_TYPE=Release
cmake --build "$BUILD_DIR" -j "$JOBS"

OUT=out
TOOL="$BUILD_DIR/src/tools/zkQuorCacheInfo"
CACHE="$OUT/example.fur"

echo "== Writing the example cache"
"$BUILD_DIR/src/tools/quorWriteExampleCache" "$OUT"

echo "== Bounding box stored in the cache (its input data)"
"$TOOL" --file "$CACHE" --fastBoundingBox

echo "== Registered node and sampler types"
"$TOOL" --nodes

echo
echo "Outputs:"
echo "  cache file: $(pwd)/$CACHE"
