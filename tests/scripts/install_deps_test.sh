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
exit $fails
