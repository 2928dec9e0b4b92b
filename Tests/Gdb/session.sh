#!/usr/bin/env bash
# gdb-multiarch in batch mode against the flash image on the emulated chip
# while it runs a scenario: a breakpoint in the decimal mode's function,
# variables printed, a hardware watchpoint on the key-event slot, a step,
# detach; the scenario must still pass.
#   session.sh CALCSIM ELF SCENARIO WORKDIR [RUNS]
# With RUNS = 2 the session runs twice and the virtual times of the stops
# must agree.
set -euo pipefail
source "$(dirname "$0")/gdb-server.sh"
calcsim=$1 elf=$2 scenario=$3 work=$4 runs=${5:-1}

[ -f "$elf" ] || { echo "skipped: no debug flash image at $elf (cmake --preset f411-debug)"; exit 77; }
command -v gdb-multiarch >/dev/null || { echo "skipped: gdb-multiarch is not installed (scripts/setup)"; exit 77; }
mkdir -p "$work"

session() {
  local out=$work/run$1
  rm -f "$out".*
  timeout 300 "$calcsim" --image "$elf" --gdb 127.0.0.1:0 run "$scenario" >"$out.calcsim" 2>"$out.server" &
  local pid=$!
  local port
  port=$(gdb_server_port "$out.server")
  if [ -z "$port" ]; then
    echo "calcsim did not start its GDB server:"; cat "$out.server"; kill "$pid" 2>/dev/null; exit 1
  fi
  cat >"$out.gdb" <<SCRIPT
set pagination off
set confirm off
target remote 127.0.0.1:$port
break caclModeDec
continue
monitor time
print appSettings
print 'caclModeDec::number'
delete
watch -location ::buttonEvent
continue
monitor time
print ::buttonEvent.code
delete
set \$before = \$pc
step
print \$pc != \$before
detach
SCRIPT
  if ! timeout 300 gdb-multiarch -nx -batch -x "$out.gdb" "$elf" >"$out.log" 2>&1; then
    echo "gdb-multiarch failed:"; cat "$out.log"
  fi
  local status=0
  wait "$pid" || status=$?
  cat "$out.log" "$out.calcsim"
  [ "$status" -eq 0 ] || { echo "the scenario did not pass under the debugger (exit $status)"; cat "$out.server"; exit 1; }
  expect "$out.log" 'Breakpoint 1, caclModeDec'
  expect "$out.log" 'buttonSoundDuration = [0-9]+, activeButtonSoundFrequency = [0-9]+'
  expect "$out.log" '^\$2 = 0$'
  expect "$out.log" 'Hardware watchpoint 2: -location ::buttonEvent'
  expect "$out.log" 'New value = \{code = BUTTON_S1, state = BUTTON_PRESSING\}'
  expect "$out.log" '^\$3 = BUTTON_S1$'
  expect "$out.log" '^\$4 = (1|true)$'
  expect "$out.log" 'Inferior 1 \(Remote target\) detached'
  grep '^virtual time' "$out.log" >"$out.times"
  [ "$(wc -l <"$out.times")" -eq 2 ] || { echo "expected the times of two stops"; exit 1; }
}

expect() {
  grep -Eq "$2" "$1" || { echo "missing in the debugger's output: $2"; exit 1; }
}

for run in $(seq "$runs"); do session "$run"; done
if [ "$runs" -gt 1 ]; then
  for run in $(seq 2 "$runs"); do
    if ! diff "$work/run1.times" "$work/run$run.times"; then
      echo "the stops came at different virtual times in runs 1 and $run"; exit 1
    fi
  done
  echo "the same stops at the same virtual times in $runs runs:"; cat "$work/run1.times"
fi
