#!/bin/bash
# The airtime benchmark on the radio lab (make bench-air; NOT part of make test or CI: it needs the
# lab of ../shared, direwolf and Debian's fbb, and takes about 40 minutes at 1200 bd).
#
# The same 20 bulletins (airmeasure.py texts, seed 7: 1.5-3 KB each, 47 KB) moved from a real fbb
# over two direwolf TNCs and a simulated 1200 bd channel, side by side in one run:
#   lab      the lab's own runs (../shared/direwolf/fwd-air.sh: airmeasure.py run user | compressed |
#            plain, the lab's partner fwdcheck.py over direwolf A's AGW port)
#   station  the real program (BUILD/kvt) over direwolf A's AGW port calling IW2BBS behind
#            direwolf B (agw2fbb.py --raw-login): a user call reading the 20 messages as IW2ABC
#            (paging off), a FORWARD=B1F call as the B1 partner IW2PMS, a FORWARD=F call as the
#            plain partner IW2PMP; each on a fresh fbb with the messages queued, each on a fresh
#            radio lab (the loss generators start from the same seed)
# at each loss of LOSSES (each way; LOSS_SEED, RETRY=10). The groups (who x loss) run at once, each
# on its own lab, fbb and ports. The station's calls are timed as the lab's (station_run.py): first
# command (L / SID) .. end of the last message at the AGW client, frames each direwolf sent, audio
# seconds from the bridge logs; the texts the station stored are compared with fbb's own.
#
# Usage: tools/bench/air/run.sh [builddir]
# Environment (defaults in brackets):
#   OUT [/tmp/air-bench]  LOSSES ["0 0.1"]  WHO ["lab station"]  RUNS ["user compressed plain"]
#   COUNT [20] texts (a smaller number for a trial)  TEXT_SEED [7]  LOSS_SEED [1]  RETRY [10]
#   AGW_BASE [8200] UDP_BASE [7400] FBB_PORT_BASE [6400] FBB_ORB_BASE [3400]: group k takes
#   base + 10k (AGW: A, B, the tap)
#   DIREWOLF_LAB_DIR [../shared/direwolf beside the repository, else /work/shared/direwolf]
set -u
BUILD=$(cd "${1:-build}" 2>/dev/null && pwd) || { echo "bench-air: no build directory ${1:-build}" >&2; exit 1; }
HERE=$(cd "$(dirname "$0")" && pwd)
# The lab named, or the shared folder beside the repository, or the developers' usual place.
if [ -n "${DIREWOLF_LAB_DIR:-}" ]; then
	LABDIR=$DIREWOLF_LAB_DIR
else
	LABDIR=$HERE/../../../../shared/direwolf
	[ -d "$LABDIR" ] || LABDIR=/work/shared/direwolf
fi
FBBDIR=$(cd "$LABDIR/.." 2>/dev/null && pwd || echo "$LABDIR/..")/fbb
if [ ! -x "$LABDIR/lab-up.sh" ] || [ ! -x "$LABDIR/fwd-air.sh" ] || [ ! -x "$FBBDIR/fbb-up.sh" ]; then
	echo "bench-air: the radio lab is missing (looked for $LABDIR/lab-up.sh and $FBBDIR/fbb-up.sh)."
	echo "bench-air: this benchmark needs the developers' shared lab (direwolf, Debian's fbb); it is not"
	echo "bench-air: part of make test or CI. Nothing was run."
	exit 2
fi
KVT=$BUILD/kvt
[ -x "$KVT" ] || { echo "bench-air: build $KVT first" >&2; exit 1; }
PY=$(python3 -c 'import sys; print(sys.executable)')
OUT=${OUT:-/tmp/air-bench}
LOSSES=${LOSSES:-0 0.1}
WHO=${WHO:-lab station}
RUNS=${RUNS:-user compressed plain}
COUNT=${COUNT:-20}
export LOSS_SEED=${LOSS_SEED:-1} RETRY=${RETRY:-10}
AGW_BASE=${AGW_BASE:-8200} UDP_BASE=${UDP_BASE:-7400}
FBB_PORT_BASE=${FBB_PORT_BASE:-6400} FBB_ORB_BASE=${FBB_ORB_BASE:-3400}
mkdir -p "$OUT"

# The texts once, the first COUNT of them.
if [ ! -d "$OUT/texts" ]; then
	"$PY" "$LABDIR/airmeasure.py" texts --out "$OUT/texts.all" --seed "${TEXT_SEED:-7}" >"$OUT/texts.log" ||
		{ echo "bench-air: airmeasure.py texts failed (see $OUT/texts.log)" >&2; exit 1; }
	mkdir -p "$OUT/texts"
	find "$OUT/texts.all" -name '*.txt' | sort | head -n "$COUNT" | while read -r f; do cp "$f" "$OUT/texts/"; done
fi

# Ports and directories of group k.
group_env() {  # k dir
	export LAB_RUN=$2/lab FBB_LAB=$2/fbb
	export AGW_PORT_A=$((AGW_BASE + 10 * $1)) AGW_PORT_B=$((AGW_BASE + 10 * $1 + 1))
	export UDP_PORT_A=$((UDP_BASE + 10 * $1)) UDP_PORT_B=$((UDP_BASE + 10 * $1 + 1))
	export FBB_PORT=$((FBB_PORT_BASE + 10 * $1)) FBB_ORBPORT=$((FBB_ORB_BASE + 10 * $1))
	TAP_PORT=$((AGW_BASE + 10 * $1 + 2))
}

# The lab's own runs: fwd-air.sh as it is, on this group's ports and the same texts.
lab_group() {  # k loss
	local dir=$OUT/lab-$2
	mkdir -p "$dir"
	group_env "$1" "$dir"
	[ -d "$dir/texts" ] || cp -r "$OUT/texts" "$dir/texts"
	OUT=$dir LOSSES=$2 RUNS=$RUNS "$LABDIR/fwd-air.sh" >"$dir/fwd-air.out" 2>&1
}

# The station's runs: a fresh fbb and a fresh radio lab for each.
fresh_fbb() {
	"$FBBDIR/fbb-up.sh" stop && "$FBBDIR/fbb-up.sh" all &&
		"$FBBDIR/fbb-up.sh" partner IW2PMS SECRET3 compressed bbs &&
		"$FBBDIR/fbb-up.sh" partner IW2PMP SECRET4 compressed bbs &&
		"$PY" "$LABDIR/airmeasure.py" post "$OUT/texts" &&
		"$PY" "$LABDIR/airmeasure.py" paging IW2ABC SECRET1 off &&
		"$FBBDIR/fbb-up.sh" fwdqueue
}

station_group() {  # k loss
	local dir=$OUT/sta-$2 run gw
	mkdir -p "$dir"
	group_env "$1" "$dir"
	for run in $RUNS; do
		echo "-- $run ($(date +%T)): fresh fbb"
		fresh_fbb >"$dir/$run.fbb-setup.log" 2>&1 || { echo "fbb setup failed, see $dir/$run.fbb-setup.log"; continue; }
		LOSS_A2B=$2 LOSS_B2A=$2 "$LABDIR/lab-up.sh" >"$dir/$run.lab-up.log" 2>&1 ||
			{ echo "lab-up failed, see $dir/$run.lab-up.log"; continue; }
		"$PY" "$LABDIR/agw2fbb.py" --agw-port "$AGW_PORT_B" --fbb-port "$FBB_PORT" --raw-login \
			--user IW2ABC=SECRET1 --user IW2PMS=SECRET3 --user IW2PMP=SECRET4 \
			--log "$dir/$run.gw.log" >"$dir/$run.gw.out" 2>&1 &
		gw=$!
		for _ in $(seq 50); do grep -q ready "$dir/$run.gw.out" && break; sleep 0.2; done
		echo "-- $run ($(date +%T)): the station's call"
		LOSS_A2B=$2 LOSS_B2A=$2 "$PY" "$HERE/station_run.py" "$run" --json "$dir/$run.json" --kvt "$KVT" \
			--work "$dir/$run.work" --agw-a "$AGW_PORT_A" --agw-b "$AGW_PORT_B" --tap-port "$TAP_PORT" \
			--lab-run "$LAB_RUN" --lab-dir "$LABDIR" --fbb-lab "$FBB_LAB" --examples "$HERE/../../../examples" \
			|| echo "station run $run (loss $2) reported a failure"
		kill "$gw" 2>/dev/null; wait "$gw" 2>/dev/null
		mkdir -p "$dir/$run.lab"
		cp "$LAB_RUN"/a.log "$LAB_RUN"/b.log "$LAB_RUN"/bridge-*.log "$dir/$run.lab/"
		"$LABDIR/lab-down.sh" >/dev/null
	done
	"$FBBDIR/fbb-up.sh" stop >/dev/null
}

pids=()
k=0
for loss in $LOSSES; do
	for who in $WHO; do
		case $who in
			lab) lab_group $k "$loss" & ;;
			station) (station_group $k "$loss" >"$OUT/sta-$loss.out" 2>&1) & ;;
			*) echo "bench-air: WHO is lab and/or station, not $who" >&2; exit 1 ;;
		esac
		pids+=($!)
		echo "bench-air: $who, loss $loss: group $k (AGW $((AGW_BASE + 10 * k)), fbb $((FBB_PORT_BASE + 10 * k))) pid $!"
		k=$((k + 1))
		sleep 5         # the fbb set-ups do not start in the same second
	done
done
echo "bench-air: load at the start: $(cut -d' ' -f1-3 /proc/loadavg)" | tee "$OUT/load.txt"
for p in "${pids[@]}"; do wait "$p"; done
echo "bench-air: load at the end: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$OUT/load.txt"
"$PY" "$HERE/table.py" "$OUT" | tee "$OUT/table.txt"
