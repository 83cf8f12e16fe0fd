#!/usr/bin/env bash
# Fetches Debian's bzip2 source package, the one the Linux build's libbz2 is made from, into
# build/deps/bzip2/source: the Windows build compiles kvrpack.exe's libbz2 from it. Nothing of
# it goes into the repository (build/ is ignored).
#
# It comes the way apt fetches any source package: from the release's source index, whose
# signature apt checks with the same keyring as the system's package lists, and whose hashes
# then vouch for the .dsc and the tarballs; dpkg-source unpacks them and applies Debian's
# patches. apt runs with lists and cache of its own under build/deps, so the system's package
# state and locks are left alone. Quick and quiet when the source is there already.
#   usage: fetch-bzip2-source.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
deps=$root/build/deps/bzip2
source_dir=$deps/source
stamp=$source_dir/.kvr-source-version

version=$(dpkg-query -W -f='${source:Version}' libbz2-dev 2>/dev/null || true)
if [ -z "$version" ]; then
  echo "error: libbz2-dev is not installed; its version names the bzip2 source to fetch" >&2
  exit 1
fi
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$version" ] && [ -f "$source_dir/bzlib.c" ]; then
  exit 0
fi
echo "fetching Debian's bzip2 source $version (apt, signed source index)"

# The system's Debian entries (those signed with Debian's archive keyring), as deb-src.
apt_dir=$deps/apt
rm -rf "$apt_dir"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
shopt -s nullglob
for file in /etc/apt/sources.list.d/*.sources; do
  awk 'BEGIN { RS = ""; FS = "\n" }
    {
      out = ""; binary = 0; ours = 0
      for (i = 1; i <= NF; i++) {
        if ($i ~ /^#/) continue
        if ($i ~ /^Types:/) { binary = ($i ~ /[: \t]deb([ \t]|$)/); out = out "Types: deb-src\n"; continue }
        if ($i ~ /^Signed-By:[ \t]*\/usr\/share\/keyrings\/debian-archive-keyring\.gpg[ \t]*$/) ours = 1
        out = out $i "\n"
      }
      if (binary && ours) printf "%s\n", out
    }' "$file"
done >"$apt_dir/debian.sources"
shopt -u nullglob
if [ ! -s "$apt_dir/debian.sources" ]; then
  echo "error: no Debian entry signed with /usr/share/keyrings/debian-archive-keyring.gpg in" \
       "/etc/apt/sources.list.d/*.sources to take the source index from" >&2
  exit 1
fi
apt_options=(
  -o "Dir::Etc::SourceList=$apt_dir/debian.sources" -o Dir::Etc::SourceParts=/nonexistent
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
  -o APT::Sandbox::User=root -q
)

log=$apt_dir/log
updated=0
for try in 1 2 3; do
  if apt-get "${apt_options[@]}" update >"$log" 2>&1; then updated=1; break; fi
  echo "source index update failed (try $try of 3)"
  grep -E '^(E|W):' "$log" | head -n 5 || true
  [ "$try" -lt 3 ] && sleep "${KVR_APT_RETRY_SECONDS:-5}"
done
if [ "$updated" -ne 1 ] || grep -q '^W:.*\(signature\|NO_PUBKEY\|not signed\)' "$log"; then
  echo "error: the signed source index could not be fetched; apt-get said:" >&2
  cat "$log" >&2
  exit 1
fi

work=$deps/download
rm -rf "$work"
mkdir -p "$work"
if ! (cd "$work" && apt-get "${apt_options[@]}" source "bzip2=$version") >"$log" 2>&1; then
  echo "error: apt-get source bzip2=$version failed:" >&2
  cat "$log" >&2
  exit 1
fi
unpacked=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'bzip2-*' | head -n 1)
if [ -z "$unpacked" ] || [ ! -f "$unpacked/bzlib.c" ]; then
  echo "error: apt-get source left no unpacked bzip2 source in $work:" >&2
  cat "$log" >&2
  exit 1
fi
rm -rf "$source_dir"
mv "$unpacked" "$source_dir"
echo "$version" >"$stamp"
rm -rf "$apt_dir/lists" "$apt_dir/cache"  # the index did its work; it is large
echo "bzip2 source $version in $source_dir"
