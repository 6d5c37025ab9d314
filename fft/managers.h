// The four process-wide plan managers, built at load time and freed at exit.
#pragma once

#include "fft/plan_manager.h"
#include "fft/plans.h"

namespace tarnwell {

extern FFTPlanManager<FFTPlanSingle> fft_forward_single;
extern FFTPlanManager<FFTPlanSingle> fft_backward_single;
extern FFTPlanManager<FFTPlanDouble> fft_forward_double;   // stays empty: no caller asks it
extern FFTPlanManager<FFTPlanDouble> fft_backward_double;  // stays empty: no caller asks it

}  // namespace tarnwell
