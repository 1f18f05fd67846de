#!/usr/bin/env bash
# Renders the picture of the example's fur shown by the README (docs/example_fur.png) from the outputs of
# scripts/run-example.sh (the fur's text dump out/example_fur.txt and the scalp out/example_scalp.obj), with
# Blender's Cycles. Blender is needed for this picture only, not by the build or the tests
# (Debian: apt-get install blender).
#   scripts/render-example-picture.sh [picture.png]     default docs/example_fur.png
# SAMPLES (default 64) and THREADS (default 6) set the render's samples per pixel and threads.
set -euo pipefail
cd "$(dirname "$0")/.."

PICTURE="${1:-docs/example_fur.png}"
DUMP=out/example_fur.txt
SCALP=out/example_scalp.obj

if ! command -v blender >/dev/null 2>&1; then
  echo "render-example-picture.sh: Blender is not installed (Debian: apt-get install blender)" >&2
  exit 1
fi
for f in "$DUMP" "$SCALP"; do
  if [ ! -f "$f" ]; then
    echo "render-example-picture.sh: $f is missing: run scripts/run-example.sh first" >&2
    exit 1
  fi
done

blender -b --factory-startup --python scripts/render_example_picture.py -- \
  "$DUMP" "$SCALP" "$PICTURE" "${SAMPLES:-64}" "${THREADS:-6}"
test -s "$PICTURE"
echo "Wrote $PICTURE"
