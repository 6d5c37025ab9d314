#include "fft/transforms.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace tarnwell {

void rfft(FFTPlanManager<FFTPlanSingle>& m, const FloatBuffer& in, ComplexBuffer& out, int n) {
    std::lock_guard<std::mutex> guard(m.mutex);
    FFTPlanSingle* plan = m.get_plan(n, false);
    if (!plan->forward) throw std::runtime_error("A backward IDFT FFTPlan cannot compute the forward DFT");
    plan->load_input(in.data, in.len);
    plan->run_forward(plan->input, plan->output);
    // Unpack the Perm layout into plain bin order.
    const float* perm = plan->output;
    const int half = n / 2;
    out.len = half + 1;
    out.data[0] = {perm[0], 0.0f};
    out.data[half] = {perm[1], 0.0f};
    // Bins 1 .. N/2-1 are (re, im) pairs in order, as std::complex lays them out.
    if (half > 1) std::memcpy(static_cast<void*>(out.data + 1), perm + 2, sizeof(float) * 2 * static_cast<size_t>(half - 1));
}

void irfft(FFTPlanManager<FFTPlanSingle>& m, const ComplexBuffer& in, FloatBuffer& out, int out_len) {
    std::lock_guard<std::mutex> guard(m.mutex);
    const int n = 2 * in.len - 2;
    FFTPlanSingle* plan = m.get_plan(n, false);
    if (plan->forward) throw std::runtime_error("A forward DFT FFTPlan cannot compute the backward IDFT");
    if (out_len == -1) out_len = n;
    // Pack into the Perm layout; the imaginary parts of bins 0 and N/2 have no place in it.
    float* perm = plan->input;
    const int half = n / 2;
    perm[0] = in.data[0].real();
    perm[1] = in.data[half].real();
    if (half > 1) std::memcpy(perm + 2, in.data + 1, sizeof(float) * 2 * static_cast<size_t>(half - 1));
    plan->run_inverse(plan->input, plan->output);
    out.len = out_len;
    if (out_len > 0) std::copy(plan->output, plan->output + out_len, out.data);
}

}  // namespace tarnwell
