#include "speech/spectral/spectral_bin_ops.h"

#include <cmath>
#include <complex>
#include <stdexcept>

#include "core/lookup_tables.h"

namespace {

constexpr double kPi = 3.141592653589793;

// Bin index of a band edge: (int)((hz * nf) / fs), raised to 1 when it is
// <= 0 and held at most at last_inner. The comparisons are made before the
// conversion, so out-of-range and NaN positions convert safely.
int edge_bin(float hz, float nf, float fs, int last_inner) {
    const float t = (hz * nf) / fs;
    if (!(t >= 1.0f)) return 1;  // truncates to <= 0, or not a number
    if (t >= static_cast<float>(last_inner)) return last_inner;
    return static_cast<int>(t);
}

}  // namespace

void apply_db_slope(ComplexBuffer& X, int start_bin, float fs, float slope_db_per_hz) {
    const int last = X.len - 1;
    int b = start_bin;
    auto power = [&X](int k) {
        const std::complex<float> v = X.data[k];
        return v.real() * v.real() + v.imag() * v.imag();
    };
    while (b < last && power(b) > power(b + 1)) ++b;
    const float d = (fs * slope_db_per_hz) / static_cast<float>(2 * last);
    for (int c = 0; b + c <= last; ++c) {
        const float g = db2lin_table.lookup_clamped(static_cast<float>(c) * d);
        X.data[b + c] *= g;
    }
}

void rotate_phase(ComplexBuffer& X, float shift) {
    if (!std::isfinite(shift)) throw std::invalid_argument("rotate_phase: shift must be a finite number");
    const int n = 2 * X.len - 2;
    // The rotation is periodic in N samples. Reducing larger shifts keeps the
    // table position (reduced by one subtraction per turn) from growing
    // beyond what single precision can step down.
    if (n > 0 && std::fabs(shift) > static_cast<float>(n)) shift = std::fmod(shift, static_cast<float>(n));
    const float theta =
        static_cast<float>(static_cast<double>(shift + shift) * kPi / static_cast<double>(static_cast<float>(n)));
    const float s = cos_table.scale;
    const float turn = s * 6.2831855f;  // one full turn in table positions
    const float step = s * theta;
    const float* cosv = cos_table.table;
    const float* sinv = sin_table.table;
    float pos = 0.5f;  // truncation then picks the nearest table point
    if (theta > 0.0f) {
        for (int k = 0; k < X.len; ++k) {
            while (pos > turn) pos -= turn;
            const int i = static_cast<int>(pos);
            const float c = cosv[i];
            const float sn = sinv[i];
            pos += step;
            const float re = X.data[k].real();
            const float im = X.data[k].imag();
            // (re + i im)(c + i sn) with three multiplications.
            const float t = (c - sn) * re;
            X.data[k] = std::complex<float>((re - im) * sn + t, (re + im) * c - t);
        }
    } else {
        for (int k = 0; k < X.len; ++k) {
            while (pos > turn) pos -= turn;
            const int i = static_cast<int>(pos);
            const float c = cosv[i];
            const float sn = sinv[i];
            pos -= step;
            const float re = X.data[k].real();
            const float im = X.data[k].imag();
            // (re + i im)(c - i sn) with three multiplications.
            const float t = (c + sn) * re;
            X.data[k] = std::complex<float>(t - (re - im) * sn, (re + im) * c - t);
        }
    }
}

void randomize_phase(ComplexBuffer& X, float fs, float low_hz, float high_hz, float amount,
                     NormalSource& source) {
    if (low_hz < 0.0f || high_hz < 0.0f || amount <= 0.0f) return;
    const int last_inner = X.len - 2;
    const float nf = static_cast<float>(2 * X.len - 2);
    const int k_lo = edge_bin(low_hz, nf, fs, last_inner);
    const int k_hi = edge_bin(high_hz, nf, fs, last_inner);
    const float a = static_cast<float>(static_cast<double>(amount) * kPi);

    if (k_lo < k_hi) {
        const float step = 1.0f / static_cast<float>(k_hi - k_lo + 1);
        float ramp = 0.0f;
        for (int k = k_lo; k < k_hi; ++k) {
            ramp += step;
            const float z = source.next();
            const float phi = (a * ramp) * z;
            float sn;
            float c;
            sincosf(phi, &sn, &c);
            X.data[k] *= std::complex<float>(c, sn);
        }
    }
    for (int k = k_hi; k <= last_inner; ++k) {
        const float z = source.next();
        const float phi = z * a;
        float sn;
        float c;
        sincosf(phi, &sn, &c);
        X.data[k] *= std::complex<float>(c, sn);
    }
}
