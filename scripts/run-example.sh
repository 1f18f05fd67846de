#!/usr/bin/env bash
# The main job: installs the dependencies, builds what the job runs (Release,
# in build/release: the example writer, the cache tool, the public library and
# its example; scripts/test.sh builds the rest), writes the bundled example
# scene as a cache file into out/, generates and exports its groomed fur,
# prints what was made (strands, vertices, box) and inspects the cache with
# zkQuorCacheInfo.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

BUILD_DIR=build/release
JOBS="${JOBS:-$(nproc)}"
GENERATOR=()
if command -v ninja >/dev/null 2>&1; then GENERATOR=(-G Ninja); fi
cmake -S . -B "$BUILD_DIR" "${GENERATOR[@]}" -DCMAKE_BUILD_TYPE=Release
cmake --build "$BUILD_DIR" -j "$JOBS" --target quorWriteExampleCache zkQuorCacheInfo zkQuorExternal quorApiExample

OUT=out
TOOL="$BUILD_DIR/src/tools/zkQuorCacheInfo"
CACHE="$OUT/example.fur"

echo "== Writing the example cache, generating the fur and exporting it"
WRITTEN="$("$BUILD_DIR/src/tools/quorWriteExampleCache" -- "$OUT")"
echo "$WRITTEN"
MADE="$(grep '^Generated ' <<<"$WRITTEN" || true)"

echo "== Bounding box stored in the cache (its input data)"
"$TOOL" --file "$CACHE" --fastBoundingBox

echo "== Bounding box computed by executing the graph"
"$TOOL" --file "$CACHE" --bounding_box

echo "== Graph hash at time 0"
"$TOOL" --file "$CACHE" --hashAt 0

echo "== Registered node and sampler types"
"$TOOL" --nodes

echo "== The generated fur as text (first lines of $OUT/example_fur.txt, long lines cut)"
"$TOOL" --file "$CACHE" --asciiout "$OUT/example_fur.txt"
head -n 12 "$OUT/example_fur.txt" | cut -c 1-160

echo "== The cache executed at times 0 and 1 through the public library (libzkQuorExternal)"
"$BUILD_DIR/src/api/quorApiExample" "$CACHE" 0 1

echo
echo "What the graph made:"
echo "  ${MADE:-nothing (see the messages above)}"
echo
echo "Outputs:"
echo "  cache file:              $(pwd)/$CACHE"
echo "  fur (Alembic curves):    $(pwd)/$OUT/example_fur.abc"
echo "  scalp mesh (OBJ):        $(pwd)/$OUT/example_scalp.obj"
echo "  fur as text:             $(pwd)/$OUT/example_fur.txt"
