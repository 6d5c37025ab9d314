// Ceilings on the two spectral corrections of the transform (the envelope
// correction and the band equalisation), and bounds on what a resynthesised
// segment brings to the output. Both corrections are ratios whose divisor can
// be near zero on tonal or sparse input (an envelope that dips far between
// partials, a band that processing emptied), and then they lift leakage or an
// edge transient thousands of times. Each correction may lift a segment only
// so far above the peak of the input frame it came from; beyond that its
// gains are scaled down together, so the segment peaks exactly at the
// ceiling. Speech-like signals stay below both but for rare frames (a clipped
// voice, a target F0 far from the voice's own).
//
// The band ceiling weights the segment by the output window, which bounds
// what reaches the output only where the overlap-added windows sum to about 2
// (an inner segment of four hops or so); the output ceiling bounds it at every
// framing. The energy ceiling keeps the equalisation from restoring energy
// into a segment that does not hold it (a click that the lag alignment or the
// pitch change moved out of the segment).
#pragma once

#include <cstdint>

// The envelope-corrected segment may peak at most 10 dB above the input frame.
constexpr float kEnvelopeCeiling = 3.1622777f;
// The band-equalised segment, weighted by the output window, may peak at most
// 5.1 dB above the input frame. The window weighting matters: the band energies
// are measured through a window that hides the segment's ends, so the gains
// routinely lift content there that the output window hides again.
constexpr float kBandCeiling = 1.8f;
// The final segment may bring to the output at most 11.6 dB above the input
// frame's peak, so the output stays within that at every framing (the
// overlap-add averages the segments that overlap at each output sample). An
// equalised segment is weighted by its reach (speech/level/output_reach.h): the
// gains lift its ends, which bring little to the output. Any other segment
// (eq off, or the first frame) is held by its own peak.
constexpr float kOutputCeiling = 3.8f;
// The equalised segment's energy, weighted by its share of the output, may be at
// most 12 dB above the larger of its energy before equalisation and the input
// frame's energy at the same place.
constexpr float kEqualisedEnergyCeiling = 16.0f;

// Input: a segment x of n samples whose level is `level` (its peak, or its
// weighted peak), the input frame's peak and the ceiling (a ratio).
// Output: when level exceeds ceiling x input_peak, x is scaled so that its
// level becomes exactly that, and the result is true; otherwise x is
// unchanged and the result is false.
bool apply_ceiling(float* x, int32_t n, float level, float input_peak, float ceiling);

// Input: a segment x of n samples whose energy is `energy`, a reference
// energy and the ceiling (a ratio of energies).
// Output: when energy exceeds ceiling x reference, x is scaled so that its
// energy becomes that, and the result is true; otherwise x is unchanged and
// the result is false.
bool apply_energy_ceiling(float* x, int32_t n, float energy, float reference, float ceiling);
