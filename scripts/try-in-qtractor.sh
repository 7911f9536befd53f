#!/usr/bin/env bash
# Tries the built Sorto.clap in a real host without sound hardware: Debian's Qtractor on a virtual
# X server, JACK on its dummy driver, and a session with one MIDI track holding Sorto followed by the
# MDA JX10 synth, so that Sorto's MIDI output can be heard on the master bus. A manual check, not
# run by CI. Qtractor gets a private HOME under build/, so the user's settings and ~/.clap stay
# untouched. The synth has no audio input, so Qtractor gives it none of Sorto's audio and the
# internal voice is not heard through it: start with SORTO_TRY_SYNTH=no to hear that.
#   bash scripts/try-in-qtractor.sh start [SESSION.qtr]  start it all (default: a fresh session)
#   bash scripts/try-in-qtractor.sh play-demo [internal] open Sorto's editor on the fresh session,
#                                                        load the demo, choose MIDI output (or the
#                                                        internal voice) and press Play
#   bash scripts/try-in-qtractor.sh title                the main window's title ("[modified]")
#   bash scripts/try-in-qtractor.sh shot FILE.png        a screenshot of the virtual screen
#   bash scripts/try-in-qtractor.sh record SECONDS       record the master bus, print its level
#   bash scripts/try-in-qtractor.sh state SESSION.qtr    print Sorto's state saved in a session
#   bash scripts/try-in-qtractor.sh stop                 end what start started
# Needs: apt-get install qtractor jackd2 xvfb xdotool imagemagick mda-lv2 libasound2-dev gcc
# python3, and the module: cmake --build --preset debug --target sorto_clap.
# Drive it further with e.g. `DISPLAY=:57 xdotool mousemove X Y click 1` and look with `shot`.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
work=$root/build/qtractor-try
display=:${SORTO_TRY_DISPLAY:-57}
export JACK_DEFAULT_SERVER=sorto-try
module=$root/build/debug/clap/Sorto.clap

started() { echo "$1" >>"$work/pids"; }

# A session of Qtractor 0.9.31's own form, as it saves one, cut down to what it needs.
write_session() {
  local folder synth=""
  folder=$(dirname "$1")
  if [ "${SORTO_TRY_SYNTH:-yes}" != no ] && [ -d /usr/lib/lv2/mda.lv2 ]; then
    synth='
    <plugin type="LV2">
     <filename>http://drobilla.net/plugins/mda/JX10</filename>
     <index>0</index>
     <label>MDA_JX10</label>
     <activated>1</activated>
    </plugin>'
  fi
  cat >"$1" <<EOF
<!DOCTYPE qtractorSession>
<session name="sorto-try" version="Qtractor 0.9.31">
 <properties>
  <directory>$folder</directory>
  <sample-rate>48000</sample-rate>
  <tempo>120</tempo>
  <ticks-per-beat>960</ticks-per-beat>
  <beats-per-bar>4</beats-per-bar>
  <beat-divisor>2</beat-divisor>
 </properties>
 <devices>
  <audio-engine>
   <audio-bus mode="duplex" name="Master">
    <channels>2</channels>
    <auto-connect>1</auto-connect>
   </audio-bus>
  </audio-engine>
  <midi-engine>
   <midi-bus mode="duplex" name="Master"/>
  </midi-engine>
 </devices>
 <tracks>
  <track name="Sorto" type="midi">
   <properties>
    <input-bus>Master</input-bus>
    <output-bus>Master</output-bus>
    <midi-channel>0</midi-channel>
   </properties>
   <plugins>
    <plugin type="CLAP">
     <filename>$work/home/.clap/Sorto.clap</filename>
     <index>0</index>
     <label>Sorto</label>
     <activated>1</activated>
    </plugin>$synth
    <audio-output-bus>0</audio-output-bus>
    <audio-output-auto-connect>1</audio-output-auto-connect>
   </plugins>
  </track>
 </tracks>
</session>
EOF
}

case ${1:-} in
start)
  [ -f "$module" ] || { echo "no $module; build the sorto_clap target first" >&2; exit 1; }
  [ ! -e "/tmp/.X11-unix/X${display#:}" ] || { echo "display $display is taken; set SORTO_TRY_DISPLAY" >&2; exit 1; }
  mkdir -p "$work/home/.clap" "$work/session"
  : >"$work/pids"
  ln -sf "$module" "$work/home/.clap/Sorto.clap"
  config=$work/home/.config/rncbc.org/Qtractor.conf
  if [ ! -f "$config" ]; then
    # Standard error into qtractor.log rather than Qtractor's Messages pane.
    mkdir -p "$(dirname "$config")"
    printf '[Options]\nDisplay\\StdoutCapture=false\n' >"$config"
  fi
  preload=""
  if [ ! -e /dev/snd/seq ]; then
    # Qtractor will not start its engines without the ALSA sequencer.
    gcc -O1 -Wall -shared -fPIC -o "$work/fake-alsa-seq.so" "$root/scripts/fake-alsa-seq.c" -lasound
    preload=$work/fake-alsa-seq.so
  fi
  session=${2:-$work/session/sorto-try.qtr}
  [ -n "${2:-}" ] || write_session "$session"
  Xvfb "$display" -screen 0 1600x1100x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  started $!
  JACK_NO_AUDIO_RESERVATION=1 jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
  started $!
  sleep 2
  HOME=$work/home DISPLAY=$display LD_PRELOAD=$preload qtractor "$session" >"$work/qtractor.log" 2>&1 &
  started $!
  echo "Qtractor runs on $display with $session (log: $work/qtractor.log)"
  ;;
play-demo)
  # Places in the default layouts: Qtractor's first window without a window manager, and the
  # editor at its first size of 1100 x 850 (relative to the editor's window).
  export DISPLAY=$display
  xdotool mousemove 174 179 click --repeat 2 --delay 100 1 # "Sorto" in the track's plug-in list
  sleep 3
  editor=$(xdotool search --name '^Sorto - ' | head -1)
  xdotool windowmove "$editor" 500 200
  sleep 1
  xdotool mousemove --window "$editor" 560 306 click 1 # "Load the demo"
  sleep 1.5
  if [ "${2:-}" = internal ]; then
    xdotool mousemove --window "$editor" 323 747 click 1 # "Internal voice"
  else
    xdotool mousemove --window "$editor" 414 747 click 1 # "MIDI output"
  fi
  sleep 1
  xdotool mousemove --window "$editor" 677 19 click 1 # "Play"
  ;;
title)
  DISPLAY=$display xdotool search --name Qtractor getwindowname %@ | grep ' — Qtractor$'
  ;;
shot)
  DISPLAY=$display import -window root "${2:?FILE.png}"
  ;;
record)
  seconds=${2:?SECONDS}
  jack_rec -f "$work/record.wav" -d "$seconds" -b 16 Qtractor:Master/out_1 Qtractor:Master/out_2 >/dev/null
  python3 - "$work/record.wav" <<'EOF'
import struct, sys, wave
w = wave.open(sys.argv[1])
rate, frames = w.getframerate(), w.readframes(w.getnframes())
samples = struct.unpack('<%dh' % (len(frames) // 2), frames)
step = rate  # half a second of stereo frames
for start in range(0, len(samples), step):
    part = samples[start:start + step]
    print('%5.1f s  peak %.3f' % (start / (2 * rate), max(abs(v) for v in part) / 32768))
EOF
  ;;
state)
  python3 - "${2:?SESSION.qtr}" <<'EOF'
# Qtractor keeps a CLAP plug-in's state as base64 of qCompress: a 4-byte length, then zlib.
import base64, re, sys, zlib, xml.etree.ElementTree as ET
for plugin in ET.parse(sys.argv[1]).getroot().iter('plugin'):
    for config in plugin.iter('config'):
        if plugin.get('type') == 'CLAP' and config.get('key') == 'state':
            print(zlib.decompress(base64.b64decode(re.sub(r'\s+', '', config.text))[4:]).decode())
EOF
  ;;
stop)
  # Qtractor ignores SIGTERM while it has a project open; unsaved changes are lost.
  [ -f "$work/pids" ] && tac "$work/pids" | while read -r pid; do
    kill "$pid" 2>/dev/null || continue
    for _ in 1 2 3 4 5 6; do kill -0 "$pid" 2>/dev/null && sleep 0.5; done
    kill -9 "$pid" 2>/dev/null || true
  done
  rm -f "$work/pids"
  ;;
*)
  sed -n '2,/^# Drive/p' "$0" >&2
  exit 2
  ;;
esac
