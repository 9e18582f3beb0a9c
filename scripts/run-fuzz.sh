#!/usr/bin/env bash
# Runs every libFuzzer target in a build folder for the given seconds, all at once.
# Seeds come from fuzz/corpus/<name> when present; what the run finds stays in a scratch folder.
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=${2:-30}
root=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

shopt -s nullglob
targets=("$build"/fuzz/fuzz_*)
if ((${#targets[@]} == 0)); then
    echo "No fuzz targets."
    exit 0
fi

pids=()
for target in "${targets[@]}"; do
    name=$(basename "$target")
    name=${name#fuzz_}
    mkdir -p "$scratch/$name"
    seeds=()
    [ -d "$root/fuzz/corpus/$name" ] && seeds=("$root/fuzz/corpus/$name")
    (cd "$scratch" && "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
        -print_final_stats=0 "$scratch/$name" "${seeds[@]}" > "$scratch/$name.log" 2>&1) &
    pids+=("$!:$name")
done

failed=0
for entry in "${pids[@]}"; do
    pid=${entry%%:*}
    name=${entry#*:}
    if wait "$pid"; then
        echo "fuzz $name: clean for ${seconds}s"
    else
        echo "fuzz $name: FAILED"
        tail -n 60 "$scratch/$name.log"
        failed=1
    fi
done
exit $failed
