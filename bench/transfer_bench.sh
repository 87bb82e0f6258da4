#!/bin/bash
# Download benchmark: the whole batch-mode program (list, probe, transfer with the running MD5,
# check, move) against `curl -o F URL && md5sum F` on the same file from the same loopback
# server. The program hashes while it writes, so it should take no longer than the pair.
#
#   bench/transfer_bench.sh [BUILD_DIR]        (default: $BENCH_BUILD_DIR, else build-bench beside the source tree)
#   SIZE_MB=1024 ROUNDS=3 bench/transfer_bench.sh /work/build-xfer
#
# Needs: curl, md5sum, python3, Xvfb (xvfb-run); about 3 x SIZE_MB of free space in TMPDIR.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=${1:-${BENCH_BUILD_DIR:-$HERE/../../build-bench}}
SIZE_MB=${SIZE_MB:-1024}
ROUNDS=${ROUNDS:-3}
BIN=$BUILD/VelmoraZOZ
STANDIN=$BUILD/tools/velmora-standin
[ -x "$BIN" ] && [ -x "$STANDIN" ] || { echo "build VelmoraZOZ and velmora-standin in $BUILD first" >&2; exit 2; }

# The program is a windowed one: give the whole run one display, started outside the timings.
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a "$0" "$BUILD"
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/velmora-bench-XXXXXX")
PIDS=()
cleanup() {
    for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    [ -n "${KEEP_TIMES:-}" ] && cp "$WORK/times.log" "$KEEP_TIMES" 2>/dev/null; rm -rf "$WORK"
}
trap cleanup EXIT


echo "creating a ${SIZE_MB} MiB file ..."
mkdir -p "$WORK/files/release"
SRC=$WORK/files/release/big.bin
head -c $((SIZE_MB * 1024 * 1024)) /dev/urandom > "$SRC"
MD5=$(md5sum "$SRC" | cut -d' ' -f1)

# The stand-in serves the list over HTTPS in any case; files come from the faster server.
printf '<r><downloads></downloads></r>\n' > "$WORK/list.xml"
"$STANDIN" --files "$WORK/files" --list "$WORK/list.xml" --ca-out "$WORK/ca.pem" --lifetime 3600 \
    > "$WORK/standin.out" 2>&1 &
PIDS+=($!)
for _ in $(seq 200); do grep -q '^ready' "$WORK/standin.out" && break; sleep 0.05; done
HTTPS=$(sed -n 's/^https //p' "$WORK/standin.out")
STANDIN_HTTP=$(sed -n 's/^http //p' "$WORK/standin.out")

PYPORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
(cd "$WORK/files" && exec python3 -m http.server "$PYPORT" --bind 127.0.0.1) > "$WORK/py.out" 2>&1 &
PIDS+=($!)
for _ in $(seq 200); do curl -s -o /dev/null "http://127.0.0.1:$PYPORT/" && break; sleep 0.05; done

speed() { curl -s -o /dev/null -w '%{speed_download}' "$1"; }
S1=$(speed "http://$STANDIN_HTTP/files/release/big.bin")
S2=$(speed "http://127.0.0.1:$PYPORT/release/big.bin")
if (( $(echo "$S1 >= $S2" | bc -l) )); then
    URL="http://$STANDIN_HTTP/files/release/big.bin"; SERVER="stand-in"
else
    URL="http://127.0.0.1:$PYPORT/release/big.bin"; SERVER="python3 -m http.server"
fi
printf 'server speeds: stand-in %.0f MB/s, python3 -m http.server %.0f MB/s -> using %s\n' \
    "$(echo "$S1/1000000" | bc -l)" "$(echo "$S2/1000000" | bc -l)" "$SERVER"

cat > "$WORK/list.xml" <<EOF
<r><downloads><files><item><file><name>Big</name><descr>benchmark file</descr>
<version>1.0</version><link>$URL</link><path>big.bin</path><platform>win</platform>
<channel>release</channel><md5>$MD5</md5></file></item></files></downloads></r>
EOF

# Wall time and CPU time (user + system, children included) of one command: "WALL CPU".
measure() {
    /usr/bin/time -f '%e %U %S' -o "$WORK/time.txt" "$@" > "$WORK/command.out" 2>&1
    cat "$WORK/time.txt" >> "$WORK/times.log"; awk '{ printf "%s %.2f\n", $1, $2 + $3 }' "$WORK/time.txt"
}
export URL WORK

best_curl=""; best_prog=""
for round in $(seq "$ROUNDS"); do
    rm -f "$WORK/curl.bin"
    sync
    read -r tc cc < <(measure bash -c 'curl -s -o "$WORK/curl.bin" "$URL" && md5sum "$WORK/curl.bin" > "$WORK/curl.md5"')
    [ "$(cut -d' ' -f1 "$WORK/curl.md5")" = "$MD5" ] || { echo "curl got a different file" >&2; exit 1; }
    rm -f "$WORK/curl.bin"

    H=$WORK/home$round
    mkdir -p "$H/.config"
    printf 'ServerHost=%s\nCACertificateFile=%s\n' "$HTTPS" "$WORK/ca.pem" > "$H/.config/VelmoraZOZ.conf"
    sync
    read -r tp cp < <(HOME=$H XDG_CONFIG_HOME=$H/.config measure "$BIN" --channel=release --download)
    OUT=$H/Downloads/VelmoraZOZ/release/big.bin
    [ "$(md5sum "$OUT" | cut -d' ' -f1)" = "$MD5" ] || { echo "the program got a different file" >&2; cat "$H/Downloads/VelmoraZOZ/QORVA.log" >&2; exit 1; }
    rm -rf "$H"

    printf 'round %d: curl + md5sum %.2f s (cpu %.2f s), VelmoraZOZ --download %.2f s (cpu %.2f s)\n' \
        "$round" "$tc" "$cc" "$tp" "$cp"
    if [ -z "$best_curl" ] || (( $(echo "$tc < $best_curl" | bc -l) )); then best_curl=$tc; fi
    if [ -z "$best_prog" ] || (( $(echo "$tp < $best_prog" | bc -l) )); then best_prog=$tp; fi
done

printf 'best of %d: curl -o F URL && md5sum F: %.2f s; VelmoraZOZ --channel=release --download: %.2f s; ratio %.2f (target <= 1.00)\n' \
    "$ROUNDS" "$best_curl" "$best_prog" "$(echo "$best_prog / $best_curl" | bc -l)"
