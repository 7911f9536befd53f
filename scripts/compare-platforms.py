#!/usr/bin/env python3
"""Runs the Linux and the Windows build on the same inputs and compares what they produce.

Every command of the tool that makes something (demo, refresh, render, compile, export, play,
inspect, import) runs on the demo, the project's session and MIDI fixtures and a few hundred
generated sessions;
standard output, standard error, exit status and written files must be byte-identical. WAV files
from play may differ in the last bits of samples (the platforms' sin, pow and asin differ in the
last place): their headers must match and samples agree within TOLERANCE. The state probe host
loads each platform's plug-in module with the same sessions and must print the same bytes, and
each platform's real-window test program paints the editor's welcome screen and the demo into
PNG files that must be byte-identical (the same pixels).

  compare-platforms.py --linux build/debug --windows build/windows [--sessions N] [--seed S] [--jobs N]
"""
import argparse
import concurrent.futures
import copy
import json
import os
import pathlib
import random
import shutil
import struct
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
WINE_RUN = ROOT / "scripts" / "wine-run.sh"
WINE_WINDOW_RUN = ROOT / "scripts" / "wine-window-run.sh"
TOLERANCE = 1e-9

TICKS_PER_QUARTER = 960


class Tool:
    """One build's program, run directly or through the wine wrapper."""

    def __init__(self, command, under_wine=False):
        self.command = command
        self.under_wine = under_wine

    def run(self, args, stdin_path=None, cwd=None):
        outcome = self.run_once(args, stdin_path, cwd)
        # Our programs never fail without saying why; a silent failure under wine is wine's own
        # (seen once in thousands of runs on a busy machine), so the run is given a second chance.
        if self.under_wine and outcome[0] != 0 and not outcome[2]:
            print(f"compare-platforms: wine ended {' '.join(args)} with status {outcome[0]} and no message; "
                  "running it again", file=sys.stderr)
            outcome = self.run_once(args, stdin_path, cwd)
        return outcome

    def run_once(self, args, stdin_path, cwd):
        with open(stdin_path or os.devnull, "rb") as stdin:
            done = subprocess.run(self.command + args, stdin=stdin, capture_output=True, cwd=cwd, timeout=600)
        return done.returncode, done.stdout, done.stderr


def bar_ticks(beats, unit):
    return beats * TICKS_PER_QUARTER * 4 // unit


def random_phrase(rng, bars, beats, unit):
    length = bars * bar_ticks(beats, unit)
    notes, start = [], 0
    grid = rng.choice([120, 240, 480])
    while start < length:
        start += grid * rng.randint(0, 2)
        if start >= length:
            break
        duration = min(grid * rng.randint(1, 4), length - start)
        lock = rng.random() < 0.1
        notes.append({"start": start, "duration": duration, "pitch": rng.randint(48, 84),
                      "velocity": rng.randint(30, 127), "locked": lock,
                      "pitch_locked": not lock and rng.random() < 0.1,
                      "rhythm_locked": not lock and rng.random() < 0.1})
        start += duration
    if not notes:
        notes.append({"start": 0, "duration": grid, "pitch": 60, "velocity": 90, "locked": False,
                      "pitch_locked": False, "rhythm_locked": False})
    return {"notes": notes, "length": length}


def random_harmony(rng, beats, unit):
    if rng.random() < 0.5:
        return {"length": 0, "spans": []}
    bar = bar_ticks(beats, unit)
    spans, start = [], 0
    for _ in range(rng.randint(1, 6)):
        duration = bar * rng.randint(1, 2)
        root = rng.randint(0, 11)
        tones = (1 << root) | (1 << ((root + rng.choice([3, 4])) % 12)) | (1 << ((root + 7) % 12))
        spans.append({"start": start, "duration": duration, "tones": tones, "bass": 36 + root})
        start += duration
    return {"length": start, "spans": spans}


def random_session(rng, template, names):
    """A session built from the demo's document with every setting drawn at random from the names
    and meters the program lists."""
    session = copy.deepcopy(template)
    meter = rng.choice(names["meters"])
    beats, unit = meter["beats"], meter["unit"]
    low = rng.randint(36, 60)
    session["settings"] = {
        "root": rng.randint(0, 11), "scale": rng.choice(names["scales"]), "meter": {"beats": beats, "unit": unit},
        "variation": rng.randint(0, 100), "preserve_rhythm": rng.random() < 0.3,
        "preserve_contour": rng.random() < 0.5, "ending": rng.choice(names["endings"]),
        "low": low, "high": low + rng.randint(12, 36), "seed": rng.randint(0, 2**31 - 1)}
    motifs = []
    for motif_id in range(1, rng.randint(1, 3) + 1):
        motifs.append({"id": motif_id, "name": f"Motif {motif_id}",
                       "phrase": random_phrase(rng, rng.randint(1, 4), beats, unit)})
    session["motifs"] = motifs
    next_id = len(motifs) + 1
    blocks = []
    for _ in range(rng.randint(1, 8)):
        blocks.append({"id": next_id, "motif": rng.randint(1, len(motifs)), "role": rng.choice(names["roles"]),
                       "bars": rng.randint(1, 4), "join": rng.choice(names["joins"]), "take": rng.randint(0, 3),
                       "options": [], "choice": 0, "kept": False})
        next_id += 1
    session["blocks"] = blocks
    session["next_id"] = next_id
    session["tempo"] = float(rng.randint(40, 240))
    session["harmony"] = random_harmony(rng, beats, unit)
    session["audition"] = rng.choice(names["auditions"])
    performance = session["performance"]
    performance["mode"] = rng.choice(names["modes"])
    performance["compensated_export"] = rng.random() < 0.5
    for voice in performance["voices"]:
        voice.update({"transpose": rng.randint(-12, 12), "gate": rng.randint(10, 100),
                      "velocity": rng.randint(10, 150), "attack_ms": rng.randint(0, 50),
                      "release_ms": rng.randint(0, 200)})
        controller = voice["controller"]
        controller["enabled"] = rng.random() < 0.5
        controller["cc"] = rng.randint(1, 119)
        positions = sorted({0, 1000} | {rng.randint(1, 999) for _ in range(rng.randint(0, 4))})
        controller["points"] = [{"position": p, "value": rng.randint(0, 127)} for p in positions]
    return session


def read_wav(data):
    """(header, samples) of a 32-bit float WAV file, or None when it is not one."""
    if not data.startswith(b"RIFF") or data[8:12] != b"WAVE":
        return None
    at = 12
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if kind == b"data":
            start = at + 8
            count = (len(data) - start) // 4
            return data[:start], struct.unpack(f"<{count}f", data[start:start + 4 * count])
        at += 8 + size + (size & 1)  # chunks are padded to an even length
    return None


class Comparison:
    def __init__(self):
        self.runs = 0
        self.failures = []
        self.wav_files = 0
        self.wav_samples_differing = 0
        self.wav_largest_difference = 0.0

    def fail(self, what, detail):
        self.failures.append(f"{what}: {detail}")

    def same_wav(self, what, linux, windows):
        if linux == windows and linux.startswith(b"RIFF"):
            self.wav_files += 1
            return
        left, right = read_wav(linux), read_wav(windows)
        if left is None or right is None:
            self.fail(what, "not a WAV file")
            return
        self.wav_files += 1
        if left[0] != right[0] or len(left[1]) != len(right[1]):
            self.fail(what, "WAV headers or lengths differ")
            return
        for a, b in zip(left[1], right[1]):
            if a != b:
                self.wav_samples_differing += 1
                self.wav_largest_difference = max(self.wav_largest_difference, abs(a - b))
                if abs(a - b) > TOLERANCE:
                    self.fail(what, f"samples differ by {abs(a - b):.3g}, more than {TOLERANCE}")
                    return

    def same_bytes(self, what, linux, windows):
        if linux != windows:
            at = next((i for i, (a, b) in enumerate(zip(linux, windows)) if a != b), min(len(linux), len(windows)))
            self.fail(what, f"differ at byte {at} (Linux {len(linux)} bytes, Windows {len(windows)} bytes)")

    def same_run(self, what, linux, windows, wav=False):
        self.runs += 1
        if linux[0] != windows[0]:
            self.fail(what, f"exit status {linux[0]} on Linux, {windows[0]} on Windows; "
                            f"stderr {linux[2][:200]!r} / {windows[2][:200]!r}")
            return
        self.same_bytes(what + " (stderr)", linux[2], windows[2])
        if wav and linux[0] == 0:
            self.same_wav(what, linux[1], windows[1])
        else:
            self.same_bytes(what + " (stdout)", linux[1], windows[1])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--linux", required=True, type=pathlib.Path, help="the Linux build folder")
    parser.add_argument("--windows", required=True, type=pathlib.Path, help="the Windows build folder")
    parser.add_argument("--sessions", type=int, default=300, help="generated sessions (default 300)")
    parser.add_argument("--seed", type=int, default=1, help="seed of the session generator")
    parser.add_argument("--jobs", type=int, default=2, help="commands run side by side (default 2)")
    parser.add_argument("--keep", type=pathlib.Path, help="folder to keep the inputs in (default: temporary)")
    options = parser.parse_args()
    options.linux = options.linux.resolve()
    options.windows = options.windows.resolve()

    linux = Tool([str(options.linux / "cli" / "sorto")])
    windows = Tool([str(WINE_RUN), str(options.windows / "cli" / "sorto.exe")], under_wine=True)
    linux_probe = Tool([str(options.linux / "clap" / "sorto_state_probe"), str(options.linux / "clap" / "Sorto.clap")])
    windows_probe = Tool([str(WINE_RUN), str(options.windows / "clap" / "sorto_state_probe.exe"),
                          str(options.windows / "clap" / "Sorto.clap")], under_wine=True)
    work = options.keep or pathlib.Path(tempfile.mkdtemp(prefix="sorto-compare-"))
    work.mkdir(parents=True, exist_ok=True)
    result = Comparison()

    # The name tables the sessions are drawn from, as the program lists them; both builds must list the same.
    name_runs = linux.run(["names"]), windows.run(["names"])
    result.same_run("names", *name_runs)
    if name_runs[0][0] != 0:
        print(f"compare-platforms: sorto names failed: {name_runs[0][2].decode(errors='replace')}", file=sys.stderr)
        return 1
    names = json.loads(name_runs[0][1])

    # The demo: printed paths and every written file.
    for name, tool in (("linux", linux), ("windows", windows)):
        shutil.rmtree(work / f"demo-{name}", ignore_errors=True)
    demo_runs = {name: tool.run(["demo", "--out", f"demo-{name}"], cwd=work)
                 for name, tool in (("linux", linux), ("windows", windows))}
    result.same_run("demo", (demo_runs["linux"][0], demo_runs["linux"][1].replace(b"demo-linux", b"demo-"),
                             demo_runs["linux"][2]),
                    (demo_runs["windows"][0], demo_runs["windows"][1].replace(b"demo-windows", b"demo-"),
                     demo_runs["windows"][2]))
    for file in ("demo-session.json", "demo-story.mid", "demo-story.wav"):
        left = (work / "demo-linux" / file).read_bytes()
        right = (work / "demo-windows" / file).read_bytes()
        if file.endswith(".wav"):
            result.same_wav(f"demo {file}", left, right)
        else:
            result.same_bytes(f"demo {file}", left, right)
    demo_document = json.loads((work / "demo-linux" / "demo-session.json").read_bytes())

    # Sessions: the fixtures as they are, then generated ones with their options refreshed on Linux.
    session_files = sorted((ROOT / "fuzz" / "corpus" / "load_session").glob("*.json"))
    session_files += sorted((ROOT / "core" / "tests" / "data" / "session").glob("*.json"))
    session_files.append(work / "demo-linux" / "demo-session.json")
    rng = random.Random(options.seed)
    generated = work / "sessions"
    generated.mkdir(exist_ok=True)
    for index in range(options.sessions):
        raw = generated / f"raw-{index:03}.json"
        raw.write_text(json.dumps(random_session(rng, demo_document, names), separators=(",", ":")))
        session_files.append(raw)

    midi_files = sorted((ROOT / "midi" / "tests" / "data" / "interop").glob("*.mid"))
    midi_files += sorted((ROOT / "fuzz" / "corpus").glob("*/*.mid"))
    # Low rates keep the run short; every tenth session plays at a studio rate.
    rates = ["48000" if index % 10 == 0 else rng.choice(["8000", "11025", "16000"])
             for index in range(len(session_files))]

    def session_runs(index):
        """Every command on one session: (what, Linux run, Windows run, is WAV), and a MIDI file."""
        session, runs, midi = session_files[index], [], None
        what = session.name
        linux_refresh = linux.run(["refresh", str(session)])
        runs.append((f"refresh {what}", linux_refresh, windows.run(["refresh", str(session)]), False))
        if linux_refresh[0] == 0:
            session = generated / f"refreshed-{index:03}.json"
            session.write_bytes(linux_refresh[1])
        for args in (["render"], ["compile"], ["compile", "--compensate"], ["export", "--out", "-"],
                     ["play", "--out", "-", "--rate", rates[index]]):
            runs.append((f"{' '.join(args)} {what}", linux.run(args + [str(session)]),
                         windows.run(args + [str(session)]), args[0] == "play"))
        # Some exported stories also feed the MIDI reader and the importer.
        exported = runs[4][1]
        if linux_refresh[0] == 0 and exported[0] == 0 and index % 3 == 0:
            midi = generated / f"story-{index:03}.mid"
            midi.write_bytes(exported[1])
        if index % 10 == 0:
            runs.append((f"state probe {what}", linux_probe.run([str(session)]), windows_probe.run([str(session)]),
                         False))
        return runs, midi

    demo_session = work / "demo-linux" / "demo-session.json"

    def midi_runs(index):
        midi = midi_files[index]
        template = names["templates"][index % len(names["templates"])]
        runs = []
        for args in (["inspect", str(midi)], ["import", str(midi)], ["import", str(midi), "--track", "2"],
                     ["import", str(midi), "--harmony"],
                     ["import", str(midi), "--session", str(demo_session), "--template", template]):
            what = " ".join([args[0], midi.name] + args[2:]).replace(str(demo_session), "demo")
            runs.append((what, linux.run(args), windows.run(args), False))
        return runs

    with concurrent.futures.ThreadPoolExecutor(max_workers=options.jobs) as pool:
        for runs, midi in pool.map(session_runs, range(len(session_files))):
            for what, left, right, wav in runs:
                result.same_run(what, left, right, wav)
            if midi is not None:
                midi_files.append(midi)
        for runs in pool.map(midi_runs, range(len(midi_files))):
            for what, left, right, wav in runs:
                result.same_run(what, left, right, wav)

    # The editor, painted by each platform's module in a real window of its own.
    screenshots = {
        "linux": [str(options.linux / "clap" / "sorto_editor_window_tests")],
        "windows": [str(WINE_WINDOW_RUN), str(options.windows / "clap" / "sorto_win32_editor_window_tests.exe")],
    }
    for name, command in screenshots.items():
        folder = work / f"editor-{name}"
        folder.mkdir(exist_ok=True)
        subprocess.run(command + ["--screenshots", str(folder)], stdin=subprocess.DEVNULL, capture_output=True,
                       timeout=600)
    for picture in ("welcome.png", "demo.png"):
        pictures = [work / f"editor-{name}" / picture for name in screenshots]
        if all(path.exists() for path in pictures):
            result.same_bytes(f"editor {picture}", pictures[0].read_bytes(), pictures[1].read_bytes())
        else:
            result.fail(f"editor {picture}", "not written by both platforms")

    print(f"compare-platforms: {result.runs} runs on {len(session_files)} sessions and {len(midi_files)} MIDI "
          f"files; {result.wav_files} WAV files, {result.wav_samples_differing} samples differing, "
          f"largest difference {result.wav_largest_difference:.3g} (tolerance {TOLERANCE})")
    for failure in result.failures[:50]:
        print("  " + failure)
    if not options.keep:
        shutil.rmtree(work, ignore_errors=True)
    if result.failures:
        print(f"compare-platforms: {len(result.failures)} differences")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
