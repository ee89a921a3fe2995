#!/bin/bash
# First refresh of the reports (halvenor-cli rapports) against a local pyftpdlib server,
# beside wget (one session) and lftp "mirror -P 4" fetching the same folder, in the same run.
# Usage: bench/bench_rapports.sh BUILD_DIR [ROUNDS]   (default 5 rounds; medians are printed)
# Two cases: 2,000 reports of 1 KB on loopback, 200 reports with every reply delayed 20 ms.
# Needs wget and lftp (not installed by scripts/setup).
set -eu
build=$(cd "${1:?usage: bench_rapports.sh BUILD_DIR [ROUNDS]}" && pwd)
rounds=${2:-5}
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
server_pid=
cleanup() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

start_server() { # DELAY
    rm -f "$work/port"
    /usr/bin/python3 "$here/tests/support/ftpserver.py" --user rapport secret "$work/ftp" elr \
        --delay "$1" --no-stdin-watch >"$work/port" 2>"$work/server.log" &
    server_pid=$!
    for _ in $(seq 100); do grep -q PORT "$work/port" 2>/dev/null && break; sleep 0.1; done
    port=$(awk '/PORT/ {print $2}' "$work/port")
}
stop_server() { kill "$server_pid"; wait "$server_pid" 2>/dev/null || true; server_pid=; }

# "wall cpu" of one command, in seconds.
measure() {
    /usr/bin/time -o "$work/time" -f "%e %U %S" "$@" >/dev/null 2>&1
    awk '{printf "%.2f %.2f\n", $1, $2 + $3}' "$work/time"
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

run_case() { # COUNT DELAY
    local n=$1 delay=$2 tool i
    rm -rf "$work/ftp" && mkdir -p "$work/ftp/Rapport/Historique"
    local body; body=$(head -c 900 /dev/zero | tr '\0' 'x')
    for i in $(seq -w 1 "$n"); do
        printf '<?xml version="1.0" encoding="UTF-8"?><MajAuto Date="25/03/2013 06:30:00"><General><Etat Etat="0"/><Messages><Message>%s</Message></Messages></General></MajAuto>' \
            "$body" >"$work/ftp/Rapport/F$i.xml"
    done
    start_server "$delay"
    mkdir -p "$work/prog"
    printf '[Halvenor_Rapport]\r\nHost=127.0.0.1\r\nLogin=rapport\r\nMdp=secret\r\nPort=%s\r\n' "$port" >"$work/prog/Halvenor.ini"
    for tool in halvenor wget lftp; do : >"$work/$tool.wall"; : >"$work/$tool.cpu"; done
    for _ in $(seq "$rounds"); do
        for tool in halvenor wget lftp; do
            rm -rf "$work/prog/Rapport" "$work/dl" && mkdir -p "$work/dl"
            case $tool in
            halvenor)
                r=$(measure "$build/src/halvenor-cli" --repertoire "$work/prog" rapports --format csv)
                got=$(find "$work/prog/Rapport" -maxdepth 1 -name '*.xml' | wc -l)
                [ "$got" -eq "$n" ] || { echo "halvenor fetched $got of $n reports" >&2; exit 1; } ;;
            wget) r=$(measure wget -q -r -nH -l1 -P "$work/dl" "ftp://rapport:secret@127.0.0.1:$port/Rapport/") ;;
            lftp) r=$(measure lftp -u rapport,secret -p "$port" -e "set ftp:ssl-allow no; mirror -P 4 /Rapport $work/dl/Rapport; quit" 127.0.0.1) ;;
            esac
            echo "${r% *}" >>"$work/$tool.wall"
            echo "${r#* }" >>"$work/$tool.cpu"
        done
    done
    stop_server
    printf '| %-38s | %-8s | %8s | %8s |\n' "$n reports, reply delay ${delay}s" tool wall_s cpu_s
    for tool in halvenor wget lftp; do
        printf '| %-38s | %-8s | %8.2f | %8.2f |\n' "" "$tool" "$(median <"$work/$tool.wall")" "$(median <"$work/$tool.cpu")"
    done
}

echo "medians of $rounds rounds"
run_case 2000 0
run_case 200 0.02
