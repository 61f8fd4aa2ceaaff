#!/usr/bin/env bash
# Robustness of reads and writes on a faulty bus: for each seed, kalmorsim serves its demo
# installation over TCP with dropped, duplicated and corrupted frames; kalmorctl reads three
# modules into a fresh project, renames a channel of each (a few bytes of each image change)
# and writes them back with --changed-only. After each step the simulator's image of every
# module is compared with the saved project: a module reported "ok" must be byte-exact (after
# the read the snapshot, after the write the working image and the snapshot).
#
#   bench/fault_robustness.sh [BIN_DIR] [SEEDS]      (defaults: build-rel/bin, 20)
#
# Prints one line per seed and a summary; exits 1 if any module was reported ok with an image
# that differs from the simulator's.
set -euo pipefail
cd "$(dirname "$0")/.."
bin="${1:-build-rel/bin}"
seeds="${2:-20}"
faults=(--drop 0.05 --duplicate 0.02 --corrupt 0.02)
# address:type:build:serial:channel of three demo modules of different sizes
modules=(01:KXBTN8:0105:0000:1 11:KXREL4:1025:0000:1 31:KXSHT2:0815:0000:1)

work="$(mktemp -d)"
sim_pid=""
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    exec 3>&- 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

ctl() { "$bin/kalmorctl" "$@"; }

# Sends a console command to the simulator and prints its one-line answer.
sim() {
    local before
    before=$(wc -l <"$work/sim.out")
    echo "$1" >&3
    for _ in $(seq 1 500); do
        [ "$(wc -l <"$work/sim.out")" -gt "$before" ] && break
        sleep 0.01
    done
    sed -n "$((before + 1))p" "$work/sim.out"
}

image() {  # image FILE ADDRESS Memory|Snapshot
    xmllint --xpath "string(/Project/Modules/Module[@address='$2']/$3)" "$1"
}

# Prints the outcome a kalmorctl transfer printed for an address ("ok", "failed", "mismatch");
# a failure's line goes on with its reason ("AA failed: no answer").
outcome() {
    awk -v a="$2" '$1 == a { sub(/:$/, "", $2); print $2; found = 1 }
        END { if (!found) print "none" }' "$1"
}

exact_runs=0
reported_runs=0
violations=0
for seed in $(seq 1 "$seeds"); do
    project="$work/seed$seed.kdp"
    ctl project new "$project" --name "Robustness $seed" >/dev/null
    addresses=()
    for m in "${modules[@]}"; do
        IFS=: read -r address type build serial _ <<<"$m"
        ctl project add-module "$project" --type "$type" --address "$address" --build "$build" \
            --serial "$serial" >/dev/null
        addresses+=(--address "$address")
    done

    rm -f "$work/sim.in" && mkfifo "$work/sim.in"
    : >"$work/sim.out"
    "$bin/kalmorsim" --tcp 127.0.0.1:0 --demo "${faults[@]}" --seed "$seed" \
        <"$work/sim.in" >"$work/sim.out" 2>"$work/sim.err" &
    sim_pid=$!
    exec 3>"$work/sim.in"
    for _ in $(seq 1 500); do
        [ -s "$work/sim.out" ] && break
        sleep 0.01
    done
    endpoint=$(head -n 1 "$work/sim.out")

    start=$(date +%s)
    ctl --tcp "$endpoint" read "$project" "${addresses[@]}" >"$work/read.txt" \
        2>"$work/read.err" || true
    summary="seed $seed: read"
    reported=0
    exact=1
    for m in "${modules[@]}"; do
        IFS=: read -r address _ _ _ channel <<<"$m"
        result=$(outcome "$work/read.txt" "$address")
        memory=$(sim "mem $address")
        same=$([ "$(image "$project" "$address" Snapshot)" = "$memory" ] && echo yes || echo no)
        summary+=" $address:$result"
        [ "$result" = ok ] || reported=1
        if [ "$result" = ok ] && [ "$same" = no ]; then
            summary+="(DIFFERS)"
            violations=$((violations + 1))
        fi
        ctl project rename "$project" --module "$address" --channel "$channel" \
            --name "Seed $seed $address" >/dev/null
        if [ "$(image "$project" "$address" Memory)" = "$(image "$project" "$address" Snapshot)" ]
        then
            echo "seed $seed: renaming a channel of $address changed no byte" >&2
            exit 2
        fi
    done

    ctl --tcp "$endpoint" write "$project" --changed-only "${addresses[@]}" >"$work/write.txt" \
        2>"$work/write.err" || true
    summary+="; write"
    for m in "${modules[@]}"; do
        IFS=: read -r address _ _ _ _ <<<"$m"
        result=$(outcome "$work/write.txt" "$address")
        memory=$(sim "mem $address")
        same=no
        if [ "$(image "$project" "$address" Memory)" = "$memory" ] &&
            [ "$(image "$project" "$address" Snapshot)" = "$memory" ]; then
            same=yes
        fi
        summary+=" $address:$result"
        [ "$result" = ok ] || reported=1
        [ "$same" = yes ] || exact=0
        if [ "$result" = ok ] && [ "$same" = no ]; then
            summary+="(DIFFERS)"
            violations=$((violations + 1))
        fi
    done
    summary+="; $([ $exact = 1 ] && echo byte-exact || echo "images differ"), $(($(date +%s) - start)) s"
    echo "$summary"
    exact_runs=$((exact_runs + exact))
    reported_runs=$((reported_runs + reported))

    exec 3>&-
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=""
done

echo "runs: $seeds; byte-exact at the end: $exact_runs; with a reported failure or mismatch:" \
    "$reported_runs; modules reported ok with a differing image: $violations"
[ "$violations" -eq 0 ]
