#!/usr/bin/env bash
# Records what `sorto` prints and writes for the demo, the test fixtures and generated sessions, so
# that a change which must not alter any output can be checked byte for byte:
#   bash scripts/compare-outputs.sh record SORTO DIR        outputs of the binary SORTO into DIR
#   bash scripts/compare-outputs.sh compare SORTO BASELINE  records into a temporary DIR, diffs with BASELINE
set -euo pipefail

mode=${1:?record or compare}
sorto=$(realpath "${2:?path of the sorto binary}")
target=${3:?directory}
root=$(cd "$(dirname "$0")/.." && pwd)

if [[ $mode == compare ]]; then
  fresh=$(mktemp -d)
  trap 'rm -rf "$fresh"' EXIT
  bash "$0" record "$sorto" "$fresh/out"
  diff -r "$target" "$fresh/out" && echo "identical: $(find "$target" -type f | wc -l) files"
  exit
fi

[[ -e $target ]] && { echo "$target exists" >&2; exit 1; }
mkdir -p "$target/sessions"
out=$(realpath "$target")
cd "$out"

# run NAME ARGS... < input: stdout, stderr and exit status of one call, under NAME.
run() {
  local name=$1
  shift
  local status=0
  "$sorto" "$@" >"$name.out" 2>"$name.err" || status=$?
  echo "$status" >"$name.status"
}

run help --help
for command in demo import refresh render compile export play inspect validate; do
  run "help-$command" "$command" --help
done
run demo demo --out demo
cp demo/demo-session.json sessions/demo.json

# The templates as the program lists them; a binary from before `sorto names` has these four.
if names=$("$sorto" names 2>/dev/null); then
  mapfile -t templates < <(python3 -c 'import json, sys; print("\n".join(json.load(sys.stdin)["templates"]))' <<<"$names")
else
  templates=(arc question-answer breathe build)
fi

# MIDI fixtures: inspected, imported with every template, and as harmony into the demo.
midis=("$root"/fuzz/corpus/parse_midi/*.mid "$root"/fuzz/corpus/midi_roundtrip/*.mid "$root"/midi/tests/data/interop/*.mid)
for midi in "${midis[@]}"; do
  base=$(basename "$midi" .mid)
  run "inspect-$base" inspect "$midi"
  for template in "${templates[@]}"; do
    run "import-$base-$template" import "$midi" --template "$template"
    [[ $(cat "import-$base-$template.status") == 0 ]] && cp "import-$base-$template.out" "sessions/$base-$template.json"
  done
  run "harmony-$base" import "$midi" --harmony --session sessions/demo.json
  [[ $(cat "harmony-$base.status") == 0 ]] && cp "harmony-$base.out" "sessions/harmony-$base.json"
done
cp "$root"/fuzz/corpus/load_session/*.json "$root"/core/tests/data/session/*.json sessions/

# Variations of the demo on the fields that reach playback and export.
python3 - "$out/sessions/demo.json" "$out/sessions" <<'PY'
import json, sys
demo = json.load(open(sys.argv[1]))
def variant(name, change):
    session = json.loads(json.dumps(demo))
    change(session)
    with open(f"{sys.argv[2]}/variant-{name}.json", "w") as f:
        f.write(json.dumps(session, separators=(",", ":"), ensure_ascii=False))
def voices(s, **fields):
    for voice in s["performance"]["voices"]:
        voice.update(fields)
variant("tempo-30", lambda s: s.update(tempo=30.0))
variant("tempo-300", lambda s: s.update(tempo=300.0))
variant("tempo-96.4", lambda s: s.update(tempo=96.4))
def meter(s, beats, unit):
    # Options of the old bar length no longer fit: a refresh makes new ones.
    s["settings"].update(meter={"beats": beats, "unit": unit})
    for block in s["blocks"]:
        block.update(options=[], take=0)
variant("meter-7-8", lambda s: meter(s, 7, 8))
variant("meter-3-4", lambda s: meter(s, 3, 4))
variant("meter-6-8-no-loop", lambda s: (meter(s, 6, 8), s.update(looping=False, tempo=61.5)))
variant("midi-audition", lambda s: s.update(audition="Midi"))
variant("no-loop", lambda s: s.update(looping=False))
variant("compensated", lambda s: (s["performance"].update(compensated_export=True),
                                  voices(s, attack_ms=30, release_ms=120)))
variant("call-response", lambda s: (s["performance"].update(mode="CallResponse"),
                                    voices(s, gate=60, velocity=80, transpose=-12)))
variant("controller", lambda s: voices(s, controller={"enabled": True, "cc": 11, "rest": 20,
        "points": [{"position": 0, "value": 10}, {"position": 500, "value": 127}, {"position": 1000, "value": 0}]}))
variant("seed-7", lambda s: s["settings"].update(seed=7, variation=90, ending="Open"))
variant("tempo-bad", lambda s: s.update(tempo=301.0))
variant("version-9", lambda s: s.update(version=9))
PY
[[ -f sessions/variant-call-response.json ]]

for session in sessions/*.json; do
  base=$(basename "$session" .json)
  run "refresh-$base" refresh "$session"
  run "render-$base" render "$session"
  run "compile-$base" compile "$session"
  run "compile-compensate-$base" compile "$session" --compensate
  run "validate-$base" validate - <"$session"
  run "export-$base" export "$session" --out -
  run "play-$base" play "$session" --out -
  # A refreshed session after another refresh, as a scripter would chain them.
  if [[ $(cat "refresh-$base.status") == 0 ]]; then
    run "refresh2-$base" refresh - <"refresh-$base.out"
    run "export-refreshed-$base" export - --out - <"refresh-$base.out"
    run "compile-refreshed-$base" compile - <"refresh-$base.out"
    run "play-refreshed-$base" play - --out - --rate 22050 <"refresh-$base.out"
  fi
done
for rate in 8000 44100 96000 384000 7999; do
  run "play-rate-$rate" play sessions/demo.json --rate "$rate" --out -
done
mkdir files
run export-file export sessions/demo.json --out files/story
run play-file play sessions/demo.json --out files/story
