#!/usr/bin/env bash
# gdb-multiarch in batch mode running the flash image backwards while it runs
# a scenario: back to an earlier breakpoint stop with the same registers and
# virtual time; 200 instructions back and forth to the same registers and
# SRAM; a watchpoint found backwards at its store; reverse-finish out of the
# service tick's callback into the timer's handler; after the detach the
# scenario passes with the trace of a run without the debugger.
#   reverse.sh CALCSIM ELF SCENARIO WORKDIR
set -euo pipefail
source "$(dirname "$0")/gdb-server.sh"
calcsim=$1 elf=$2 scenario=$3 work=$4

[ -f "$elf" ] || { echo "skipped: no debug flash image at $elf (cmake --preset f411-debug)"; exit 77; }
command -v gdb-multiarch >/dev/null || { echo "skipped: gdb-multiarch is not installed (scripts/setup)"; exit 77; }
mkdir -p "$work"
out=$work/reverse
rm -f "$out".*

fail() {
  echo "$1"
  cat "$out.log" "$out.calcsim" "$out.server" 2>/dev/null || true
  exit 1
}

timeout 300 "$calcsim" --image "$elf" --trace --gdb 127.0.0.1:0 run "$scenario" >"$out.calcsim" 2>"$out.server" &
pid=$!
port=$(gdb_server_port "$out.server")
[ -n "$port" ] || { kill "$pid" 2>/dev/null; fail "calcsim did not start its GDB server"; }

cat >"$out.gdb" <<SCRIPT
set pagination off
set confirm off
target remote 127.0.0.1:$port
break caclModeDec
continue
echo first-stop\n
monitor time
info registers
continue
reverse-continue
echo back-at-first-stop\n
monitor time
info registers
delete
dump binary memory $out.sram-before 0x20000000 0x20020000
echo before-200\n
info registers
reverse-stepi 200
stepi 200
dump binary memory $out.sram-after 0x20000000 0x20020000
echo after-200\n
info registers
reverse-next
reverse-step
echo stepped-back\n
watch -location ::buttonEvent
continue
continue
reverse-continue
echo watch-back\n
x/i \$pc
print ::buttonEvent.code
delete
break HAL_TIM_PeriodElapsedCallback
continue
delete
reverse-finish
echo finished-back\n
bt 2
detach
SCRIPT
status=0
timeout 300 gdb-multiarch -nx -batch -x "$out.gdb" "$elf" >"$out.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "gdb-multiarch failed ($status)"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "the scenario did not pass under the debugger (exit $status)"

# The lines of the debugger's output after a marker: the time and the
# registers printed there.
registers() { awk -v mark="$1" '$0 == mark { on = 1; next } on && /^(virtual time|[a-z0-9]+ +0x)/ { print; next } on { exit }' "$out.log"; }
expect() { grep -Eq "$1" "$out.log" || fail "missing in the debugger's output: $1"; }

[ -n "$(registers first-stop)" ] || fail "no registers at the first stop"
[ "$(registers first-stop)" = "$(registers back-at-first-stop)" ] ||
  fail "reverse-continue did not come back to the first stop's registers and time"
[ "$(registers before-200)" = "$(registers after-200)" ] ||
  fail "200 steps back and 200 forward did not give the same registers"
cmp -s "$out.sram-before" "$out.sram-after" || fail "200 steps back and 200 forward did not give the same SRAM"
expect 'Hardware watchpoint 2: -location ::buttonEvent'
# Forward the key's event comes, then the loop takes it (clearing its code);
# back from there the watchpoint stops at that store, where the slot still
# holds the key.
sed -n '/^watch-back$/,$p' "$out.log" | grep -Eq '<resetButtonEvent\(ButtonEvent\*\)\+[0-9]+>:[[:space:]]+strh?[[:space:]]' ||
  fail "reverse-continue did not stop at the store into ::buttonEvent"
sed -n '/^watch-back$/,$p' "$out.log" | grep -Eq '^\$[0-9]+ = BUTTON_S1$' || fail "the slot did not hold the key before the store"
sed -n '/^finished-back$/,$p' "$out.log" | grep -Eq '^#0 .* in HAL_TIM_IRQHandler' ||
  fail "reverse-finish did not come back into the timer's handler"
sed -n '/^finished-back$/,$p' "$out.log" | grep -Eq '^#1 .* in TIM1_TRG_COM_TIM11_IRQHandler' ||
  fail "reverse-finish did not come back under the service tick's interrupt"
expect 'Inferior 1 \(Remote target\) detached'

# What a person sees is what the run without a debugger shows.
"$calcsim" --image "$elf" --trace run "$scenario" >"$out.plain" 2>&1 || fail "the scenario failed without the debugger"
diff "$out.plain" "$out.calcsim" || fail "the trace under the debugger differs from the run without it"
echo "reverse execution: stops, steps, watchpoint and finish back; the same trace as without the debugger"
