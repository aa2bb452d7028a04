#!/usr/bin/env bash
# Times one folder of COUNT files of FILE_KIB KiB downloaded from the harness's proftpd (plain FTP on
# loopback) at JOBS parallel jobs, by a connection window's controller (the folder listed once and
# shared out into JOBS jobs) and by `zentrava-cli mirror --parallel JOBS`, alternately, RUNS times each,
# and prints the wall times, the window's time from its download command on, and the ratio of that time
# to the command line's (the goal: at most 1.10). A benchmark, not a test;
# run it as root (the harness starts the server) on an otherwise quiet machine.
# Usage: bench/window_parallel.sh [build folder]   (default: $ZENTRAVA_BUILD, else build)
# Environment: COUNT (default 200), FILE_KIB (default 256), JOBS (default 4), RUNS (default 3).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${ZENTRAVA_BUILD:-$top/build}}
count=${COUNT:-200}
file_kib=${FILE_KIB:-256}
jobs=${JOBS:-4}
runs=${RUNS:-3}
servers=$top/tests/servers
cmake --build "$build" --target window_parallel_bench zentrava-cli >/dev/null
program=$build/bench/window_parallel_bench
cli=$build/cli/zentrava-cli

work=$(mktemp -d)
chmod 0755 "$work" # the server runs as the test user and must reach its root inside
cleanup() {
    [[ -f $work/proftpd.pid ]] && kill -TERM -- "-$(cat "$work/proftpd.pid")" 2>/dev/null || true
    [[ -d $work/state ]] && bash "$servers/stop.sh" "$work/state" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

bash "$servers/start.sh" proftpd "$work/state" >"$work/proftpd.env"
value() { sed -n "s/^$1=//p" "$work/proftpd.env"; }
PORT=$(value PORT) USER=$(value USER) PASSWORD=$(value PASSWORD) ROOT=$(value ROOT)

# The harness's 20 passive ports are used up by hundreds of data connections in a few seconds (ports in
# TIME_WAIT cannot be bound again): the server is started again on the same port with a wide range.
pid=$(cat "$work/state/server.pid")
kill -TERM -- "-$pid"
for ((i = 0; i < 50; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
sed -i 's/^\( *PassivePorts\) .*/\1 40000 49999/' "$work/state/proftpd.conf"
setsid /usr/sbin/proftpd --nodaemon --config "$work/state/proftpd.conf" </dev/null >/dev/null 2>&1 &
echo $! >"$work/proftpd.pid"
for ((i = 0; i < 50; i++)); do (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null && break; sleep 0.1; done

python3 - "$ROOT/tree" "$count" "$file_kib" <<'PY'
import os, sys
folder, count, kib = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
os.makedirs(folder)
for i in range(count):
    with open(os.path.join(folder, "f%04d.bin" % i), "wb") as f:
        f.write(os.urandom(kib * 1024))
PY
chown -R "$(stat -c %u "$ROOT")" "$ROOT/tree"

url="ftp://$USER:$PASSWORD@127.0.0.1:$PORT/"
seconds() {
    local begin end
    begin=$(date +%s%N)
    "$@" >"$work/last.log" 2>&1 || { echo "failed: $*" >&2; tail -5 "$work/last.log" >&2; return 1; }
    end=$(date +%s%N)
    awk -v ns=$((end - begin)) 'BEGIN {printf "%.3f\n", ns / 1e9}'
}

echo "$count files of $file_kib KiB, $jobs jobs (proftpd, plain FTP, loopback)"
for ((run = 1; run <= runs; run++)); do
    rm -rf "$work/window" "$work/cli"
    window=$(seconds env QT_QPA_PLATFORM=offscreen "$program" "$url" tree "$work/window" "$jobs")
    cp "$work/last.log" "$work/window.log"
    grep -q "$jobs jobs" "$work/window.log" || { echo "the window queued: $(cat "$work/window.log")" >&2; exit 1; }
    diff -r "$ROOT/tree" "$work/window/tree" >/dev/null || { echo "the window's copy differs" >&2; exit 1; }
    ours=$(seconds "$cli" --home "$work/home" mirror "$url" /tree "$work/cli" --parallel "$jobs")
    diff -r "$ROOT/tree" "$work/cli" >/dev/null || { echo "the cli's copy differs" >&2; exit 1; }
    # The window's own time: from the download command to the last job's end, its connect not included.
    command=$(sed -n 's/^window: \([0-9.]*\) s.*/\1/p' "$work/window.log")
    awk -v r="$run" -v w="$window" -v d="$command" -v c="$ours" 'BEGIN {
        printf "run %d: window %6.2f s (download command %5.2f s)  cli %6.2f s  ratio command/cli %.2f\n",
            r, w, d, c, d / c }'
done
