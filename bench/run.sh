#!/usr/bin/env bash
# Runs both benchmark programs of a build folder, each keeping its results as JSON beside its
# usual output, and ends with the one summary table of every figure against its goal
# (bench/goals.json). The summary only shows; a benchmark program that stops before its end
# still gets the summary printed, and then its status is the run's.
#
#   bench/run.sh BUILD-FOLDER [--benchmark_filter=REGEX]
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: $0 BUILD-FOLDER [benchmark arguments…]}
shift
results="$build/results"
mkdir -p "$results"
rm -f "$results"/*.json

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
bash "$root/scripts/with-keyring.sh" "$build/bench/vellumbry_bench" \
    --benchmark_out="$results/kit.json" --benchmark_out_format=json "$@"
kit=$?
bash "$root/scripts/with-keyring.sh" bash "$root/scripts/with-xvfb.sh" "$build/bench/vellumbry_ui_bench" \
    --benchmark_out="$results/windows.json" --benchmark_out_format=json "$@"
windows=$?

python3 "$root/bench/summary.py" "$root/bench/goals.json" "$results"/*.json \
    --status "vellumbry_bench=$kit" --status "vellumbry_ui_bench=$windows" --load-before "$load_before"

((kit != 0)) && exit "$kit"
exit "$windows"
