#!/bin/bash
# Typing in the real note window against its goals: BM_TypingGoals of bench_NoteWindowTypingBench
# (the five note shapes, spelling on, while recording; keys at a typist's pace and one after the
# other) run several times on the machine as it is, then as many times beside
# `stress-ng --cpu 8` (started here, and stopped with its process group when done). Prints, per
# shape, pace and condition, the median over the runs of the 50th and 99th percentile per key in
# milliseconds with their spread (lowest to highest run), and the slowest key of any run.
# Usage: bench/typing-goals.sh build/dev/bench/bench_NoteWindowTypingBench [runs] [filter]
# (filter: a Google Benchmark filter in place of BM_TypingGoals).
set -euo pipefail
bench=$(realpath "$1")
runs=${2:-3}
filter=${3:-BM_TypingGoals}
work=$(mktemp -d /tmp/lq-typing-goals-XXXXXX)
stress=
stop_stress() {
    if [ -n "$stress" ]; then
        kill -TERM -- "-$stress" 2>/dev/null || true
        wait "$stress" 2>/dev/null || true
        stress=
    fi
}
trap 'stop_stress; rm -rf "$work"' EXIT

run() {
    if ! QT_QPA_PLATFORM=offscreen "$bench" --benchmark_filter="$filter" \
        --benchmark_out="$work/$1-$2.json" --benchmark_out_format=json >"$work/$1-$2.log" 2>&1 ||
        ! grep -q p50_ms "$work/$1-$2.json"; then
        echo "the bench failed ($1, run $2):" >&2
        tail -5 "$work/$1-$2.log" >&2
        exit 1
    fi
}

for i in $(seq "$runs"); do run quiet "$i"; done
if command -v stress-ng >/dev/null; then
    # A process group of its own, so that its workers stop with it.
    setsid stress-ng --cpu 8 --quiet 2>"$work/stress-ng.log" &
    stress=$!
    sleep 2
    for i in $(seq "$runs"); do run "stress-ng" "$i"; done
    stop_stress
else
    echo "stress-ng is not installed: the runs beside it are left out" >&2
fi

python3 - "$work" <<'EOF'
import glob, json, os, statistics, sys
rows = {}
for path in sorted(glob.glob(os.path.join(sys.argv[1], '*.json'))):
    condition = os.path.basename(path).rsplit('-', 1)[0]
    for b in json.load(open(path))['benchmarks']:
        if 'p50_ms' not in b:
            continue
        pace = b['name'].split('/')[2] if b['name'].startswith('BM_TypingGoals') else ''
        key = (b.get('label', b['name']), pace, condition)
        rows.setdefault(key, []).append(b)
def spread(values):
    return '%.2f (%.2f-%.2f)' % (statistics.median(values), min(values), max(values))
print('%-52s %-9s %-10s %-21s %-21s %s' % ('shape', 'pause ms', 'machine', 'p50 ms', 'p99 ms', 'max ms'))
for (label, pace, condition), found in sorted(rows.items()):
    print('%-52s %-9s %-10s %-21s %-21s %.2f' % (label, pace, condition,
          spread([b['p50_ms'] for b in found]), spread([b['p99_ms'] for b in found]),
          max(b['max_ms'] for b in found)))
EOF
