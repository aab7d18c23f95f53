#!/usr/bin/env bash
# morva-contract --check against copies of the interface's command map that
# drifted from the backend: a field, a command or an argument key present on
# one side only must fail the check and be named.
set -euo pipefail
tool=${1:?morva-contract}
contract=${2:?contract.ts}
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

fails=0
expect_drift() {  # name, sed script, text the report must hold
  local name=$1 script=$2 want=$3
  sed -e "$script" "$contract" >"$tmp/$name.ts"
  if cmp -s "$tmp/$name.ts" "$contract"; then
    echo "$name: the edit changed nothing"
    fails=1
    return
  fi
  local out
  if out=$("$tool" --check "$tmp/$name.ts" 2>&1); then
    echo "$name: the check passed"
    fails=1
  elif ! grep -qF -- "$want" <<<"$out"; then
    echo "$name: the report does not say \"$want\":"
    echo "$out"
    fails=1
  fi
}

"$tool" --check "$contract" || fails=1
expect_drift field_missing '/^export interface Card {/,/^}/{/^  brand: string;$/d}' \
  'backend only:   Card: brand: string;'
expect_drift field_added '/^export interface CardInvoice {/a\  amount: number;' \
  'interface only: CardInvoice: amount: number;'
expect_drift command_added '/^export interface Commands {/a\  get_everything: { args: NoArgs; result: null };' \
  'interface only: Commands: get_everything:'
expect_drift key_renamed 's/^  delete_card: { args: { id: string }/  delete_card: { args: { cardId: string }/' \
  'interface only: Commands: delete_card: { args: { cardId: string }'
exit $fails
