// Transfer curves of the sYCC <-> Adobe RGB helpers.
#pragma once

#include <cstdint>

// Transfer curves of the sYCC <-> Adobe RGB helpers; scales in
// scripts/make_ipp_transfer_tables.py, which makes them.
extern const int32_t gamma_YCC2RGB[1952];
extern const int32_t gamma_10bit_i22[4081];
extern const int32_t gamma_22_10_Normal[256];
extern const int32_t gamma_10_22_sYCC[514];
// gamma_10_22_sYCC starts at linear -0.5: the entry of linear 0.
inline constexpr int gamma_10_22_sYCC_ZERO = 128;
