"""Speech-like test signals: voiced vowels (harmonic series through formant
resonances, gliding F0), unvoiced noise and silence, at any sample rate."""
import numpy as np

VOWEL_A = ((730.0, 90.0), (1090.0, 110.0), (2440.0, 170.0))
VOWEL_I = ((270.0, 60.0), (2290.0, 100.0), (3010.0, 200.0))


def formant_gain(f, formants):
    """Magnitude of a cascade of second-order resonances at frequencies f."""
    g = np.ones_like(f)
    for centre, bandwidth in formants:
        g *= centre**2 / np.sqrt((centre**2 - f**2) ** 2 + (bandwidth * f) ** 2)
    return g


def vowel(f0_start, f0_end, seconds, fs, formants):
    """A voiced segment whose F0 glides linearly; returns (samples, f0 track)."""
    n = int(round(seconds * fs))
    f0 = np.linspace(f0_start, f0_end, n)
    phase = 2 * np.pi * np.cumsum(f0) / fs
    x = np.zeros(n)
    for k in range(1, int(0.45 * fs / min(f0_start, f0_end)) + 1):
        fk = k * f0
        amplitude = np.where(fk < 0.45 * fs, formant_gain(fk, formants) / k, 0.0)
        x += amplitude * np.sin(k * phase)
    ramp = min(n // 2, int(0.01 * fs))
    envelope = np.ones(n)
    envelope[:ramp] = np.linspace(0, 1, ramp)
    envelope[n - ramp:] = np.linspace(1, 0, ramp)
    return x * envelope / np.max(np.abs(x)), f0


def noise(seconds, fs, rng):
    """Unvoiced, fricative-like noise (first difference of white noise)."""
    n = int(round(seconds * fs))
    w = rng.standard_normal(n + 1)
    return np.diff(w) / 2


def speech_like(fs=16000, rng=None, repeats=1, glides=((120.0, 150.0), (210.0, 190.0))):
    """Silence, vowel /a/ gliding 120->150 Hz, noise, vowel /i/ gliding
    210->190 Hz (or the two given glides), silence; repeated. Returns
    (float32 samples, voiced list of (start s, end s, f0 start, f0 end))."""
    rng = rng if rng is not None else np.random.default_rng(7)
    parts, voiced, t = [], [], 0.0
    for _ in range(repeats):
        plan = [
            ("silence", 0.25, None),
            ("vowel", 0.5, (glides[0][0], glides[0][1], VOWEL_A)),
            ("noise", 0.15, None),
            ("vowel", 0.5, (glides[1][0], glides[1][1], VOWEL_I)),
            ("silence", 0.2, None),
        ]
        for kind, seconds, shape in plan:
            if kind == "silence":
                parts.append(np.zeros(int(round(seconds * fs))))
            elif kind == "noise":
                parts.append(0.08 * noise(seconds, fs, rng))
            else:
                samples, _ = vowel(shape[0], shape[1], seconds, fs, shape[2])
                parts.append(0.5 * samples)
                voiced.append((t, t + seconds, shape[0], shape[1]))
            t += seconds
    return np.concatenate(parts).astype(np.float32), voiced
