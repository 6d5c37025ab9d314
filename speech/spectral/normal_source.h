// NormalSource: standard normal deviates (mean 0, deviation 1) in single
// precision from a 32-bit Mersenne Twister seeded with 5489, by the polar
// method with one saved deviate. The sequence is the same in every run and on
// every standard library (std::mt19937's output is fixed by the standard;
// std::normal_distribution's algorithm is not, so it is not used).
#pragma once

#include <random>

class NormalSource {
public:
    std::mt19937 rng;          // seeded with 5489
    float saved = 0.0f;        // second deviate of the last accepted pair
    bool has_saved = false;    // whether saved holds an unused deviate

    NormalSource();

    // Input: none. Output: the next deviate; the saved one when there is one,
    // otherwise the second of a new pair (whose first is saved).
    float next();

private:
    // Input: none. Output: the next generator output as a float in [0, 1).
    float uniform();
};
