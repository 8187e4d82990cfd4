#!/usr/bin/env bash
# help_pages_test.sh HELP_DIR SHOTS_DIR WORK_DIR
set -euo pipefail
help=$1 shots=$2 work=$3
fail=0
# Every page the program opens by name.
for page in index.html save-image.html save-animation.html recommended-sizes.html batch-processing.html \
            command-line-batch-mode.html custom-3d-model.html; do
  [ -f "$help/$page" ] || { echo "missing page: $page"; fail=1; }
done
# Every local link and style sheet of every page resolves.
for file in "$help"/*.html; do
  for target in $(grep -o 'href="[^"#]*' "$file" | sed 's/^href="//' | grep -v '^https\?:' | sort -u); do
    [ -f "$help/$target" ] || { echo "$(basename "$file"): broken link $target"; fail=1; }
  done
  grep -q '<title>' "$file" || { echo "$(basename "$file"): no title"; fail=1; }
done
# The save pages name every format their dialog offers, and nothing it does not.
for ext in .png .webp .jpg .gif .bmp; do
  grep -q "$ext" "$help/save-image.html" || { echo "save-image.html: no $ext"; fail=1; }
done
for ext in .webp .apng .gif .swf .avi .mp4 .html; do
  grep -q "$ext" "$help/save-animation.html" || { echo "save-animation.html: no $ext"; fail=1; }
done
! grep -qi "preview size" "$help/save-image.html" || { echo "save-image.html: names no option of the dialog"; fail=1; }
! grep -qi "numbered pictures" "$help/save-animation.html" || { echo "save-animation.html: names no format of the dialog"; fail=1; }
# The pages of dialogs describe what the dialog offers, by the dialog's own words.
for text in "Rotate object" "Rotate camera" "Rotate clockwise" "Rotate counterclockwise"; do
  grep -q "$text" "$help/save-animation.html" || { echo "save-animation.html: no $text"; fail=1; }
done
! grep -qi "the light or the objects\|camera, the light" "$help/save-animation.html" || { echo "save-animation.html: names a movement the dialog does not offer"; fail=1; }
for text in "Recommended Size" "Maximum texture size" "Recommended Texture Sizes" "8192"; do
  grep -q "$text" "$help/recommended-sizes.html" || { echo "recommended-sizes.html: no $text"; fail=1; }
done
! grep -qi "resolution you choose\|for the selected side" "$help/recommended-sizes.html" || { echo "recommended-sizes.html: names an option the dialog does not have"; fail=1; }
[ $fail -eq 0 ] || exit 1
# A screenshot of each page, rendered by the headless browser.
if ! command -v chromium >/dev/null; then
  echo "chromium missing: no screenshots"
  exit 0
fi
# One browser for every page (see help_shots.py), at most two minutes.
timeout 120 python3 "$(dirname "$0")/help_shots.py" "$shots" "$work" "$help"/*.html || fail=1
exit $fail
