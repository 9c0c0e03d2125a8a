#!/bin/sh
# Runs a test binary and, only when LeakSanitizer's own tracer failed at exit (it cannot always
# stop the threads a GLX context and the VR runtime leave behind while they wind down), runs it
# once more. A test that fails, or a leak that is found, is never retried.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$@" >"$log" 2>&1
status=$?
cat "$log"
if [ "$status" -ne 0 ] && grep -q "LeakSanitizer has encountered a fatal error" "$log" &&
   ! grep -q "^\[  FAILED  \]\|ERROR: LeakSanitizer: detected memory leaks" "$log"; then
  echo "lsanretry: LeakSanitizer's tracer failed; running the tests once more"
  "$@"
  status=$?
fi
exit "$status"
