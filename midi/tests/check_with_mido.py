#!/usr/bin/env python3
"""Reads Standard MIDI Files with mido, another MIDI library, as a cross-check of our writer.

    check_with_mido.py FILE.mid     prints the file's summary as JSON
    check_with_mido.py --check DIR  compares every DIR/X.mid with DIR/X.expected.json

A summary holds the format, the division and, per track, its name (null when it has none)
and its events other than the name as [absolute tick, type, values...]. --check exits 1
when mido reads something other than expected, 2 on a usage or file error.
"""

import json
import os
import sys

import mido

CHANNEL_VALUES = {
    "note_on": ("channel", "note", "velocity"),
    "note_off": ("channel", "note", "velocity"),
    "control_change": ("channel", "control", "value"),
}


def event_of(tick, message):
    if message.type in CHANNEL_VALUES:
        return [tick, message.type] + [getattr(message, key) for key in CHANNEL_VALUES[message.type]]
    if message.type == "set_tempo":
        return [tick, "set_tempo", message.tempo]
    if message.type == "time_signature":
        return [tick, "time_signature", message.numerator, message.denominator, message.clocks_per_click,
                message.notated_32nd_notes_per_beat]
    if message.type == "end_of_track":
        return [tick, "end_of_track"]
    # Anything else is unexpected in our files; keep all of it so it shows in a comparison.
    return [tick, message.type, str(message)]


def summary(path):
    midi = mido.MidiFile(path)
    tracks = []
    for track in midi.tracks:
        name = None
        events = []
        tick = 0
        for message in track:
            tick += message.time
            if message.type == "track_name":
                # mido decodes meta text as Latin-1; our names are UTF-8.
                name = message.name.encode("latin-1").decode("utf-8")
            else:
                events.append(event_of(tick, message))
        tracks.append({"name": name, "events": events})
    return {"format": midi.type, "division": midi.ticks_per_beat, "tracks": tracks}


def first_difference(actual, expected, where="file"):
    if isinstance(actual, dict) and isinstance(expected, dict):
        for key in sorted(set(actual) | set(expected)):
            if key not in actual or key not in expected:
                return f"{where}: key {key!r} only on one side"
            found = first_difference(actual[key], expected[key], f"{where}.{key}")
            if found:
                return found
        return None
    if isinstance(actual, list) and isinstance(expected, list):
        for index, (a, e) in enumerate(zip(actual, expected)):
            found = first_difference(a, e, f"{where}[{index}]")
            if found:
                return found
        if len(actual) != len(expected):
            return f"{where}: {len(actual)} items read, {len(expected)} expected"
        return None
    if actual != expected:
        return f"{where}: read {actual!r}, expected {expected!r}"
    return None


def check(directory):
    names = sorted(name for name in os.listdir(directory) if name.endswith(".mid"))
    if not names:
        print(f"no .mid files in {directory}")
        return 2
    failed = False
    for name in names:
        path = os.path.join(directory, name)
        with open(path[: -len(".mid")] + ".expected.json", encoding="utf-8") as handle:
            expected = json.load(handle)
        difference = first_difference(summary(path), expected)
        if difference:
            print(f"{name}: mido reads something other than expected: {difference}")
            failed = True
        else:
            print(f"{name}: as expected")
    return 1 if failed else 0


def main(arguments):
    if len(arguments) == 2 and arguments[0] == "--check":
        return check(arguments[1])
    if len(arguments) == 1 and not arguments[0].startswith("-"):
        print(json.dumps(summary(arguments[0]), ensure_ascii=False, indent=1))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
