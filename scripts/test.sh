#!/usr/bin/env bash
# Builds from scratch and runs every test: the source format check, the settings fuzzer for a minute, the
# offscreen suites under AddressSanitizer and UndefinedBehaviorSanitizer, then the whole set in a plain build:
# offscreen suites, real-display tests under Xvfb and three rounds of the startup benchmark (a smoke run: it
# asserts nothing about times). The last one ends with CTest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

out=${FRACTILO_TEST_DIR:-build-test}
rm -rf "$out"
jobs=$(nproc)

echo "== source format"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

echo "== settings fuzzer"
bash tests/fuzz/run.sh "$out/fuzz" "${FRACTILO_FUZZ_SECONDS:-60}"

echo "== offscreen suites under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B "$out/asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFRACTILO_SANITIZE=address,undefined \
    -DFRACTILO_BENCH=OFF -DFRACTILO_WERROR=ON
cmake --build "$out/asan" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$out/asan" --output-on-failure -j "$jobs" -L offscreen

echo "== all tests"
cmake -S . -B "$out/main" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFRACTILO_WERROR=ON
cmake --build "$out/main" -j "$jobs"
ctest --test-dir "$out/main" --output-on-failure -j "$jobs"
