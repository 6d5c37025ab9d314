// Time-stretch value -> playback rate.
#pragma once

// Input: a stretch value x (positive lengthens, negative shortens).
// Output: the rate 1/f with f = 1 + x for x > 0, f = 1/(1 - x) for x < 0 and
// f = 1 otherwise (x = 0 or not a number); single precision, f computed first.
// The rate is always finite and above 0: where 1/f would overflow (x below
// -3.4028229e38) it is FLT_MAX. An output duration is the input duration
// divided by the rate.
float stretch_to_rate(float x);
