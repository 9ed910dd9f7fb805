#!/usr/bin/env bash
# Builds from scratch and runs every test: the offscreen suites, the real-display tests under Xvfb, the
# suites again under AddressSanitizer and UndefinedBehaviorSanitizer, the settings fuzzer for a minute, and
# the startup benchmark for three rounds (a smoke run: it asserts nothing about times).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

out=${FRACTILO_TEST_DIR:-build-test}
rm -rf "$out"
jobs=$(nproc)

echo "== source format"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

echo "== build and run all tests"
cmake -S . -B "$out/main" -G Ninja -DCMAKE_BUILD_TYPE=Debug
cmake --build "$out/main" -j "$jobs"
ctest --test-dir "$out/main" --output-on-failure -j "$jobs"

echo "== offscreen suites under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B "$out/asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFRACTILO_SANITIZE=address,undefined \
    -DFRACTILO_BENCH=OFF
cmake --build "$out/asan" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$out/asan" --output-on-failure -j "$jobs" -L offscreen

echo "== settings fuzzer"
bash tests/fuzz/run.sh "$out/fuzz" "${FRACTILO_FUZZ_SECONDS:-60}"

echo "== startup benchmark (smoke run)"
bash bench/run.sh 3 "$out/main"

echo "== all tests passed"
