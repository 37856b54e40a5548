#!/bin/sh
# Builds the fuzz target with clang and runs it on one core from the
# checked-in corpus: the seeds and the tagged test files beside them. Extra arguments go to libFuzzer, e.g. -runs=10000000.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build="$here/../build-fuzz"
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja >/dev/null
cmake --build "$build"
work="$build/corpus"
mkdir -p "$work"
exec "$build/fuzz_tags" -max_len=8192 -print_final_stats=1 "$@" "$work" "$here/../tests/tags/data"
