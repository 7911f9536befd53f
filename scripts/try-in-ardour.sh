#!/usr/bin/env bash
# Tries the built Sorto.vst3 in a real host without sound hardware: Debian's Ardour 7 on its
# Dummy audio backend, headless through its Lua session tool where it can be, and its window on a
# virtual X server where only a click will do (Sorto plays only when Play is pressed in its own
# window). The session holds a MIDI track "Sorto" with Sorto, an audio track "Sorto audio"
# recording Sorto's audio and a MIDI track "Sorto notes" recording Sorto's note output.
# A manual check, not run by CI. Ardour gets a private HOME under build/, so the user's settings
# and ~/.vst3 stay untouched.
#   bash scripts/try-in-ardour.sh scan                 Ardour's VST3 scanner on the bundle
#   bash scripts/try-in-ardour.sh session [midi]       a fresh session, Sorto holding the demo with
#                                                      the internal voice (or MIDI output)
#   bash scripts/try-in-ardour.sh record SECONDS       headless: roll and record, then `check`
#   bash scripts/try-in-ardour.sh check                what the last take recorded: audio level
#                                                      and notes per channel
#   bash scripts/try-in-ardour.sh resave               headless: open the session, save it again,
#                                                      and compare Sorto's state byte for byte
#   bash scripts/try-in-ardour.sh state                print Sorto's state saved in the session
#   bash scripts/try-in-ardour.sh start                Ardour's window with the session on a
#                                                      virtual screen (the Dummy backend)
#   bash scripts/try-in-ardour.sh key KEYS             keys to Ardour's editor window (xdotool),
#                                                      e.g. `key ctrl+s`, `key shift+r space`
#   bash scripts/try-in-ardour.sh shot FILE.png        a screenshot of the virtual screen
#   bash scripts/try-in-ardour.sh stop                 end what start started (unsaved changes go)
# Needs: apt-get install ardour xvfb xdotool imagemagick python3, and the bundle:
# cmake --build --preset release --target sorto_vst3 sorto (the tool writes the demo).
# SORTO_TRY_VST3_DIR=DIR takes the Sorto.vst3 in DIR instead of build/release/vst3.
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
    compact = lambda value: json.dumps(value, separators=(',', ':'), ensure_ascii=False)
    old = json.loads(component(element.text.strip()))
    old['fields']['story-session-v1'] = compact(demo)
    element.text = with_component(element.text.strip(), compact(old).encode())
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
  audition=Internal
  [ "${2:-}" != midi ] || audition=Midi
  state_tool inject "$session/$name.ardour" "$work/demo/demo-session.json" "$audition"
  echo "session $session/$name.ardour, Sorto holding the demo ($audition audition)"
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
  python3 - "$session/interchange" <<'EOF'
# The newest take of each recording track: the audio's peak per second, the notes per channel.
import collections, glob, os, struct, sys, wave
folder = sys.argv[1]
def newest(pattern):
    files = glob.glob(os.path.join(folder, pattern))
    return max(files, key=os.path.getmtime) if files else None
take = newest('*/audiofiles/*Sorto audio*%L.wav')
if take:
    for path in (take, take.replace('%L.wav', '%R.wav')):
        w = wave.open(path)
        rate, frames = w.getframerate(), w.readframes(w.getnframes())
        samples = struct.unpack('<%dh' % (len(frames) // 2), frames)
        peaks = ['%.2f' % (max((abs(v) for v in samples[i:i + rate]), default=0) / 32768)
                 for i in range(0, len(samples), rate)]
        print('%s: %.1f s, peak per second %s' % (os.path.basename(path), len(samples) / rate, ' '.join(peaks)))
else:
    print('no audio take')
take = newest('*/midifiles/*Sorto notes*.mid')
if not take:
    print('no MIDI take'); sys.exit(1)
data = open(take, 'rb').read()
ons, offs, controls = collections.Counter(), collections.Counter(), collections.Counter()
at = 14
while at < len(data) and data[at:at + 4] == b'MTrk':
    length = struct.unpack('>I', data[at + 4:at + 8])[0]
    i, end, status = at + 8, at + 8 + length, 0
    while i < end:
        while data[i] & 0x80: i += 1  # delta time
        i += 1
        if data[i] & 0x80:
            status = data[i]; i += 1
        if status == 0xFF:
            i += 1
            size = 0
            while data[i] & 0x80: size = (size << 7) | (data[i] & 0x7F); i += 1
            size = (size << 7) | data[i]; i += 1 + size
        elif status in (0xF0, 0xF7):
            size = 0
            while data[i] & 0x80: size = (size << 7) | (data[i] & 0x7F); i += 1
            size = (size << 7) | data[i]; i += 1 + size
        else:
            kind, channel = status & 0xF0, (status & 0x0F) + 1
            width = 1 if kind in (0xC0, 0xD0) else 2
            if kind == 0x90 and data[i + 1] > 0: ons[channel] += 1
            elif kind in (0x80, 0x90): offs[channel] += 1
            elif kind == 0xB0: controls[channel] += 1
            i += width
    at = end
print('%s: note-ons %s, note-offs %s, controller changes %s' % (
    os.path.basename(take), dict(sorted(ons.items())), dict(sorted(offs.items())), dict(sorted(controls.items()))))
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
  Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  started $!
  sleep 2
  # -n: no splash screen, -a: no announcements from the web.
  DISPLAY=$display ardour -n -a "$session/$name.ardour" >"$work/ardour.log" 2>&1 &
  started $!
  echo "Ardour runs on $display with $session (log: $work/ardour.log)"
  ;;
key)
  shift
  window=$(DISPLAY=$display xdotool search --name "^$name" | head -1)
  DISPLAY=$display xdotool windowfocus --sync "$window" key --delay 200 "$@"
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
