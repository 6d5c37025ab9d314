// The single- and double-precision IPP plans; FFTPlan is the default.
#pragma once

#include <ipp.h>

#include "fft/plan_ipp.h"

namespace tarnwell {

using FFTPlanSingle = FFTPlanIPPTemplate<float, IppsFFTSpec_R_32f, Ipp32f, ippsMalloc_32f, ippsFFTGetSize_R_32f,
                                         ippsFFTInit_R_32f, ippsFFTFwd_RToPerm_32f, ippsFFTInv_PermToR_32f>;
using FFTPlanDouble = FFTPlanIPPTemplate<double, IppsFFTSpec_R_64f, Ipp64f, ippsMalloc_64f, ippsFFTGetSize_R_64f,
                                         ippsFFTInit_R_64f, ippsFFTFwd_RToPerm_64f, ippsFFTInv_PermToR_64f>;
using FFTPlan = FFTPlanSingle;

}  // namespace tarnwell
