#!/usr/bin/env bash
# Checks what quillwork.dll asks of Windows and what it offers the scripts:
# it imports system DLLs only (everything else is linked in), and its export
# table holds exactly the six entry points under their plain names.
# Usage: check-dll.sh OBJDUMP DLL
set -euo pipefail
objdump=$1
dll=$2

dump=$("$objdump" -p "$dll")
status=0

system_dlls=" advapi32.dll bcrypt.dll crypt32.dll gdi32.dll imm32.dll kernel32.dll msvcrt.dll ntdll.dll
  ole32.dll psapi.dll shell32.dll shlwapi.dll user32.dll winhttp.dll ws2_32.dll "
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump" | tr 'A-Z' 'a-z' | sort -u)
if [ -z "$imports" ]; then
  echo "check-dll: $dll imports nothing, which no Windows DLL does: is this a PE file?"
  status=1
fi
for name in $imports; do
  if [[ "$system_dlls" != *" $name "* ]]; then
    echo "check-dll: $dll needs $name, which does not come with Windows"
    status=1
  fi
done
echo "check-dll: imports" $imports

exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' \
  <<<"$dump" | sort)
expected=$(printf '%s\n' qw_bridge_open qw_call qw_drain qw_reply qw_start qw_start_android | sort)
if [ "$exports" != "$expected" ]; then
  echo "check-dll: exports differ from the six entry points:"
  diff <(echo "$expected") <(echo "$exports") || true
  status=1
fi
echo "check-dll: exports" $exports
exit $status
