#!/usr/bin/env bash
# Peak resident memory of morva-exec on a reference data set: start-up alone,
# start-up plus a few list and dashboard commands, and the three whole-list
# answers the interface reads, one after another in one process.
#
# usage: bench/peak_memory.sh [BUILD_DIR [heavy|stress|both]]   (default: build both)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
SETS=${2:-both}
[[ $SETS == both ]] && SETS="heavy stress"
NOW=2026-06-15T12:00:00-03:00
export TZ=America/Sao_Paulo

for tool in "$BUILD_DIR/morva-exec" "$BUILD_DIR/bench/bench_dataset"; do
  [[ -x $tool ]] || { echo "missing $tool: build first (scripts/build)" >&2; exit 2; }
done
[[ -x /usr/bin/time ]] || { echo "needs /usr/bin/time (GNU time)" >&2; exit 2; }

DIR=$(mktemp -d /tmp/morva-bench-memory-XXXXXX)
trap 'rm -rf "$DIR"' EXIT

# Runs morva-exec on the set with the given standard input; prints the
# maximum resident size and how many answers were errors.
measure() {
  local label=$1 input=$2
  local out="$DIR/out.txt" timing="$DIR/time.txt"
  printf '%s' "$input" |
    /usr/bin/time -v -o "$timing" "$BUILD_DIR/morva-exec" --data-dir "$DIR" --now "$NOW" \
      >"$out" 2>/dev/null
  local kb errors
  kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$timing")
  errors=$(grep -c '^{"error"' "$out" || true)
  printf '  %-34s max resident %6.1f MB (%s kB)  %s answers, %s errors\n' "$label" \
    "$(awk -v k="$kb" 'BEGIN { print k / 1024 }')" "$kb" "$(wc -l <"$out")" "$errors"
  # Which commands answered with an error, and the start of the text.
  if [[ -n $input && $errors -gt 0 ]]; then
    paste -d '\t' <(printf '%s' "$input") "$out" |
      sed -n 's/^{"cmd":"\([a-z_]*\)".*\t{"error":\(.\{0,70\}\).*/    error \1: \2/p'
  fi
}

COMMANDS='{"cmd":"get_accounts"}
{"cmd":"get_transactions","args":{"limit":50,"offset":0}}
{"cmd":"get_transactions","args":{"limit":200,"offset":10000}}
{"cmd":"get_dashboard_summary"}
{"cmd":"get_cash_flow","args":{"days":365}}
{"cmd":"get_transactions_filtered","args":{"period":"month","page":1,"pageSize":50}}
{"cmd":"get_transactions_filtered","args":{"period":"all","page":1,"pageSize":50}}
{"cmd":"get_cards"}
{"cmd":"get_all_card_invoices"}
'
WHOLE_LISTS='{"cmd":"get_transactions","args":{"limit":100000}}
{"cmd":"get_all_card_transactions"}
{"cmd":"get_transactions_filtered","args":{"period":"all","page":1,"pageSize":100000}}
'

for SET in $SETS; do
  rm -rf "$DIR/morva"
  "$BUILD_DIR/bench/bench_dataset" "$DIR" "$SET" 2>/dev/null
  ENTRY=""
  # A new row (repair and recomputation included) in the set's first checking account.
  if command -v sqlite3 >/dev/null; then
    ACCOUNT=$(sqlite3 "$DIR/morva/morva.db" \
      "SELECT id FROM accounts WHERE type = 'checking' ORDER BY created_at, id LIMIT 1")
    ENTRY='{"cmd":"create_transaction","args":{"input":{"account_id":"'$ACCOUNT'","transaction_type":"expense","amount_cents":1234,"description":"Padaria","category":"cat-food","date":"2026-06-15"}}}
'
  fi
  echo "morva-exec on $SET (target: <= 64 MB)"
  measure "start-up only" ""
  measure "start-up and commands" "$COMMANDS$ENTRY"
  measure "three whole lists" "$WHOLE_LISTS"
done
