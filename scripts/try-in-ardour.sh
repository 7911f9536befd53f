#!/usr/bin/env bash
# Tries the built Sorto.vst3 in a real host without sound hardware: Debian's Ardour 7 on its
# Dummy audio backend, headless through its Lua session tool where it can be, and its window on a
# virtual X server where only a click will do (Sorto plays only when Play is pressed in its own
# window). The session holds a MIDI track "Sorto" with Sorto, an audio track "Sorto audio"
# recording Sorto's audio and a MIDI track "Sorto notes" recording Sorto's note output, both armed.
# A manual check, not run by CI. Ardour gets a private HOME under build/, so the user's settings
# and ~/.vst3 stay untouched.
#   bash scripts/try-in-ardour.sh scan                 Ardour's VST3 scanner on the bundle
#   bash scripts/try-in-ardour.sh session [midi] [host] [cc]
#                                                      a fresh session, Sorto holding the demo with
#                                                      the internal voice (or MIDI output), at its
#                                                      own tempo (or following Ardour's), (with the
#                                                      first sound role sweeping controller 74 on
#                                                      channel 6)
#   bash scripts/try-in-ardour.sh record SECONDS       headless: roll and record, then `check`
#                                                      (with no window nothing presses Play: the
#                                                      takes stay silent unless the build under
#                                                      SORTO_TRY_VST3_DIR starts by itself)
#   bash scripts/try-in-ardour.sh check                what the last take recorded: audio level
#                                                      and notes per channel
#   bash scripts/try-in-ardour.sh resave               headless: open the session, save it again,
#                                                      and compare Sorto's state byte for byte
#   bash scripts/try-in-ardour.sh state                print Sorto's state saved in the session
#   bash scripts/try-in-ardour.sh start                Ardour's window with the session on a
#                                                      virtual screen (the Dummy backend)
#   bash scripts/try-in-ardour.sh open                 Sorto's window, opened from Ardour's mixer
#                                                      and moved beside it
#   bash scripts/try-in-ardour.sh press BUTTON         a click in Sorto's window: play (Play and
#                                                      Stop), internal or midi (the audition mode)
#   bash scripts/try-in-ardour.sh key KEYS             keys to Ardour's main window (xdotool),
#                                                      e.g. `key ctrl+s`, `key shift+r space` (arm
#                                                      the session and roll: the armed tracks
#                                                      record), `key space` (stop)
#   bash scripts/try-in-ardour.sh shot FILE.png        a screenshot of the virtual screen
#   bash scripts/try-in-ardour.sh stop                 end what start started (unsaved changes go)
# Needs: apt-get install ardour xvfb xdotool imagemagick python3, and the bundle:
# cmake --build --preset release --target sorto_vst3 sorto (the tool writes the demo).
# SORTO_TRY_VST3_DIR=DIR takes the Sorto.vst3 in DIR instead of build/release/vst3.
# In the window: `start`, `open`, `press play`, `key shift+r space`, wait, `key space`,
# `key ctrl+s`, then `check` (places assume Ardour's first window layout and Sorto at its first
# size of 1100 x 850).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
work=$root/build/ardour-try
session=$work/session
name="sorto-try"
display=:${SORTO_TRY_DISPLAY:-58}
bundles=${SORTO_TRY_VST3_DIR:-$root/build/release/vst3}
sorto=$root/build/release/cli/sorto

export HOME=$work/home
export VST3_PATH=$bundles

started() { echo "$1" >>"$work/pids"; }

scanner() { LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner "$@" "$bundles/Sorto.vst3"; }

# Ardour hides its Dummy backend unless told otherwise. It finds a plug-in only once its scanner
# has written the bundle's cache.
prepare_home() {
  scanner -q
  mkdir -p "$HOME/.config/ardour7"
  touch "$HOME/.config/ardour7/.a7"  # no first-run wizard
  cat >"$HOME/.config/ardour7/config" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device="" sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
EOF
}

# Runs Lua read from standard input in Ardour's Lua session tool, the Dummy backend chosen.
lua() {
  { echo 'AudioEngine:set_backend("None (Dummy)", "", "")'; cat; } >"$work/run.lua"
  ardour7-lua "$work/run.lua" 2>&1 | grep -v -e '^\[WARNING\]: Falling back to Reasonable Synth' || true
}

# Ardour keeps a VST3 plug-in's state as base64 of a VST3 preset file: "VST3", version, class id,
# the offset of the chunk list, the component's bytes, then "List" with "Comp" and "Cont" entries.
state_tool() {
  python3 - "$@" <<'EOF'
import base64, json, struct, sys, xml.etree.ElementTree as ET

def chunk_element(tree):
    for processor in tree.getroot().iter('Processor'):
        if processor.get('type') == 'vst3' and processor.get('name') == 'Sorto':
            return processor.find('vst3/chunk')
    sys.exit('no Sorto in the session')

def component(chunk):
    data = base64.b64decode(chunk)
    assert data[:4] == b'VST3', 'not a VST3 preset'
    list_at = struct.unpack_from('<q', data, 40)[0]
    assert data[list_at:list_at + 4] == b'List'
    count = struct.unpack_from('<i', data, list_at + 4)[0]
    for i in range(count):
        kind, offset, size = struct.unpack_from('<4sqq', data, list_at + 8 + 20 * i)
        if kind == b'Comp':
            return data[offset:offset + size]
    return b''

def with_component(chunk, state):
    data = base64.b64decode(chunk)
    head = data[:48]
    body = state
    entries = [(b'Comp', 48, len(body)), (b'Cont', 48 + len(body), 0)]
    list_at = 48 + len(body)
    out = head[:40] + struct.pack('<q', list_at) + body + b'List' + struct.pack('<i', len(entries))
    for kind, offset, size in entries:
        out += struct.pack('<4sqq', kind, offset, size)
    return base64.b64encode(out).decode()

command, path = sys.argv[1], sys.argv[2]
tree = ET.parse(path)
element = chunk_element(tree)
if command == 'print':
    sys.stdout.write(component(element.text.strip()).decode() + '\n')
elif command == 'inject':
    # The demo session in an envelope as the plug-in writes one.
    demo = json.load(open(sys.argv[3]))
    demo['audition'] = sys.argv[4]
    demo['follow_host'] = sys.argv[5] == 'host'
    if sys.argv[6] == 'cc':
        voice = demo['performance']['voices'][0]
        voice['channel'] = 5
        voice['controller'].update(enabled=True, cc=74, rest=64,
                                   points=[{'position': 0, 'value': 10}, {'position': 1000, 'value': 120}])
    compact = lambda value: json.dumps(value, separators=(',', ':'), ensure_ascii=False)
    old = json.loads(component(element.text.strip()))
    old['fields']['story-session-v1'] = compact(demo)
    element.text = with_component(element.text.strip(), compact(old).encode())
    # The recorders armed (Ardour's window restores this; its Lua tool does not save it).
    for route in tree.getroot().iter('Route'):
        if route.get('name') in ('Sorto audio', 'Sorto notes'):
            for control in route.iter('Controllable'):
                if control.get('name') == 'rec-enable':
                    control.set('value', '1')
    tree.write(path, encoding='UTF-8', xml_declaration=True)
EOF
}

track_setup_lua() {
  cat <<EOF
local s = create_session("$session", "$name", 48000)
assert(s, "no session")
Session:cfg():set_native_file_header_format(ARDOUR.HeaderFormat.WAVE)
Session:cfg():set_native_file_data_format(ARDOUR.SampleFormat.Int16)
local info = ARDOUR.LuaAPI.new_plugin_info("Sorto", ARDOUR.PluginType.VST3)
assert(not info:isnil(), "Ardour found no Sorto among its VST3 plug-ins")
local midi, audio = ARDOUR.DataType("midi"), ARDOUR.DataType("audio")
local sorto = Session:new_midi_track(ARDOUR.ChanCount(midi, 1), ARDOUR.ChanCount(audio, 2), true, info, nil, nil,
  1, "Sorto", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false):front()
local heard = Session:new_audio_track(2, 2, nil, 1, "Sorto audio", ARDOUR.PresentationInfo.max_order,
  ARDOUR.TrackMode.Normal, false, false):front()
local notes = Session:new_midi_track(ARDOUR.ChanCount(midi, 1), ARDOUR.ChanCount(midi, 1), true, ARDOUR.PluginInfo(),
  nil, nil, 1, "Sorto notes", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, false, false):front()
-- Both recorders take Sorto's track output ("MIDI From" in other hosts) and nothing else.
heard:input():disconnect_all(nil)
notes:input():disconnect_all(nil)
for c = 0, 1 do heard:input():audio(c):connect(sorto:output():audio(c):name()) end
notes:input():midi(0):connect(sorto:output():midi(0):name())
local sorto_plugin = sorto:nth_plugin(0):to_plugininsert()
print(string.format("Sorto on track %q: %d audio in, %d MIDI in; %d audio out, %d MIDI out", sorto:name(),
  sorto_plugin:natural_input_streams():n_audio(), sorto_plugin:natural_input_streams():n_midi(),
  sorto_plugin:natural_output_streams():n_audio(), sorto_plugin:natural_output_streams():n_midi()))
Session:save_state("", false, false, false, false, false)
close_session()
EOF
}

case ${1:-} in
scan)
  # The cache the scanner writes (in the private HOME) says what Ardour will show.
  scanner -v -f 2>&1 |
    grep -v -e '^\[Info\]: \(Touch\|Saved\)'
  ;;
session)
  [ -x "$sorto" ] || { echo "no $sorto; build the sorto target first" >&2; exit 1; }
  prepare_home
  rm -rf "$session" "$work/demo"
  "$sorto" demo --out "$work/demo" >/dev/null
  track_setup_lua | lua
  audition=Internal tempo=own controller=none
  for option in "${@:2}"; do
    case $option in
    midi) audition=Midi ;;
    host) tempo=host ;;
    cc) controller=cc ;;
    *) echo "unknown option $option" >&2; exit 2 ;;
    esac
  done
  state_tool inject "$session/$name.ardour" "$work/demo/demo-session.json" "$audition" "$tempo" "$controller"
  echo "session $session/$name.ardour, Sorto holding the demo ($audition audition, $tempo tempo, controller: $controller)"
  ;;
record)
  seconds=${2:?SECONDS}
  prepare_home
  lua <<EOF
assert(load_session("$session", "$name"), "no session")
-- Ardour saves no track's record arm.
for t in Session:get_tracks():iter() do
  if t:name() ~= "Sorto" then t:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup) end
end
Session:maybe_enable_record(false)
Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep($seconds * 1000000)
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(1000000)
Session:save_state("", false, false, false, false, false)
close_session()
EOF
  "$0" check
  ;;
check)
  python3 - "$session/interchange" "$work/demo" <<'EOF'
# The newest take of each recording track: the audio's peak per second and the notes per channel,
# each compared with what `sorto demo` wrote (Sorto loops the demo, so a take may start anywhere
# in it).
import collections, glob, os, struct, sys, wave
folder, demo = sys.argv[1], sys.argv[2]
RATE = 48000

def newest(pattern):
    files = glob.glob(os.path.join(folder, pattern))
    return max(files, key=os.path.getmtime) if files else None

def wav_left(path):
    data, at, fmt = open(path, 'rb').read(), 12, None
    while at < len(data):
        kind, size = data[at:at + 4], struct.unpack_from('<I', data, at + 4)[0]
        if kind == b'fmt ':
            fmt = struct.unpack_from('<HH', data, at + 8)
        elif kind == b'data':
            body = data[at + 8:at + 8 + size]
            if fmt[0] == 3:
                return list(struct.unpack('<%df' % (size // 4), body)[0::fmt[1]])
            return [v / 32768 for v in struct.unpack('<%dh' % (size // 2), body)[0::fmt[1]]]
        at += 8 + size + (size & 1)

def varlen(data, i):
    value = 0
    while data[i] & 0x80:
        value = (value << 7) | (data[i] & 0x7F); i += 1
    return (value << 7) | data[i], i + 1

def midi_events(path):
    data, at, events = open(path, 'rb').read(), 14, []
    while at < len(data) and data[at:at + 4] == b'MTrk':
        end, status, tick = at + 8 + struct.unpack_from('>I', data, at + 4)[0], 0, 0
        i = at + 8
        while i < end:
            delta, i = varlen(data, i)
            tick += delta
            if data[i] & 0x80:
                status = data[i]; i += 1
            if status == 0xFF:
                size, i = varlen(data, i + 1); i += size
            elif status in (0xF0, 0xF7):
                size, i = varlen(data, i); i += size
            else:
                width = 1 if status & 0xF0 in (0xC0, 0xD0) else 2
                events.append((tick, status, data[i], data[i + 1] if width == 2 else 0)); i += width
        at = end
    return sorted(events, key=lambda e: e[0])

take = newest('*/audiofiles/*Sorto audio*%L.wav')
if take:
    heard = wav_left(take)
    peaks = ['%.2f' % max((abs(v) for v in heard[i:i + RATE]), default=0) for i in range(0, len(heard), RATE)]
    print('%s: %.1f s, peak per second %s' % (os.path.basename(take), len(heard) / RATE, ' '.join(peaks)))
    # Where the take is in the demo's WAV: of the places that start like its first loud sample
    # after Ardour's fade-in, the one that goes on like the take for longest.
    wrote, tolerance = wav_left(os.path.join(demo, 'demo-story.wav')), 1.5 / 32768
    loud = next((i for i in range(RATE // 10, len(heard)) if abs(heard[i]) > 0.01), None)
    best = (0, 0)
    for at in range(len(wrote)) if loud is not None else ():
        run = 0
        while loud + run < len(heard) and at + run < len(wrote) and abs(wrote[at + run] - heard[loud + run]) <= tolerance:
            run += 1
        best = max(best, (run, at))
    run, at = best
    if run > RATE // 10:
        print('  the same as demo-story.wav (within 16-bit rounding) from %.2f s of the take over %.2f s (%.2f s to %.2f s of the demo)' % (
            loud / RATE, run / RATE, at / RATE, (at + run) / RATE))
    else:
        print('  not found in demo-story.wav')
else:
    print('no audio take')

take = newest('*/midifiles/*Sorto notes*.mid')
if not take:
    print('no MIDI take'); sys.exit(1)
events = midi_events(take)
counts = collections.defaultdict(collections.Counter)
for _, status, key, velocity in events:
    kind = {0x90: 'note-ons' if velocity else 'note-offs', 0x80: 'note-offs', 0xB0: 'controller changes'}
    counts[kind.get(status & 0xF0, 'other')][(status & 0x0F) + 1] += 1
print('%s: %s (per channel)' % (os.path.basename(take), ', '.join(
    '%s %s' % (kind, dict(sorted(c.items()))) for kind, c in sorted(counts.items()))))
notes = lambda evs: [(k, v) for _, s, k, v in evs if s & 0xF0 == 0x90 and v]
played, written = notes(events), notes(midi_events(os.path.join(demo, 'demo-story.mid')))
looped = written * (len(played) // max(1, len(written)) + 2)
if played:
    found = any(looped[i:i + len(played)] == played for i in range(len(written)))
    print('  its %d notes (key, velocity) %s demo-story.mid\'s, looped' % (
        len(played), 'follow' if found else 'do NOT follow'))
EOF
  ;;
resave)
  prepare_home
  before=$("$0" state)
  lua <<EOF
assert(load_session("$session", "$name"), "no session")
Session:save_state("", false, false, false, false, false)
close_session()
EOF
  after=$("$0" state)
  if [ "$before" = "$after" ]; then
    echo "Sorto's state came back byte for byte (${#after} bytes)"
  else
    echo "Sorto's state changed:"
    diff <(echo "$before" | fold -w 100) <(echo "$after" | fold -w 100) | head -20
    exit 1
  fi
  ;;
state)
  state_tool print "$session/$name.ardour"
  ;;
start)
  prepare_home
  [ ! -e "/tmp/.X11-unix/X${display#:}" ] || { echo "display $display is taken; set SORTO_TRY_DISPLAY" >&2; exit 1; }
  : >"$work/pids"
  Xvfb "$display" -screen 0 2400x1200x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  started $!
  sleep 2
  # -n: no splash screen, -a: no announcements from the web.
  DISPLAY=$display ardour -n -a "$session/$name.ardour" >"$work/ardour.log" 2>&1 &
  started $!
  echo "Ardour runs on $display with $session (log: $work/ardour.log)"
  ;;
open)
  export DISPLAY=$display
  xdotool mousemove 1325 72 click 1 # "Mix" at the top right
  sleep 2
  xdotool mousemove 331 187 sleep 0.3 click --repeat 2 --delay 80 1 # Sorto in the first strip
  sleep 5
  plugin=$(xdotool search --name '^Sorto: Sorto' | head -1)
  xdotool windowmove "$plugin" 1290 100 windowraise "$plugin"
  ;;
press)
  # Sorto's view is the child window below Ardour's toolbar; the places are the view's own.
  export DISPLAY=$display
  case ${2:-} in
  play) x=677 y=19 ;;
  internal) x=323 y=747 ;;
  midi) x=414 y=747 ;;
  *) echo "press play, internal or midi" >&2; exit 2 ;;
  esac
  plugin=$(xdotool search --name '^Sorto: Sorto' | head -1)
  toolbar=$(xwininfo -id "$plugin" -children | sed -n 's/.* [0-9]*x[0-9]*+0+\([0-9]*\) .*/\1/p' | head -1)
  xdotool windowraise "$plugin" mousemove --window "$plugin" "$x" $((y + ${toolbar:-0})) click 1
  ;;
key)
  shift
  window=$(DISPLAY=$display xdotool search --name "$name - Ardour" | head -1)
  # A click on the menu bar's empty end first: after a click in Sorto's window Ardour takes no keys.
  DISPLAY=$display xdotool windowraise "$window" mousemove 700 12 click 1 sleep 0.3 \
    windowfocus --sync "$window" key --delay 200 "$@"
  ;;
shot)
  DISPLAY=$display import -window root "${2:?FILE.png}"
  ;;
stop)
  [ -f "$work/pids" ] && tac "$work/pids" | while read -r pid; do
    kill "$pid" 2>/dev/null || continue
    for _ in 1 2 3 4 5 6; do kill -0 "$pid" 2>/dev/null && sleep 0.5; done
    kill -9 "$pid" 2>/dev/null || true
  done
  rm -f "$work/pids"
  ;;
*)
  sed -n '2,/^# SORTO_TRY_VST3_DIR/p' "$0" >&2
  exit 2
  ;;
esac
