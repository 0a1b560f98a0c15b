# Sourced by the build scripts: compile through ccache when it is installed.
# The base folder is the checkout, so a second clone (a CI run, a work tree)
# hits the objects another one built.
# shellcheck shell=bash
cache_args=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
  export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
  # Three builds (plain, sanitizers, fuzzers) share it.
  export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
  cache_args=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
