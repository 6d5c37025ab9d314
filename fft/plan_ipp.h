// FFTPlanIPPTemplate: one real FFT plan of size N = 2^order over Intel IPP,
// in Perm packing (element 0: bin 0, element 1: bin N/2, elements 2k and 2k+1:
// real and imaginary parts of bin k). Forward unscaled, inverse scaled by 1/N.
#pragma once

#include <ipp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <new>
#include <stdexcept>

#include "core/buffer.h"
#include "fft/fft_size.h"

namespace tarnwell {

namespace detail {

// Byte buffer from ippsMalloc_8u; nothing for a size of 0. Throws std::bad_alloc.
inline Ipp8u* ipp_alloc_bytes(int count) {
    if (count <= 0) return nullptr;
    Ipp8u* p = ippsMalloc_8u(count);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

// Frees an IPP buffer if there is one and clears the pointer.
template <typename T>
inline void ipp_release(T*& p) {
    if (p != nullptr) ippFree(p);
    p = nullptr;
}

// The spec initialisation buffer, freed on every way out of set_size.
struct IppScratch {
    Ipp8u* data;
    explicit IppScratch(int count) : data(ipp_alloc_bytes(count)) {}
    ~IppScratch() { ipp_release(data); }
    IppScratch(const IppScratch&) = delete;
    IppScratch& operator=(const IppScratch&) = delete;
};

}  // namespace detail

// Template arguments: sample type, IPP spec type, IPP sample type, and the IPP
// entry points for allocation, size query, spec initialisation, forward
// transform (real to Perm) and inverse transform (Perm to real).
template <typename Sample, typename Spec, typename IppSample,
          IppSample* (*Alloc)(int),
          IppStatus (*GetSize)(int, int, IppHintAlgorithm, int*, int*, int*),
          IppStatus (*Init)(Spec**, int, int, IppHintAlgorithm, Ipp8u*, Ipp8u*),
          IppStatus (*Forward)(const IppSample*, IppSample*, const Spec*, Ipp8u*),
          IppStatus (*Inverse)(const IppSample*, IppSample*, const Spec*, Ipp8u*)>
class FFTPlanIPPTemplate {
public:
    bool forward;               // plan of a forward (true) or backward (false) manager
    int32_t size = -1;          // N; -1 until a set_size succeeds
    Spec* spec = nullptr;       // points into spec_memory once built
    Ipp8u* spec_memory = nullptr;
    Ipp8u* work_buffer = nullptr;
    Sample* input = nullptr;    // source of every transform (N samples)
    Sample* output = nullptr;   // destination of every transform (N samples)
    Sample* spare = nullptr;    // first spectrum of xcorr (N samples)
    std::mutex mutex;           // held around each back-end call, in set_size and the destructor

    // Input: the direction of the owning manager. Output: an empty plan (size -1).
    explicit FFTPlanIPPTemplate(bool is_forward) : forward(is_forward) {}
    FFTPlanIPPTemplate(const FFTPlanIPPTemplate&) = delete;
    FFTPlanIPPTemplate& operator=(const FFTPlanIPPTemplate&) = delete;

    virtual ~FFTPlanIPPTemplate() {
        std::lock_guard<std::mutex> guard(mutex);
        detail::ipp_release(input);
        detail::ipp_release(output);
        detail::ipp_release(spare);
        detail::ipp_release(spec_memory);
        detail::ipp_release(work_buffer);
    }

    // (Re)builds the plan for size n; nothing happens when n is already the size.
    // Input: n, a power of two >= 2. Output: none.
    // Throws std::invalid_argument for any other n, std::bad_alloc when IPP
    // cannot allocate, std::runtime_error when IPP refuses the size; after a
    // failure the plan has size -1 and no spec and must not be used.
    virtual void set_size(int n) {
        check_fft_size(n);
        if (n == size) return;
        std::lock_guard<std::mutex> guard(mutex);
        size = -1;
        spec = nullptr;
        const int order = static_cast<int>(std::log(static_cast<double>(n)) / 0.6931471805599453);
        detail::ipp_release(input);
        input = alloc_samples(n);
        detail::ipp_release(output);
        output = alloc_samples(n);
        detail::ipp_release(spare);
        spare = alloc_samples(n);
        int spec_size = 0, init_size = 0, work_size = 0;
        if (GetSize(order, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone, &spec_size, &init_size, &work_size) != ippStsNoErr)
            throw std::runtime_error("FFT plan: the back end refused the transform size");
        detail::IppScratch init_buffer(init_size);
        detail::ipp_release(spec_memory);
        spec_memory = detail::ipp_alloc_bytes(spec_size);
        detail::ipp_release(work_buffer);
        work_buffer = detail::ipp_alloc_bytes(work_size);
        Spec* built = nullptr;
        if (Init(&built, order, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone, spec_memory, init_buffer.data) != ippStsNoErr ||
            built == nullptr)
            throw std::runtime_error("FFT plan: the back end could not initialise the transform");
        spec = built;
        size = n;
    }

    // Copies len values of x to input[0 .. len) and zeros up to N.
    // Requires 0 <= len <= N; the caller holds the manager's mutex.
    void load_input(const float* x, int len) {
        if (len > 0) std::copy(x, x + len, input);
        std::fill(input + std::max(len, 0), input + size, Sample(0));
    }

    // Forward real DFT of src into dst (Perm packing, unscaled), under the plan's mutex.
    void run_forward(const Sample* src, Sample* dst) {
        std::lock_guard<std::mutex> guard(mutex);
        Forward(src, dst, spec, work_buffer);
    }

    // Inverse real DFT of src (Perm packing) into dst, scaled by 1/N, under the plan's mutex.
    void run_inverse(const Sample* src, Sample* dst) {
        std::lock_guard<std::mutex> guard(mutex);
        Inverse(src, dst, spec, work_buffer);
    }

    // Circular cross-correlation over N = size: out[j] = sum_q a[(q + j) mod N] * b[q]
    // for j < n, with a and b zero-filled to N (lag -j sits at index N - j).
    // Input: a, b with len <= N; 0 <= n <= N. Output: out.len = n (capacity >= n).
    // The caller holds the mutex of the manager that owns this plan.
    void xcorr(const FloatBuffer& a, const FloatBuffer& b, FloatBuffer& out, int n) {
        load_input(a.data, a.len);
        run_forward(input, spare);
        load_input(b.data, b.len);
        run_forward(input, output);
        // A times the conjugate of B, in Perm packing.
        input[0] = spare[0] * output[0];
        input[1] = spare[1] * output[1];
        const int half = size / 2;
        for (int k = 1; k < half; ++k) {
            const Sample ar = spare[2 * k], ai = spare[2 * k + 1];
            const Sample br = output[2 * k], bi = output[2 * k + 1];
            input[2 * k] = ar * br + ai * bi;
            input[2 * k + 1] = br * ai - ar * bi;
        }
        run_inverse(input, output);
        out.len = n;
        if (n > 0) std::copy(output, output + n, out.data);
    }

private:
    static Sample* alloc_samples(int n) {
        Sample* p = Alloc(n);
        if (p == nullptr) throw std::bad_alloc();
        return p;
    }
};

}  // namespace tarnwell
