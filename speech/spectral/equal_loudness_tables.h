// The 50-phon equal-loudness contour (ISO 226:2003) used to weight the band
// filters of BandAnalyser: 439 points, index 0 at 0 Hz (a sentinel level of
// 1000000 dB), then 100 points per decade, index i at 10^((i - 1)/100) Hz,
// from 1 Hz to 23442.29 Hz.
#pragma once

#include <cstdint>

constexpr int32_t kLoudnessContourPoints = 439;

// Frequencies in Hz, ascending.
extern const float loudness_contour_hz[kLoudnessContourPoints];
// Sound pressure levels in dB at those frequencies.
extern const float loudness_contour_db[kLoudnessContourPoints];
