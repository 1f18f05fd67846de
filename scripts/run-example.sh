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

echo "== Writing the example cache, generating the fur and exporting it"
FUR=yes
if ! "$BUILD_DIR/src/tools/quorWriteExampleCache" "$OUT"; then
  # Until the Import, Scatter and Grow nodes are built in, only the cache and
  # the scalp are written.
  FUR=no
  echo "(no fur: the example graph's node types are not built in yet)"
fi

echo "== Bounding box stored in the cache (its input data)"
"$TOOL" --file "$CACHE" --fastBoundingBox

echo "== Graph hash at time 0"
"$TOOL" --file "$CACHE" --hashAt 0

echo "== Registered node and sampler types"
"$TOOL" --nodes

if [ "$FUR" = yes ]; then
  echo "== Bounding box computed by executing the graph"
  "$TOOL" --file "$CACHE" --bounding_box
  echo "== The generated fur as text (first lines of $OUT/example_fur.txt)"
  "$TOOL" --file "$CACHE" --asciiout "$OUT/example_fur.txt"
  head -n 12 "$OUT/example_fur.txt" | cut -c 1-160
fi

echo
echo "Outputs:"
echo "  cache file:              $(pwd)/$CACHE"
echo "  scalp mesh (OBJ):        $(pwd)/$OUT/example_scalp.obj"
if [ "$FUR" = yes ]; then
  echo "  fur (Alembic curves):    $(pwd)/$OUT/example_fur.abc"
  echo "  fur as text:             $(pwd)/$OUT/example_fur.txt"
fi
