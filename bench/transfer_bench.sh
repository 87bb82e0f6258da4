#!/bin/bash
# Download benchmark: the whole batch-mode program (list, probe, transfer with the running MD5,
# check, move) against curl and md5sum on the same file from the same loopback server. The
# program receives and writes on one thread and hashes on another, so on two cores it should
# take about as long as the slower of the download alone and the checksum alone, well below the
# two run one after the other.
#
#   bench/transfer_bench.sh [BUILD_DIR]        (default: $BENCH_BUILD_DIR, else build-bench beside the source tree)
#   SIZE_MB=1024 ROUNDS=3 SERVER=nginx bench/transfer_bench.sh build/normal
#
# SERVER=nginx (default) serves the file from nginx with sendfile, a server that costs next to
# nothing; SERVER=standin from the loopback stand-in. The stand-in serves the list over HTTPS in
# both cases, and both servers' speeds are printed.
# Needs: curl, md5sum, nginx (nginx-light), python3, Xvfb (xvfb-run); about 3 x SIZE_MB of free
# space in TMPDIR.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=${1:-${BENCH_BUILD_DIR:-$HERE/../../build-bench}}
SIZE_MB=${SIZE_MB:-1024}
ROUNDS=${ROUNDS:-3}
SERVER=${SERVER:-nginx}
BIN=$BUILD/VelmoraZOZ
STANDIN=$BUILD/tools/velmora-standin
NGINX=${NGINX:-$(command -v nginx || echo /usr/sbin/nginx)}
[ -x "$BIN" ] && [ -x "$STANDIN" ] || { echo "build VelmoraZOZ and velmora-standin in $BUILD first" >&2; exit 2; }
[ -x "$NGINX" ] || { echo "nginx not found: run scripts/install-deps" >&2; exit 2; }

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

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

echo "creating a ${SIZE_MB} MiB file ..."
mkdir -p "$WORK/files/release"
SRC=$WORK/files/release/big.bin
head -c $((SIZE_MB * 1024 * 1024)) /dev/urandom > "$SRC"
MD5=$(md5sum "$SRC" | cut -d' ' -f1)

printf '<r><downloads></downloads></r>\n' > "$WORK/list.xml"
"$STANDIN" --files "$WORK/files" --list "$WORK/list.xml" --ca-out "$WORK/ca.pem" --lifetime 3600 \
    > "$WORK/standin.out" 2>&1 &
PIDS+=($!)
for _ in $(seq 200); do grep -q '^ready' "$WORK/standin.out" && break; sleep 0.05; done
HTTPS=$(sed -n 's/^https //p' "$WORK/standin.out")
STANDIN_HTTP=$(sed -n 's/^http //p' "$WORK/standin.out")

# nginx as a plain foreground process of this script, with its own configuration and files.
NPORT=$(free_port)
mkdir -p "$WORK/nginx"
{
    [ "$(id -u)" -eq 0 ] && echo "user root;"
    cat <<EOF
daemon off;
worker_processes 1;
pid $WORK/nginx/nginx.pid;
error_log $WORK/nginx/error.log;
events { worker_connections 64; }
http {
    access_log off;
    sendfile on;
    tcp_nopush on;
    client_body_temp_path $WORK/nginx/body;
    proxy_temp_path $WORK/nginx/proxy;
    fastcgi_temp_path $WORK/nginx/fastcgi;
    uwsgi_temp_path $WORK/nginx/uwsgi;
    scgi_temp_path $WORK/nginx/scgi;
    default_type application/octet-stream;
    server {
        listen 127.0.0.1:$NPORT;
        root $WORK/files;
    }
}
EOF
} > "$WORK/nginx/nginx.conf"
"$NGINX" -e "$WORK/nginx/error.log" -p "$WORK/nginx" -c "$WORK/nginx/nginx.conf" > "$WORK/nginx/out" 2>&1 &
PIDS+=($!)
NGINX_URL="http://127.0.0.1:$NPORT/release/big.bin"
for _ in $(seq 200); do curl -s -o /dev/null -r 0-0 "$NGINX_URL" && break; sleep 0.05; done
curl -s -o /dev/null -r 0-0 "$NGINX_URL" || { echo "nginx did not start:" >&2; cat "$WORK/nginx/out" "$WORK/nginx/error.log" >&2; exit 1; }

STANDIN_URL="http://$STANDIN_HTTP/files/release/big.bin"
speed() { curl -s -o /dev/null -w '%{speed_download}' "$1"; }
printf 'server speeds (curl -o /dev/null): nginx %.0f MB/s, stand-in %.0f MB/s; using %s\n' \
    "$(echo "$(speed "$NGINX_URL")/1000000" | bc -l)" "$(echo "$(speed "$STANDIN_URL")/1000000" | bc -l)" "$SERVER"
case $SERVER in
    nginx) URL=$NGINX_URL ;;
    standin) URL=$STANDIN_URL ;;
    *) echo "SERVER must be nginx or standin" >&2; exit 2 ;;
esac

cat > "$WORK/list.xml" <<EOF
<r><downloads><files><item><file><name>Big</name><descr>benchmark file</descr>
<version>1.0</version><link>$URL</link><path>big.bin</path><platform>win</platform>
<channel>release</channel><md5>$MD5</md5></file></item></files></downloads></r>
EOF

# Wall time, CPU time (user + system, children included) and peak resident memory (MiB) of one
# command: "WALL CPU RSS".
measure() {
    /usr/bin/time -f '%e %U %S %M' -o "$WORK/time.txt" "$@" > "$WORK/command.out" 2>&1
    cat "$WORK/time.txt" >> "$WORK/times.log"; awk '{ printf "%s %.2f %.0f\n", $1, $2 + $3, $4 / 1024 }' "$WORK/time.txt"
}
export URL WORK
check() { [ "$(md5sum "$1" | cut -d' ' -f1)" = "$MD5" ] || { echo "$2 got a different file" >&2; exit 1; }; }
min() { if [ -z "$1" ] || (( $(echo "$2 < $1" | bc -l) )); then echo "$2"; else echo "$1"; fi; }

best_curl=""; best_md5=""; best_pair=""; best_prog=""
for round in $(seq "$ROUNDS"); do
    rm -f "$WORK/curl.bin"; sync
    read -r tcurl ccurl _ < <(measure curl -s -o "$WORK/curl.bin" "$URL")
    check "$WORK/curl.bin" "curl"
    sync
    read -r tmd5 cmd5 _ < <(measure md5sum "$WORK/curl.bin")
    rm -f "$WORK/curl.bin"; sync
    read -r tpair cpair _ < <(measure bash -c 'curl -s -o "$WORK/curl.bin" "$URL" && md5sum "$WORK/curl.bin" > "$WORK/curl.md5"')
    [ "$(cut -d' ' -f1 "$WORK/curl.md5")" = "$MD5" ] || { echo "curl && md5sum got a different file" >&2; exit 1; }
    rm -f "$WORK/curl.bin"

    H=$WORK/home$round
    mkdir -p "$H/.config"
    printf 'ServerHost=%s\nCACertificateFile=%s\n' "$HTTPS" "$WORK/ca.pem" > "$H/.config/VelmoraZOZ.conf"
    sync
    read -r tprog cprog mprog < <(HOME=$H XDG_CONFIG_HOME=$H/.config measure "$BIN" --channel=release --download)
    OUT=$H/Downloads/VelmoraZOZ/release/big.bin
    [ -f "$OUT" ] && [ "$(md5sum "$OUT" | cut -d' ' -f1)" = "$MD5" ] || {
        echo "the program got a different file" >&2; cat "$WORK/command.out" "$H/Downloads/VelmoraZOZ/QORVA.log" >&2; exit 1; }
    rm -rf "$H"

    printf 'round %d: curl -o %.2f s (cpu %.2f), md5sum %.2f s (cpu %.2f), curl -o && md5sum %.2f s (cpu %.2f), VelmoraZOZ --download %.2f s (cpu %.2f, peak %d MiB)\n' \
        "$round" "$tcurl" "$ccurl" "$tmd5" "$cmd5" "$tpair" "$cpair" "$tprog" "$cprog" "$mprog"
    best_curl=$(min "$best_curl" "$tcurl"); best_md5=$(min "$best_md5" "$tmd5")
    best_pair=$(min "$best_pair" "$tpair"); best_prog=$(min "$best_prog" "$tprog")
done

slower=$best_curl; (( $(echo "$best_md5 > $slower" | bc -l) )) && slower=$best_md5
printf 'best of %d (%s, %d MiB):\n' "$ROUNDS" "$SERVER" "$SIZE_MB"
printf '  curl -s -o F URL                          %6.2f s\n' "$best_curl"
printf '  md5sum F                                  %6.2f s\n' "$best_md5"
printf '  curl -s -o F URL && md5sum F              %6.2f s\n' "$best_pair"
printf '  VelmoraZOZ --channel=release --download   %6.2f s\n' "$best_prog"
printf '  ratio to curl && md5sum                   %6.2f (target <= 0.75)\n' "$(echo "$best_prog / $best_pair" | bc -l)"
printf '  ratio to the slower of curl and md5sum    %6.2f (target <= 1.30)\n' "$(echo "$best_prog / $slower" | bc -l)"
