#!/usr/bin/env bash
# Has GCC read every unit of the tests and the benchmarks once, without generating code. The test
# build is clang's, and GCC refuses some code clang takes (an assertion under an unbraced if, an
# enum beside a number in a conditional); the app's own units are built with GCC by every
# `make run`, the tests' and the benchmarks' by no routine command, so one that no longer builds
# would stop `make build` or `make bench` and nobody would know.
#
#   scripts/gcc-reads.sh BUILD_FOLDER JOBS
#
# BUILD_FOLDER is configured here with GCC and built through this script as the compiler launcher,
# which has GCC read a unit of tests/ or bench/ with -fsyntax-only, and leaves an empty object
# (and its dependency list) for ninja; and as the linker launcher, which links nothing and leaves
# an empty program. Precompiled headers are made for real: they are what the units are read with.
set -euo pipefail

# As a launcher: the mode, then the command line ninja would have run.
if [[ "${1:-}" == --link || "${1:-}" == --launch ]]; then
    mode=$1
    shift
    output=""
    depfile=""
    source=""
    header=false
    args=("$@")
    for ((i = 0; i < ${#args[@]}; i++)); do
        case "${args[i]}" in
            -o) output="${args[i + 1]}" ;;
            -MF) depfile="${args[i + 1]}" ;;
            -c) source="${args[i + 1]}" ;;
            c++-header) header=true ;;
        esac
    done
    if [[ "$mode" == --launch ]] && $header; then
        exec "$@"
    fi
    root=$(cd "$(dirname "$0")/.." && pwd)
    if [[ "$mode" == --launch && ( "$source" == "$root"/tests/* || "$source" == "$root"/bench/* ) ]]; then
        "$@" -fsyntax-only
    fi
    [[ -n "$output" ]] && : > "$output"
    [[ -n "$depfile" && ! -s "$depfile" ]] && echo "$output:" > "$depfile"
    exit 0
fi

folder=${1:?usage: gcc-reads.sh BUILD_FOLDER JOBS}
jobs=${2:?usage: gcc-reads.sh BUILD_FOLDER JOBS}
here=$(cd "$(dirname "$0")" && pwd)

CC=gcc CXX=g++ cmake -S "$here/.." -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_FLAGS_DEBUG=-g0 -DCMAKE_CXX_FLAGS_DEBUG=-g0 -DVELLUMBRY_BENCH=ON \
    -DCMAKE_C_COMPILER_LAUNCHER="$here/gcc-reads.sh;--launch" \
    -DCMAKE_CXX_COMPILER_LAUNCHER="$here/gcc-reads.sh;--launch" \
    -DCMAKE_C_LINKER_LAUNCHER="$here/gcc-reads.sh;--link" \
    -DCMAKE_CXX_LINKER_LAUNCHER="$here/gcc-reads.sh;--link" >/dev/null
ninja -C "$folder" -j "$jobs"
