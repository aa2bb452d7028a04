#!/usr/bin/env bash
# Times the listing of one folder of COUNT entries through `zentrava-cli ls` and through lftp's `cls -l`
# in the same run, against the harness's proftpd on loopback (plain FTP). Prints the median wall time of
# each side over RUNS runs, the ratio lftp/ours (above 1: we are faster) and the peak resident memory of
# both, at COUNT and at COUNT/10 entries, so that the memory's growth can be set beside the listing's.
# A benchmark, not a test; run it as root (the harness starts the server) on an otherwise quiet machine.
# Usage: bench/list_throughput.sh [zentrava-cli]   (default: $ZENTRAVA_CLI, else build/cli/zentrava-cli)
# Environment: RUNS (default 3), COUNT (default 100000).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-${ZENTRAVA_CLI:-$top/build/cli/zentrava-cli}}
runs=${RUNS:-3}
count=${COUNT:-100000}
servers=$top/tests/servers
[[ -x "$cli" ]] || { echo "zentrava-cli not found at $cli; build it or pass its path" >&2; exit 1; }
for tool in /usr/bin/time lftp python3; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (Debian packages: time, lftp, python3)" >&2; exit 1; }
done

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

# make FOLDER N: N small files with names of mixed length, owned by the server's user.
make_folder() {
    python3 - "$ROOT/$1" "$2" <<'EOF'
import os, sys
folder, n = sys.argv[1], int(sys.argv[2])
os.makedirs(folder)
for i in range(n):
    with open(os.path.join(folder, "file-%07d%s.dat" % (i, "x" * (i % 17))), "wb") as f:
        f.write(b"z" * (i % 100))
EOF
    chown -R "$(stat -c %u "$ROOT")" "$ROOT/$1"
}

# seconds COMMAND...: the wall time in seconds; the peak resident memory (KiB) goes to $work/last.rss and
# the printed lines' count to $work/last.lines.
seconds() {
    local begin end
    begin=$(date +%s%N)
    /usr/bin/time -v "$@" >"$work/out.txt" 2>"$work/time.log" || { cat "$work/time.log" >&2; return 1; }
    end=$(date +%s%N)
    awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.log" >"$work/last.rss"
    wc -l <"$work/out.txt" >"$work/last.lines"
    awk -v ns=$((end - begin)) 'BEGIN {printf "%.3f\n", ns / 1e9}'
}

median() {
    printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'
}

ours() { seconds "$cli" ls "ftp://$USER:$PASSWORD@127.0.0.1:$PORT/$1"; }
theirs() {
    seconds lftp -c "set ftp:ssl-allow no; set cmd:cls-default -l; open -u $USER,$PASSWORD -p $PORT 127.0.0.1; cls -l /$1"
}

# measure FOLDER N: RUNS runs of each tool, the order alternating, then one result line.
measure() {
    local folder=$1 n=$2 walls_ours=() walls_lftp=() rss_ours=0 rss_lftp=0 i side t rss lines
    for ((i = 0; i < runs; i++)); do
        for side in $( ((i % 2)) && echo "theirs ours" || echo "ours theirs"); do
            t=$($side "$folder")
            rss=$(cat "$work/last.rss") lines=$(cat "$work/last.lines")
            # Both print one line per entry; a short listing is a failure, not a fast one.
            ((lines >= n)) || { echo "$side listed $lines of $n entries" >&2; return 1; }
            if [[ $side == ours ]]; then
                walls_ours+=("$t")
                ((rss > rss_ours)) && rss_ours=$rss
            else
                walls_lftp+=("$t")
                ((rss > rss_lftp)) && rss_lftp=$rss
            fi
        done
    done
    awk -v n="$n" -v o="$(median "${walls_ours[@]}")" -v l="$(median "${walls_lftp[@]}")" \
        -v ro="$rss_ours" -v rl="$rss_lftp" 'BEGIN {
        printf "%7d entries  ours %6.3f s (peak RSS %4d MiB)  lftp cls -l %6.3f s (peak RSS %4d MiB)  ratio %.2f\n",
            n, o, ro / 1024, l, rl / 1024, l / o }'
}

small=$((count / 10))
echo "making folders of $small and $count entries..."
make_folder small "$small"
make_folder big "$count"

echo "median of $runs runs; ratio = lftp's wall time / ours (>= 1: as fast or faster)"
measure small "$small"
measure big "$count"
