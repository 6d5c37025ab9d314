// The FFT plan wrapper: plans, plan managers, the four process-wide managers,
// rfft / irfft and next_pow2. Include this header to use any of them.
#pragma once

#include "fft/backend_init.h"
#include "fft/managers.h"
#include "fft/next_pow2.h"
#include "fft/plan_ipp.h"
#include "fft/plan_manager.h"
#include "fft/plans.h"
#include "fft/transforms.h"
