#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each one for
# a bounded time (default 60 s; FUZZ_SECONDS overrides). New inputs go to a
# scratch folder, never into the seed corpus kept in tests/fuzz/corpus/.
# Any crash, leak or sanitizer report fails the run; its reproducer is kept in
# the scratch folder, which is printed.
#   bash tools/fuzz.sh [TARGET...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/tools/setup-debian.sh"
source "$root/tools/compiler-cache.sh"
build_dir="${TARNWICK_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${FUZZ_SECONDS:-60}"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(fuzz_players_file fuzz_data_files fuzz_snapshot fuzz_cdp_message fuzz_target_list)
fi

CC=clang CXX=clang++ cmake -S "$root" -B "$build_dir" -G Ninja "${cache_args[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARNWICK_FUZZ=ON -DTARNWICK_BUILD_TESTS=OFF -DTARNWICK_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)" --target "${targets[@]}" >&2

scratch="$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-fuzz.XXXXXX")"
runtime="$scratch/runtime"; mkdir -p "$runtime"; chmod 0700 "$runtime"
export XDG_RUNTIME_DIR="$runtime" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data"
export QT_QPA_PLATFORM=offscreen
# Qt keeps a few allocations until exit on purpose; the fuzzers report leaks
# per input, which is what matters here.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"

failed=0
for target in "${targets[@]}"; do
  mkdir -p "$scratch/$target"
  echo "Fuzzing $target for ${seconds} s"
  start=$SECONDS
  if ! (cd "$scratch/$target" && "$build_dir/tests/fuzz/$target" -max_total_time="$seconds" \
        -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
        "$scratch/$target" "$root/tests/fuzz/corpus/$target" >"$scratch/$target.log" 2>&1); then
    echo "FAILED: $target (log and reproducer in $scratch)"
    tail -40 "$scratch/$target.log"
    failed=1
  else
    grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$scratch/$target.log" | tail -2 || true
    echo "$target: no crash in $((SECONDS - start)) s"
  fi
done
if [ "$failed" -ne 0 ]; then
  exit 1
fi
rm -rf "$scratch"
