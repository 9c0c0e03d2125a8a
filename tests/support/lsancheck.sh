#!/bin/sh
# Runs a test binary of the X server suites and judges LeakSanitizer's report where a suppression
# file cannot:
# - The OpenXR loader keeps some of each instance's records after xrDestroyInstance. Debian's
#   loader is stripped, so the functions that allocate them have no names to suppress, and a
#   suppression of the whole library would also hide a leak of the tests' runtime or of a
#   callback reached through the loader. A run whose only fault is leaks allocated by the
#   loader's own code (the caller of the allocator is in the loader) passes; any other leak, any
#   failed test and any other sanitizer error fails it, with the whole report.
# - When LeakSanitizer's own tracer failed at exit (it cannot always stop the threads a GLX
#   context and the VR runtime leave behind while they wind down), the binary runs once more.
#   A test that fails, or a leak that is found, is never retried.
log=$(mktemp)
trap 'rm -f "$log"' EXIT

run() {
  "$@" >"$log" 2>&1
  status=$?
  cat "$log"
}

# True when the log is a run that passed every test and whose only error is leaks allocated
# directly by the OpenXR loader.
only_loader_leaks() {
  grep -q "^\[  PASSED  \]" "$log" || return 1
  grep -q "^\[  FAILED  \]\|ERROR: AddressSanitizer\|runtime error:\|ThreadSanitizer" "$log" && return 1
  grep -q "ERROR: LeakSanitizer: detected memory leaks" "$log" || return 1
  awk '
    /^(Direct|Indirect) leak of / { block = 1; next }
    block && /^ *#1 / { if ($0 !~ /\/libopenxr_loader\.so[^ ]*\+0x[0-9a-f]+\)$/) foreign = 1; block = 0 }
    END { exit foreign }
  ' "$log"
}

run "$@"
if [ "$status" -ne 0 ] && grep -q "LeakSanitizer has encountered a fatal error" "$log" &&
   ! grep -q "^\[  FAILED  \]\|ERROR: LeakSanitizer: detected memory leaks" "$log"; then
  echo "lsancheck: LeakSanitizer's tracer failed; running the tests once more"
  run "$@"
fi
if [ "$status" -ne 0 ] && only_loader_leaks; then
  echo "lsancheck: every leak above was allocated by the OpenXR loader itself; the run passes"
  status=0
fi
exit "$status"
