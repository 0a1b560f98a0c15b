#!/usr/bin/env bash
# Installs the package on a Debian 12 system that never saw the build, and
# checks it there:
#
#   bash tools/clean-root-trial.sh [build/package/tarnwick_<version>_amd64.deb]
#
# Builds a minimal Debian 12 root from Debian's packages with mmdebstrap (as
# root; a few minutes, most of it downloading), with only what a desktop
# brings and the checks need besides the base system: Xvfb, xdg-utils and
# desktop-file-utils. Inside it, installs the package with
# `apt-get install ./tarnwick_*.deb`, makes a user with a data folder of
# their own, and checks as that user:
#   - `tarnwick --version` names the package's version;
#   - `tarnwick --screenshots` under Xvfb writes non-empty PNG files;
#   - `xdg-mime query default x-scheme-handler/tarnwick` names the package's
#     desktop entry;
# then purges the package (and autoremoves what it pulled in) and checks
# that none of its files is left, that no package of the system went with
# it, and that the user's data folder is untouched. The root is a temporary folder,
# removed at the end. When the root cannot be built (no mmdebstrap, not
# root, Debian's mirror unreachable) it says so and exits with status 2.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${TARNWICK_BUILD_DIR:-$root/build}"
mirror="${TARNWICK_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
security_mirror="${TARNWICK_DEBIAN_SECURITY_MIRROR:-http://deb.debian.org/debian-security}"

cannot() {
  echo "tools/clean-root-trial.sh: the clean Debian 12 root cannot be built: $*" >&2
  echo "tools/clean-root-trial.sh: the trial did NOT run." >&2
  exit 2
}

if [ $# -gt 0 ]; then
  deb="$1"
else
  debs=("$build_dir"/package/tarnwick_*_amd64.deb)
  deb="${debs[0]}"
fi
if [ ! -f "$deb" ]; then
  echo "tools/clean-root-trial.sh: no package at $deb; make it with bash tools/package.sh" >&2
  exit 1
fi
deb="$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")"
version="$(dpkg-deb -f "$deb" Version)"
[ "$(id -u)" -eq 0 ] || cannot "mmdebstrap makes it as root here, and this runs as $(id -un)"
command -v mmdebstrap >/dev/null || cannot "mmdebstrap is not installed (bash tools/setup-debian.sh installs it)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Runs inside the root, as root; the checks run as the user "player".
cat >"$work/inside.sh" <<'INSIDE'
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
version="$1"
started=$SECONDS
fail() { echo "FAILED: $*"; exit 1; }
as_player() { runuser -u player -- env HOME=/home/player XDG_RUNTIME_DIR=/tmp/runtime-player "$@"; }

useradd --create-home player
install -d -o player -m 0700 /tmp/runtime-player
data=/home/player/.local/share/Tarnwick
install -d -o player "$data"
printf '[]\n' >"$data/players.json"
printf '["NLHE Ring|100001"]\n' >"$data/table-card-order.json"
printf 'a file of the user'"'"'s own\n' >"$data/my-notes.txt"
chown -R player: "$data"
(cd "$data" && find . -type f -exec sha256sum {} + | sort) >/tmp/data-before
dpkg-query -W -f='${Package}\n' | sort >/tmp/packages-before

echo "=== apt-get install ./tarnwick_${version}_amd64.deb"
cd /tmp
# With its recommendations (Chromium for the simulator), as apt installs
# them on a user's system; mmdebstrap's roots turn that off.
apt-get install -y -o APT::Install-Recommends=true "./tarnwick_${version}_amd64.deb"
echo "=== installed in $((SECONDS - started)) s"
dpkg-query -L tarnwick | sort >/tmp/package-files

echo "=== tarnwick --version"
said="$(as_player tarnwick --version)"
echo "$said"
[ "$said" = "Tarnwick $version" ] || fail "expected \"Tarnwick $version\""

echo "=== tarnwick --screenshots under Xvfb"
as_player xvfb-run -a tarnwick --screenshots /tmp/shots
count=0
for png in /tmp/shots/*.png; do
  [ -s "$png" ] || fail "$png is empty"
  [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "$png is not a PNG file"
  count=$((count + 1))
done
[ "$count" -ge 20 ] || fail "only $count screenshots"
echo "$count non-empty PNG files: $(cd /tmp/shots && ls | tr '\n' ' ')"

echo "=== xdg-mime query default x-scheme-handler/tarnwick"
handler="$(as_player xdg-mime query default x-scheme-handler/tarnwick)"
echo "$handler"
[ "$handler" = "tarnwick.desktop" ] || fail "the handler is \"$handler\", not tarnwick.desktop"
grep -q '^Exec=tarnwick %u$' "/usr/share/applications/$handler" || fail "$handler does not start tarnwick"

echo "=== the export reads the user's data folder"
as_player tarnwick --export - | head -c 300
echo

echo "=== apt-get purge tarnwick, then autoremove"
apt-get purge -y tarnwick
apt-get autoremove --purge -y >/dev/null
left=0
while IFS= read -r path; do
  if [ -e "$path" ] && [ ! -d "$path" ]; then echo "left: $path"; left=1; fi
done </tmp/package-files
for dir in /usr/share/tarnwick /usr/share/doc/tarnwick; do
  if [ -e "$dir" ]; then echo "left: $dir"; left=1; fi
done
if grep -rl tarnwick /usr/share/applications 2>/dev/null; then left=1; fi
named="$(find / -xdev \( -path /tmp -o -path /home \) -prune -o -iname '*tarnwick*' -print)"
if [ -n "$named" ]; then echo "left: $named"; left=1; fi
[ "$left" -eq 0 ] || fail "files of the package are left"
echo "no file of the package is left"
dpkg-query -W -f='${Package}\n' | sort >/tmp/packages-after
removed="$(comm -23 /tmp/packages-before /tmp/packages-after)"
[ -z "$removed" ] || fail "removing it removed packages of the system: $removed"
# What apt keeps of the packages the install pulled in (a package of the
# system recommends it, or another kept one needs it) is apt's, not ours.
kept="$(comm -13 /tmp/packages-before /tmp/packages-after | tr '\n' ' ')"
echo "no package of the system was removed; pulled in and kept by apt's autoremove: ${kept:-none}"
(cd "$data" && find . -type f -exec sha256sum {} + | sort) >/tmp/data-after
diff /tmp/data-before /tmp/data-after || fail "the user's data folder changed"
echo "the user's data folder is untouched: $(wc -l </tmp/data-after) files, same contents"
echo "=== checks passed in $((SECONDS - started)) s"
INSIDE

started=$SECONDS
echo "=== Building a clean Debian 12 root with mmdebstrap, and trying $(basename "$deb") in it"
status=0
mmdebstrap --variant=apt --include=xvfb,xauth,xdg-utils,desktop-file-utils \
  --customize-hook="touch '$work/root-built'" \
  --customize-hook="copy-in '$deb' /tmp" \
  --customize-hook="copy-in '$work/inside.sh' /tmp" \
  --customize-hook="chroot \"\$1\" bash /tmp/inside.sh '$version'" \
  bookworm /dev/null \
  "deb $mirror bookworm main" \
  "deb $mirror bookworm-updates main" \
  "deb $security_mirror bookworm-security main" || status=$?

if [ ! -e "$work/root-built" ]; then
  cannot "mmdebstrap failed with status $status before the root was complete (its messages are above; is $mirror reachable?)"
fi
if [ "$status" -ne 0 ]; then
  echo "tools/clean-root-trial.sh: the trial FAILED inside the clean root (see above)" >&2
  exit 1
fi
echo "tools/clean-root-trial.sh: the package passed on a clean Debian 12 in $((SECONDS - started)) s"
