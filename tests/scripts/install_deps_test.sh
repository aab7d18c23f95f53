#!/usr/bin/env bash
# scripts/install-deps in dry-run mode against a fake `node`: Debian 12's own
# Node.js (18) is too old for the interface's build tools, so the script must
# bring a newer one; a recent enough one is left alone.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

fails=0
check() {  # version, expected "fetch" or "keep"
  local version=$1 want=$2
  mkdir -p "$tmp/$version"
  printf '#!/bin/sh\necho %s\n' "$version" >"$tmp/$version/node"
  printf '#!/bin/sh\necho 10.0.0\n' >"$tmp/$version/npm"
  chmod +x "$tmp/$version/node" "$tmp/$version/npm"
  local out
  out=$(PATH="$tmp/$version:$PATH" MORVA_DEPS_DRY_RUN=1 "$root/scripts/install-deps" 2>&1)
  local got=keep
  grep -q 'Node.js' <<<"$out" && got=fetch
  if [[ $got != "$want" ]]; then
    echo "node $version: expected $want, got $got"
    echo "$out"
    fails=1
  fi
}

check 18.20.4 fetch
check 20.18.1 fetch
check 20.19.0 keep
check 21.7.3 fetch
check 22.12.0 fetch
check 22.13.0 keep
check 23.11.0 fetch
check 24.1.0 keep

# Another apt run (the daily update at first boot) holds the package lists
# lock: the script waits for it instead of failing.
fake="$tmp/apt"
mkdir -p "$fake"
printf '#!/bin/sh\necho 20.19.0\n' >"$fake/node"
printf '#!/bin/sh\necho 10.0.0\n' >"$fake/npm"
# Every package but one is installed.
printf '#!/bin/sh\nfor a; do p=$a; done\n[ "$p" = xvfb ] || printf "install ok installed"\n' >"$fake/dpkg-query"
printf '#!/bin/sh\nexec "$@"\n' >"$fake/sudo"
cat >"$fake/apt-get" <<'APT'
#!/bin/sh
echo "$*" >>"$APT_LOG"
case "$*" in
  *update*)
    n=$(grep -c update "$APT_LOG")
    if [ "$n" -le 2 ]; then
      echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
      echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
      exit 100
    fi ;;
esac
exit 0
APT
chmod +x "$fake"/*
log="$tmp/apt.log"
if ! out=$(PATH="$fake:$PATH" APT_LOG="$log" MORVA_DEPS_LOCK_POLL=0 "$root/scripts/install-deps" 2>&1); then
  echo "a held package lists lock ended the script:"
  echo "$out"
  fails=1
elif ! grep -q "install .*xvfb" "$log"; then
  echo "xvfb was not installed after the lock was released:"
  cat "$log"
  fails=1
fi
exit $fails
