#!/usr/bin/env bash
# Installs what is missing, then configures and builds Tarnwick in build/.
set -euo pipefail
# Everything this script prints is progress: it goes to stderr, so that a
# program started after it (tools/run.sh --headless) owns stdout.
exec 1>&2
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/tools/setup-debian.sh"
source "$root/tools/compiler-cache.sh"
build_dir="${TARNWICK_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build_dir" -G Ninja "${cache_args[@]}" -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)"
