#!/usr/bin/env bash
# Builds the settings store's fuzz target with clang into BUILD_DIR and runs it for SECONDS (default 60).
# Fails when the build fails, or when the fuzzer meets a crash, a sanitizer report or a failed check; the
# input that did it is kept in BUILD_DIR/fuzz/artifacts. The corpus grows in BUILD_DIR/fuzz/corpus.
#
# Usage: tests/fuzz/run.sh BUILD_DIR [SECONDS]
# FRACTILO_SOURCE_DIR may point to another source tree to configure (default: this repository).
set -euo pipefail

if [[ $# -lt 1 || $# -gt 2 ]]; then
    echo "usage: $0 BUILD_DIR [SECONDS]" >&2
    exit 2
fi
build=$1
seconds=${2:-60}
source_dir=${FRACTILO_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}

cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DFRACTILO_TESTS=ON -DFRACTILO_FUZZ=ON -DFRACTILO_BENCH=OFF
cmake --build "$build" --target fuzz_prefsstore

work=$build/fuzz
mkdir -p "$work/corpus" "$work/artifacts"

# Seeds: value, "\." (ends the value), the settings file, and a last byte that picks the key (1 = "Y").
printf '42\\.X=-1\nY=-1\nWhat=17.5\nValue=119.99\n\001' >"$work/corpus/seed-defaults"
printf '7\\.\xEF\xBB\xBFWhat=a=b\r\nY\r\n\r\njunk\r\001' >"$work/corpus/seed-windows"
printf 'Z\\.v\\.X=1\nZ\n\004' >"$work/corpus/seed-free-key"
cat >"$work/prefs.dict" <<'DICT'
"="
"\x0D\x0A"
"\x0D"
"\x0A"
"\xEF\xBB\xBF"
"What"
"Value"
DICT

"$work/fuzz_prefsstore" -max_total_time="$seconds" -timeout=10 -dict="$work/prefs.dict" \
    -artifact_prefix="$work/artifacts/" "$work/corpus"
