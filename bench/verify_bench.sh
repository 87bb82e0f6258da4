#!/bin/bash
# Start-up verification benchmark: a complete file of SIZE_MB left by an earlier run is read
# back into the running MD5 when the program starts, against `md5sum` of the same file.
#
# The program is run in batch mode with the file already in place: it loads the list, probes the
# link, verifies the file, finds it complete and exits without a transfer. The same run with a
# one-byte file gives the fixed cost of start-up, list, probe and exit; the difference of the two
# is the verification.
#
#   bench/verify_bench.sh [BUILD_DIR]          (default: $BENCH_BUILD_DIR, else build-bench beside the source tree)
#   SIZE_MB=1024 ROUNDS=3 bench/verify_bench.sh /work/build-xfer
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=${1:-${BENCH_BUILD_DIR:-$HERE/../../build-bench}}
SIZE_MB=${SIZE_MB:-1024}
ROUNDS=${ROUNDS:-3}
BIN=$BUILD/VelmoraZOZ
STANDIN=$BUILD/tools/velmora-standin
[ -x "$BIN" ] && [ -x "$STANDIN" ] || { echo "build VelmoraZOZ and velmora-standin in $BUILD first" >&2; exit 2; }

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a "$0" "$BUILD"
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/velmora-bench-XXXXXX")
PIDS=()
cleanup() {
    for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    [ -n "${KEEP_WORK:-}" ] || rm -rf "$WORK"
}
trap cleanup EXIT

now() { date +%s.%N; }
elapsed() { echo "$2 - $1" | bc -l; }

echo "creating a ${SIZE_MB} MiB file ..."
DATA=$WORK/data.bin
head -c $((SIZE_MB * 1024 * 1024)) /dev/urandom > "$DATA"
head -c 1 /dev/urandom > "$WORK/tiny.bin"

# The server only answers the header requests: sparse files of the right lengths will do.
mkdir -p "$WORK/files/release"
truncate -s "$(stat -c %s "$DATA")" "$WORK/files/release/big.bin"
truncate -s 1 "$WORK/files/release/tiny.bin"
printf '<r><downloads></downloads></r>\n' > "$WORK/list.xml"
"$STANDIN" --files "$WORK/files" --list "$WORK/list.xml" --ca-out "$WORK/ca.pem" --lifetime 3600 \
    > "$WORK/standin.out" 2>&1 &
PIDS+=($!)
for _ in $(seq 200); do grep -q '^ready' "$WORK/standin.out" && break; sleep 0.05; done
HTTPS=$(sed -n 's/^https //p' "$WORK/standin.out")
HTTP=$(sed -n 's/^http //p' "$WORK/standin.out")

best_md5sum=""
for _ in $(seq "$ROUNDS"); do
    t0=$(now); MD5=$(md5sum "$DATA" | cut -d' ' -f1); t1=$(now)
    t=$(elapsed "$t0" "$t1")
    if [ -z "$best_md5sum" ] || (( $(echo "$t < $best_md5sum" | bc -l) )); then best_md5sum=$t; fi
done
TINY_MD5=$(md5sum "$WORK/tiny.bin" | cut -d' ' -f1)

# One batch run with the given file already downloaded; prints its wall time.
run_with() {
    local name=$1 source=$2 md5=$3 home=$WORK/home
    rm -rf "$home"
    mkdir -p "$home/.config" "$home/Downloads/VelmoraZOZ/release"
    printf 'ServerHost=%s\nCACertificateFile=%s\n' "$HTTPS" "$WORK/ca.pem" > "$home/.config/VelmoraZOZ.conf"
    cat > "$WORK/list.xml" <<EOF
<r><downloads><files><item><file><name>Verified</name><descr>benchmark file</descr>
<version>1.0</version><link>http://$HTTP/files/release/$name</link><path>data.bin</path>
<platform>win</platform><channel>release</channel><md5>$md5</md5></file></item></files></downloads></r>
EOF
    # A hard link: the file stays in the page cache and costs no copy.
    ln "$source" "$home/Downloads/VelmoraZOZ/release/data.bin"
    printf '1.0\n' > "$home/Downloads/VelmoraZOZ/release/data.bin.version"
    local t0 t1
    t0=$(now)
    HOME=$home XDG_CONFIG_HOME=$home/.config "$BIN" --channel=release --download > "$WORK/prog.out" 2>&1
    t1=$(now)
    local log=$home/Downloads/VelmoraZOZ/QORVA.log
    # The worker's last records can reach standard error rather than the log at the batch exit.
    cat "$log" "$WORK/prog.out" > "$WORK/records.txt"
    grep -q "MD5 = $md5" "$WORK/records.txt" || { echo "the run did not verify $name" >&2; cat "$WORK/records.txt" >&2; exit 1; }
    if grep -q -e "re-calculation" -e "CURL error" "$WORK/records.txt"; then
        echo "unexpected records:" >&2; cat "$WORK/records.txt" >&2; exit 1
    fi
    rm -f "$home/Downloads/VelmoraZOZ/release/data.bin"
    elapsed "$t0" "$t1"
}

best_full=""; best_base=""
for round in $(seq "$ROUNDS"); do
    tb=$(run_with tiny.bin "$WORK/tiny.bin" "$TINY_MD5")
    tf=$(run_with big.bin "$DATA" "$MD5")
    printf 'round %d: program with %d MiB file %.2f s, with 1-byte file %.2f s\n' "$round" "$SIZE_MB" "$tf" "$tb"
    if [ -z "$best_full" ] || (( $(echo "$tf < $best_full" | bc -l) )); then best_full=$tf; fi
    if [ -z "$best_base" ] || (( $(echo "$tb < $best_base" | bc -l) )); then best_base=$tb; fi
done

verify=$(echo "$best_full - $best_base" | bc -l)
printf 'best of %d: md5sum %.2f s; start-up verification %.2f s (run %.2f s - fixed cost %.2f s); ratio %.2f (target <= 1.10)\n' \
    "$ROUNDS" "$best_md5sum" "$verify" "$best_full" "$best_base" "$(echo "$verify / $best_md5sum" | bc -l)"
