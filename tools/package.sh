#!/usr/bin/env bash
# Makes the Debian package from the build in build/ and checks it with
# Debian's own checkers:
#
#   bash tools/package.sh
#
# Writes build/package/tarnwick_<version>_amd64.deb (CPack), then runs
# lintian on it, desktop-file-validate on its desktop entry and
# appstreamcli validate --no-net on its AppStream metadata, checks that the
# package, the program and the metadata carry the project's version, and
# writes the screenshots the metadata names to
# build/package/screenshots/<version>/, for the project's site.
# The clean-system trial is tools/clean-root-trial.sh.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${TARNWICK_BUILD_DIR:-$root/build}"
if [ -f "$build_dir/CMakeCache.txt" ]; then
  bash "$root/tools/setup-debian.sh"
else
  bash "$root/tools/build.sh"
fi

rm -f "$build_dir"/package/tarnwick_*.deb
cmake --build "$build_dir" --target package
debs=("$build_dir"/package/tarnwick_*_amd64.deb)
deb="${debs[0]}"
if [ ${#debs[@]} -ne 1 ] || [ ! -f "$deb" ]; then
  echo "tools/package.sh: CPack made no tarnwick_*_amd64.deb in $build_dir/package" >&2
  exit 1
fi
echo "Package: $deb"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAILED: $*" >&2; failed=1; }

dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"
dpkg-deb -x "$deb" "$work/root"
files=(
  usr/bin/tarnwick
  usr/share/applications/tarnwick.desktop
  usr/share/icons/hicolor/scalable/apps/tarnwick.svg
  usr/share/metainfo/app.tarnwick.Tarnwick.metainfo.xml
  usr/share/man/man1/tarnwick.1.gz
  usr/share/tarnwick/simulator/start-simulator.sh
  usr/share/tarnwick/simulator/clubwpt-table.html
  usr/share/doc/tarnwick/copyright
  usr/share/doc/tarnwick/changelog.gz
)
for size in 16 22 24 32 48 64 128 256; do
  files+=("usr/share/icons/hicolor/${size}x${size}/apps/tarnwick.png")
done
for f in "${files[@]}"; do
  [ -s "$work/root/$f" ] || fail "the package has no $f"
done
grep -qx 'MimeType=x-scheme-handler/tarnwick;' "$work/root/usr/share/applications/tarnwick.desktop" \
  || fail "the desktop entry does not declare x-scheme-handler/tarnwick"
zcat "$work/root/usr/share/man/man1/tarnwick.1.gz" | grep -q 'data\\-dir' \
  || fail "the man page does not describe --data-dir"

# One version everywhere: the project's.
project_version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")"
package_version="$(dpkg-deb -f "$deb" Version)"
program_version="$(env -u TARNWICK_VERSION "$work/root/usr/bin/tarnwick" --version)"
metainfo_version="$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$work/root/usr/share/metainfo/app.tarnwick.Tarnwick.metainfo.xml" | head -n 1)"
changelog_version="$(zcat "$work/root/usr/share/doc/tarnwick/changelog.gz" | sed -n '1s/^tarnwick (\([^)]*\)).*/\1/p')"
echo "Versions: project $project_version, package $package_version, program \"$program_version\", metadata $metainfo_version, changelog $changelog_version"
[ "$package_version" = "$project_version" ] || fail "package version $package_version is not $project_version"
[ "$program_version" = "Tarnwick $project_version" ] || fail "tarnwick --version says \"$program_version\""
[ "$metainfo_version" = "$project_version" ] || fail "the metadata's release is $metainfo_version"
[ "$changelog_version" = "$project_version" ] || fail "the changelog's version is $changelog_version"

echo "=== desktop-file-validate"
desktop-file-validate "$work/root/usr/share/applications/tarnwick.desktop" || fail "desktop-file-validate"
echo "=== appstreamcli validate --no-net"
appstreamcli validate --no-net --explain "$work/root/usr/share/metainfo/app.tarnwick.Tarnwick.metainfo.xml" \
  || fail "appstreamcli validate"
echo "=== lintian"
# Warnings fail too; overrides, each with its reason, are in
# resources/lintian-overrides.
lintian --fail-on error,warning --display-info "$deb" || fail "lintian"

# The screenshots the metadata names, from the program's screenshot mode.
shots="$build_dir/package/screenshots/$project_version"
rm -rf "$shots"
mkdir -p "$shots" "$work/runtime"
chmod 0700 "$work/runtime"
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime" \
  "$build_dir/src/tarnwick" --screenshots "$work/shots" >/dev/null
for url in $(sed -n 's|.*<image>\(.*\)</image>.*|\1|p' "$work/root/usr/share/metainfo/app.tarnwick.Tarnwick.metainfo.xml"); do
  name="$(basename "$url")"
  if [ -s "$work/shots/$name" ]; then
    cp "$work/shots/$name" "$shots/"
  else
    fail "the metadata names $url, which --screenshots does not make"
  fi
done
echo "Screenshots for the site: $shots"

if [ "$failed" -ne 0 ]; then
  echo "tools/package.sh: the package did not pass its checks" >&2
  exit 1
fi
echo "tools/package.sh: $deb passed lintian, desktop-file-validate and appstreamcli validate"
