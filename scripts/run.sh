#!/usr/bin/env bash
# Builds the calculator and starts it. Its settings file, Ratix.prefs, is kept beside build/bin/Ratix.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DFRACTILO_TESTS=OFF -DFRACTILO_BENCH=OFF
cmake --build build --target Ratix
exec build/bin/Ratix
