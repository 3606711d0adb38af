#!/usr/bin/env bash
# Runs pixelquarry-cli on each file of the hostile corpus alone and prints its outcome, the
# wall time and the peak memory (RSS) of the run, as /usr/bin/time measures them.
# Usage: measure.sh [PIXELQUARRY_CLI]   (default: build/cli/pixelquarry-cli)
# Needs: bash scripts/install-deps.sh bench (for /usr/bin/time, cjpeg and python3).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
cli=${1:-$root/build/cli/pixelquarry-cli}
[ -x "$cli" ] || { echo "no $cli: build first (bash scripts/build.sh)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/big"
python3 "$here/make.py" --big "$work/big"

printf '%-30s %8s %10s  %s\n' file "time/s" "RSS/MiB" outcome
worst_time=0 worst_rss=0
for photo in "$here"/*.jpg "$work"/big/*.jpg; do
  name=$(basename "$photo")
  folder="$work/run"
  rm -rf "$folder" && mkdir "$folder"
  cp --sparse=always "$photo" "$folder/$name"
  # A run needs two listed files; a name with "thumb_" is listed but never opened.
  : >"$folder/thumb_pad.jpg"
  status=0
  /usr/bin/time -o "$work/time" -f '%e %M' "$cli" --quiet --keep-going "$folder" \
    2>"$work/err" || status=$?
  # The last line: before it, time notes a non-zero exit status.
  read -r seconds kib < <(tail -n 1 "$work/time")
  if [ "$status" -eq 0 ]; then
    if djpeg -strict "$folder/thumb_$name" >/dev/null 2>"$work/djpeg"; then
      outcome="thumbnail"
    else
      outcome="thumbnail, but djpeg says: $(head -1 "$work/djpeg")"
    fi
  else
    # "pixelquarry-cli: MESSAGE. (PATH)": the message alone.
    outcome=$(grep -v ' left out$' "$work/err" | head -1 | sed -e 's/^pixelquarry-cli: //' \
      -e 's/ ([^()]*)$//')
    [ -n "$outcome" ] || outcome="exit status $status: $(head -1 "$work/err")"
  fi
  mib=$(awk -v k="$kib" 'BEGIN { printf "%.1f", k / 1024 }')
  printf '%-30s %8s %10s  %s\n' "$name" "$seconds" "$mib" "$outcome"
  worst_time=$(awk -v a="$worst_time" -v b="$seconds" 'BEGIN { print (b > a) ? b : a }')
  worst_rss=$(awk -v a="$worst_rss" -v b="$mib" 'BEGIN { print (b > a) ? b : a }')
done
echo "worst: $worst_time s, $worst_rss MiB"
