#include "fft/managers.h"

namespace tarnwell {

// Constructed in this order at load time, destroyed in reverse order at exit.
FFTPlanManager<FFTPlanSingle> fft_forward_single(true);
FFTPlanManager<FFTPlanSingle> fft_backward_single(false);
FFTPlanManager<FFTPlanDouble> fft_forward_double(true);
FFTPlanManager<FFTPlanDouble> fft_backward_double(false);

}  // namespace tarnwell
