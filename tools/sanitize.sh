#!/usr/bin/env bash
# Builds Tarnwick with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan/ and runs every test under CTest there. Any sanitizer report
# fails the test that made it.
#   bash tools/sanitize.sh [ctest arguments...]
#
# LeakSanitizer checks every suite except those that draw Qt Quick scenes or
# start the program with a window (listed below). There, the exit-time
# allocations of Qt Quick's pixmap and texture caches, of Mesa's llvmpipe
# (unloaded before the check, so its frames name no library) and of the
# accessibility bridge's D-Bus connection are reported; Debian's Qt has no
# frame pointers, so those stacks end at the first Qt frame and only
# whole-library suppressions would match them, which would hide our own
# leaks as well. What those suites reach of our code outside the views, the
# other suites cover with leak checking on. With ctest arguments, one run is
# made, with leak checking as ASAN_OPTIONS says (on by default).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/tools/setup-debian.sh"
source "$root/tools/compiler-cache.sh"
build_dir="${TARNWICK_SANITIZE_BUILD_DIR:-$root/build-asan}"
cmake -S "$root" -B "$build_dir" -G Ninja "${cache_args[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARNWICK_SANITIZE=ON -DTARNWICK_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)" >&2
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "${XDG_RUNTIME_DIR}" ]; then
  export XDG_RUNTIME_DIR="$(mktemp -d)"
  chmod 0700 "$XDG_RUNTIME_DIR"
fi
# strict_string_checks is left off: it takes the bounded strndup() calls of
# libxkbcommon (under Qt's xcb platform) for overflows.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tools/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
cd "$build_dir"
if [ $# -gt 0 ]; then
  exec ctest --output-on-failure --parallel "$(nproc)" "$@"
fi
unchecked='^(tst_shell|tst_shell_x11|tst_views|tst_rootscreen|tst_settings_panel|tst_windowbehavior|tst_windowbehavior_x11|tst_e2e|tst_settings_e2e|tarnwick_screenshots|tst_crashreports)$'
status=0
ctest --output-on-failure --parallel "$(nproc)" -E "$unchecked" || status=$?
echo "Suites with a window or Qt Quick scenes, leak checking off:"
ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" ctest --output-on-failure --parallel "$(nproc)" -R "$unchecked" || status=$?
exit "$status"
