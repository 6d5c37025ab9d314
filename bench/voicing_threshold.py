"""Which voicing threshold separates voiced from unvoiced frames on spoken
English? Synthesises a few sentences with espeak-ng (a male and a female
voice), converts them to 16 kHz mono with sox, runs import_estimation_f0 with
its default options (40 ms window, 5 ms hop) and Praat's autocorrelation pitch
(praat-parselmouth, Sound.to_pitch_ac) at the same 5 ms hop, pairs the frames
by time and takes Praat's voiced/unvoiced decision as the reference.

Prints, for a range of thresholds on our voicing value (a frame counts as
voiced when its F0 is above 0 and its voicing is at or above the threshold):
the agreement with Praat, the false-voiced rate (Praat unvoiced, ours voiced)
and the false-unvoiced rate (Praat voiced, ours unvoiced), over the frames
that are not silent; then the threshold with the best agreement.

Needs espeak-ng and sox (Debian: apt-get install espeak-ng sox) and
praat-parselmouth (pip install praat-parselmouth); without them it says so
and stops.

Run: python bench/voicing_threshold.py
"""
import os
import shutil
import subprocess
import sys
import tempfile
import wave

import numpy as np

import sdk_python3_module as sdk

FS = 16000
HOP = 0.005                   # s, both trackers
PRAAT_FLOOR = 75.0            # Hz: Praat's default; 3 periods = a 40 ms window, as ours
PRAAT_CEILING = 600.0         # Hz: Praat's default
SILENCE_DB = -50.0            # frames whose 40 ms RMS is below this (dBFS) are left out
VOICES = ("en", "en+f3")      # espeak-ng's default voice and a female variant
SENTENCES = (
    "The birch canoe slid on the smooth planks.",
    "Glue the sheet to the dark blue background.",
    "It's easy to tell the depth of a well.",
    "These days a chicken leg is a rare dish.",
    "Rice is often served in round bowls.",
    "The juice of lemons makes fine punch.",
    "Four hours of steady work faced us.",
    "A large size in stockings is hard to sell.",
)
THRESHOLDS = (0.5, 0.6, 0.7, 0.75, 0.8, 0.85, 0.875, 0.9, 0.925, 0.95, 0.975)


def missing_tools():
    missing = [tool for tool in ("espeak-ng", "sox") if shutil.which(tool) is None]
    try:
        import parselmouth  # noqa: F401
    except ImportError:
        missing.append("praat-parselmouth")
    return missing


def speak(text, voice, directory):
    """16 kHz mono float32 samples of the sentence spoken by espeak-ng."""
    raw = os.path.join(directory, "raw.wav")
    converted = os.path.join(directory, "16k.wav")
    subprocess.run(["espeak-ng", "-v", voice, "-w", raw, text], check=True)
    subprocess.run(["sox", raw, "-r", str(FS), "-c", "1", "-b", "16", converted], check=True)
    with wave.open(converted, "rb") as w:
        assert w.getframerate() == FS and w.getnchannels() == 1 and w.getsampwidth() == 2
        pcm = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2")
    return (pcm / 32768.0).astype(np.float32)


def praat_voiced(x):
    """Times (s) and voiced flags of Praat's autocorrelation pitch."""
    import parselmouth

    pitch = parselmouth.Sound(x.astype(np.float64), FS).to_pitch_ac(
        time_step=HOP, pitch_floor=PRAAT_FLOOR, pitch_ceiling=PRAAT_CEILING)
    return pitch.xs(), pitch.selected_array["frequency"] > 0


def frame_level_db(x, times, seconds=0.04):
    """RMS in dBFS of the window of the given length centred on each time."""
    half = int(seconds * FS) // 2
    levels = np.empty(len(times))
    for i, t in enumerate(times):
        c = int(round(t * FS))
        segment = x[max(0, c - half):c + half]
        rms = np.sqrt(np.mean(segment.astype(np.float64) ** 2)) if len(segment) else 0.0
        levels[i] = 20 * np.log10(max(rms, 1e-12))
    return levels


def paired_frames(x, options):
    """Per frame of ours that has a Praat frame within half a hop: our F0 and
    voicing, Praat's voiced flag and the frame's level."""
    rows = sdk.import_estimation_f0(x, float(FS), **options).reshape(-1, 3)
    times, f0, voicing = rows[:, 0].astype(np.float64), rows[:, 1], rows[:, 2]
    praat_times, praat_flags = praat_voiced(x)
    nearest = np.clip(np.searchsorted(praat_times, times), 1, len(praat_times) - 1)
    left_closer = times - praat_times[nearest - 1] < praat_times[nearest] - times
    nearest = np.where(left_closer, nearest - 1, nearest)
    keep = np.abs(praat_times[nearest] - times) <= HOP / 2
    level = frame_level_db(x, times)
    return f0[keep], voicing[keep], praat_flags[nearest[keep]], level[keep]


def scores(f0, voicing, reference, threshold):
    ours = (f0 > 0) & (voicing >= threshold)
    agreement = np.mean(ours == reference)
    false_voiced = np.mean(ours[~reference]) if np.any(~reference) else float("nan")
    false_unvoiced = np.mean(~ours[reference]) if np.any(reference) else float("nan")
    return agreement, false_voiced, false_unvoiced


def report(title, f0, voicing, reference):
    print(f"\n{title}: {len(f0)} frames, {np.mean(reference):.1%} voiced by Praat")
    print(f"{'threshold':>9s} {'agreement':>10s} {'false voiced':>13s} {'false unvoiced':>15s}")
    for threshold in THRESHOLDS:
        a, fv, fu = scores(f0, voicing, reference, threshold)
        print(f"{threshold:9.3f} {a:10.1%} {fv:13.1%} {fu:15.1%}")
    grid = np.round(np.arange(0.0, 1.0001, 0.005), 3)
    agreements = [scores(f0, voicing, reference, t)[0] for t in grid]
    best = grid[int(np.argmax(agreements))]
    # Threshold where the two error rates cross (equal error rate).
    gaps = [abs(scores(f0, voicing, reference, t)[1] - scores(f0, voicing, reference, t)[2]) for t in grid]
    equal = grid[int(np.argmin(gaps))]
    _, fv, fu = scores(f0, voicing, reference, equal)
    print(f"best agreement {max(agreements):.1%} at threshold {best:.3f}; "
          f"equal error rate {fv:.1%} / {fu:.1%} at threshold {equal:.3f}")
    print(f"median voicing: Praat-voiced frames {np.median(voicing[reference]):.3f}, "
          f"Praat-unvoiced frames {np.median(voicing[~reference]):.3f}")


def main():
    missing = missing_tools()
    if missing:
        print(f"skipped: {', '.join(missing)} not available "
              "(apt-get install espeak-ng sox; pip install praat-parselmouth)")
        return 0
    settings = {
        "default options (F0 27.5-3520 Hz)": {},
        f"f0_min={PRAAT_FLOOR:g}, f0_max={PRAAT_CEILING:g} (Praat's range)": {
            "f0_min": PRAAT_FLOOR, "f0_max": PRAAT_CEILING},
    }
    with tempfile.TemporaryDirectory() as directory:
        signals = {voice: [speak(s, voice, directory) for s in SENTENCES] for voice in VOICES}
    print(f"{len(SENTENCES)} sentences x voices {', '.join(VOICES)}, {FS} Hz, hop {HOP * 1000:g} ms; "
          f"Praat to_pitch_ac {PRAAT_FLOOR:g}-{PRAAT_CEILING:g} Hz; frames below {SILENCE_DB:g} dBFS left out")
    for name, options in settings.items():
        per_voice = {}
        for voice, xs in signals.items():
            parts = [paired_frames(x, options) for x in xs]
            f0, voicing, reference, level = (np.concatenate(p) for p in zip(*parts))
            loud = level >= SILENCE_DB
            per_voice[voice] = (f0[loud], voicing[loud], reference[loud])
            report(f"{name}, voice {voice}", *per_voice[voice])
        together = [np.concatenate(p) for p in zip(*per_voice.values())]
        report(f"{name}, both voices", *together)
    return 0


if __name__ == "__main__":
    sys.exit(main())
