#!/bin/sh
# Runs a program of the build machine for a Windows test program under Wine. Wine starts such a
# program detached, with neither its output nor its end in reach, so they go to files:
#   run-for-wine.sh DIR PROGRAM ARGS...
# DIR/out and DIR/err take what it prints, DIR/pid holds its process id while it runs, and
# DIR/ended its exit status once it has ended.
dir=$1
shift
# Nothing of the Windows side stays open here: a program left running must not hold the test
# runner's output (which would keep it waiting as if the test still ran).
exec </dev/null >/dev/null 2>&1
"$@" >"$dir/out" 2>"$dir/err" </dev/null &
echo $! >"$dir/pid"
wait $!
echo $? >"$dir/ended"
