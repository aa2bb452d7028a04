#!/usr/bin/env bash
# Lists a folder of COUNT entries from the harness's proftpd (plain FTP on loopback) into a connection
# window, sorts it by each column and switches its view style, printing each time and the steps the busy
# animation drew during the listings. A benchmark, not a test; run it as root (the harness starts the
# server) on an otherwise quiet machine.
# Usage: bench/window_listing.sh [build folder]   (default: $ZENTRAVA_BUILD, else build)
# Environment: COUNT (default 100000).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${ZENTRAVA_BUILD:-$top/build}}
count=${COUNT:-100000}
servers=$top/tests/servers
cmake --build "$build" --target window_listing_bench >/dev/null
program=$build/bench/window_listing_bench

work=$(mktemp -d)
chmod 0755 "$work" # the server runs as the test user and must reach its root inside
cleanup() {
    [[ -d $work/state ]] && bash "$servers/stop.sh" "$work/state" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

bash "$servers/start.sh" proftpd "$work/state" >"$work/proftpd.env"
value() { sed -n "s/^$1=//p" "$work/proftpd.env"; }
PORT=$(value PORT) USER=$(value USER) PASSWORD=$(value PASSWORD) ROOT=$(value ROOT)

# COUNT files of mixed names, extensions and sizes, and a few folders, so every column has work to do.
python3 - "$ROOT/big" "$count" <<'PY'
import os, sys
folder, n = sys.argv[1], int(sys.argv[2])
os.makedirs(folder)
extensions = ["txt", "dat", "html", "jpg", "pdf", "tar.gz", ""]
for i in range(n):
    ext = extensions[i % len(extensions)]
    name = "file-%07d%s" % ((i * 7919) % n, "." + ext if ext else "")
    if i % 500 == 0:
        os.mkdir(os.path.join(folder, "dir-%05d" % i))
        continue
    with open(os.path.join(folder, name), "wb") as f:
        f.truncate(i % 5000)
    os.utime(os.path.join(folder, name), (1_600_000_000 + i * 37 % 9_000_000,) * 2)
PY
chown -R "$USER:$USER" "$ROOT/big" 2>/dev/null || true

echo "window listing of $count entries (proftpd, plain FTP, loopback)"
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$program" "ftp://$USER:$PASSWORD@127.0.0.1:$PORT/big"
