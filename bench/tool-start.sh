#!/usr/bin/env bash
# Times a tool start (the application's spawnProcess, posix_spawn, and fork + exec for
# reference) while the process holds 100 MB and 1 GB of touched memory, and the write pass over
# that memory after each start; prints the medians and the load. The application's start should
# stay within 3x posix_spawn's.
#
# usage: bench/tool-start.sh [MEGABYTES...] [--rounds N]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
build=$repo/build/release
cmake --preset release -S "$repo" -B "$build" >/dev/null
cmake --build "$build" --target tool-start-bench -j3 >/dev/null

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
"$build/bench/tool-start-bench" "$@"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
