#!/usr/bin/env python3
"""Writes the interoperability fixtures in interop/ with mido, another MIDI library.

The unit tests read the committed .mid files; this script only records how they were made.
Run it from any directory with a python3 that can import mido (Debian: python3-mido):

    python3 midi/tests/data/make_fixtures.py

mido writes running status for consecutive channel messages of the same status, which
the first fixture relies on (the script checks the bytes it wrote).
"""

import os
import sys

import mido
from mido import Message, MetaMessage, MidiFile, MidiTrack

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "interop")


def track_of(events):
    """A track from (absolute tick, message) pairs, in the order given."""
    track = MidiTrack()
    now = 0
    for tick, message in events:
        track.append(message.copy(time=tick - now))
        now = tick
    return track


def notes(channel, spans, off_as_zero_velocity=False, release_velocity=0):
    """Note messages for (start, end, key, velocity) spans, sorted by time, note-offs first."""
    events = []
    for start, end, key, velocity in spans:
        events.append((start, 1, Message("note_on", channel=channel, note=key, velocity=velocity)))
        if off_as_zero_velocity:
            off = Message("note_on", channel=channel, note=key, velocity=0)
        else:
            off = Message("note_off", channel=channel, note=key, velocity=release_velocity)
        events.append((end, 0, off))
    events.sort(key=lambda item: (item[0], item[1]))
    return [(tick, message) for tick, _, message in events]


def end_of_track(tick):
    return (tick, MetaMessage("end_of_track"))


def format0_division96():
    """Format 0 at 96 per quarter; note-offs are note-ons with velocity 0 (all running status)."""
    melody = [(0, 48, 60, 100), (48, 96, 62, 90), (96, 192, 64, 80), (240, 264, 67, 70)]
    events = [
        (0, MetaMessage("track_name", name="Melody")),
        (0, MetaMessage("set_tempo", tempo=600000)),
        (0, Message("program_change", channel=0, program=5)),
    ]
    events += notes(0, melody, off_as_zero_velocity=True)
    events.append(end_of_track(264))
    midi = MidiFile(type=0, ticks_per_beat=96)
    midi.tracks.append(track_of(events))
    return midi


def format1_division480():
    """Format 1 at 480 per quarter, 3/4 at 90 BPM in a conductor track, two named parts."""
    conductor = [
        (0, MetaMessage("set_tempo", tempo=mido.bpm2tempo(90))),
        (0, MetaMessage("time_signature", numerator=3, denominator=4)),
        end_of_track(1440),
    ]
    bass = [(0, MetaMessage("track_name", name="Bass"))]
    bass += notes(1, [(0, 480, 36, 110), (480, 960, 43, 100), (960, 1440, 40, 90)], release_velocity=64)
    bass.append(end_of_track(1440))
    counter = [(0, MetaMessage("track_name", name="Counter"))]
    counter += notes(2, [(240, 720, 72, 60), (720, 1680, 74, 61)])
    counter.append(end_of_track(1680))
    midi = MidiFile(type=1, ticks_per_beat=480)
    for events in (conductor, bass, counter):
        midi.tracks.append(track_of(events))
    return midi


def format1_division960():
    """Format 1 at 960 per quarter in 6/8: an empty named track, then an unnamed track
    with the same key sounding on two channels at once."""
    conductor = [
        (0, MetaMessage("time_signature", numerator=6, denominator=8)),
        (0, MetaMessage("set_tempo", tempo=400000)),
        end_of_track(0),
    ]
    empty = [(0, MetaMessage("track_name", name="Empty")), end_of_track(2880)]
    both = notes(3, [(0, 1440, 57, 80), (1440, 2880, 59, 81)]) + notes(9, [(720, 2160, 57, 82)])
    both.sort(key=lambda item: item[0])
    both.append(end_of_track(3000))
    midi = MidiFile(type=1, ticks_per_beat=960)
    for events in (conductor, empty, both):
        midi.tracks.append(track_of(events))
    return midi


FIXTURES = {
    "format0_division96.mid": format0_division96,
    "format1_division480.mid": format1_division480,
    "format1_division960.mid": format1_division960,
}


def uses_running_status(path):
    """True when some channel event in the file has no status byte of its own."""
    with open(path, "rb") as handle:
        data = handle.read()
    # The first fixture's note events: after the first note-on (90 3C 64), the next
    # note-on is written as data bytes only (30 3C 00 for delta 48, key 60, velocity 0).
    return bytes([0x90, 0x3C, 0x64, 0x30, 0x3C, 0x00]) in data


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, build in FIXTURES.items():
        build().save(os.path.join(OUT, name))
    if not uses_running_status(os.path.join(OUT, "format0_division96.mid")):
        sys.exit("mido did not write running status; write that fixture's bytes by hand")


if __name__ == "__main__":
    main()
