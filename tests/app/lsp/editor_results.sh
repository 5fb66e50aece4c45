# Sourced by the editor tests once the editor has run: prints the "KEY VALUE" lines the client wrote
# to $OUT and gives `value KEY` and `expect KEY WANTED`, which counts what differs in `failures`. A
# step the client reports as timed out or failed is a failure too, shown with the editor's log ($1).
failures=0
value() { sed -n "s/^$1 //p" "$OUT"; }
expect() {
  local got; got="$(value "$1")"
  if [ "$got" != "$2" ]; then echo "FAIL $1: got '$got', expected '$2'"; failures=$((failures + 1)); fi
}
cat "$OUT"
if grep -q '^timeout\|^failed' "$OUT"; then
  echo "FAIL: a step failed or timed out"
  if [ -n "${1:-}" ]; then tail -n 30 "$1"; fi
  failures=$((failures + 1))
fi
