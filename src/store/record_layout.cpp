// Compile-time checks of the model record layout. The MATLAB plug-ins carry
// the record as raw bytes in a double array, so field order, widths and the
// total size are part of the interface.
#include <cstddef>

#include "tmodel.h"
#include "x2geo.h"

// Stops the build as soon as the compiler's layout of tmodel differs from the fixed byte offsets
// below, and produces no run-time code. The offsets rise in field order, so the first assertion
// that fails points at the field whose width or position moved.
static_assert(sizeof(int) == 4, "control slots are 32-bit");
static_assert(sizeof(double) == 8, "coefficients are IEEE doubles");
static_assert(sizeof(tmodel) == ORVIK_MODEL_NBYTES, "tmodel must be 455744 bytes");
static_assert(sizeof(tmodel) == 56968 * sizeof(double), "tmodel is 56968 doubles");
static_assert(alignof(tmodel) == alignof(double), "tmodel is double-aligned");
static_assert(offsetof(tmodel, control) == 0);
static_assert(offsetof(tmodel, default_control) == 60);
static_assert(offsetof(tmodel, verbose) == 120);
static_assert(offsetof(tmodel, deg_imfby) == 124);
static_assert(offsetof(tmodel, deg_sm) == 128);
static_assert(offsetof(tmodel, deg_gsm) == 132);
static_assert(offsetof(tmodel, deg_int) == 136);
static_assert(offsetof(tmodel, deg_1st) == 140);
static_assert(offsetof(tmodel, deg_2nd) == 144);
static_assert(offsetof(tmodel, deg_3rd) == 148);
// The 38 four-byte slots before it end at 152, a multiple of 8, so the first double needs no
// padding. One more int ahead of it would shift what follows.
static_assert(offsetof(tmodel, ref_day) == 152);
static_assert(offsetof(tmodel, imfby) == 160);
static_assert(offsetof(tmodel, est_fac) == 184);
static_assert(offsetof(tmodel, sm) == 192);
static_assert(offsetof(tmodel, gsm) == 312);
// The gap to gs is 117120 bytes, or 14640 doubles, which is 120 * 122: the coefficients of degrees
// 1 to 120.
static_assert(offsetof(tmodel, g) == 432);
static_assert(offsetof(tmodel, gs) == 117552);
static_assert(offsetof(tmodel, gss) == 121072);
static_assert(offsetof(tmodel, gsss) == 124592);
static_assert(offsetof(tmodel, sm2geo_deg_ext) == 128112);
static_assert(offsetof(tmodel, sm2geo_deg_day) == 128116);
static_assert(offsetof(tmodel, coeff_sm2geo) == 128120);
static_assert(offsetof(tmodel, sm2geo_ncoeff) == 151520);
static_assert(offsetof(tmodel, gsm2geo_deg_ext) == 151524);
static_assert(offsetof(tmodel, gsm2geo_deg_day) == 151528);
static_assert(offsetof(tmodel, gsm2geo_deg_ann) == 151532);
static_assert(offsetof(tmodel, coeff_gsm2geo) == 151536);
// Eight bytes are left from here to the total of 455744.
static_assert(offsetof(tmodel, gsm2geo_ncoeff) == 455736);
static_assert(sizeof(tsm2geo_green) == 15 * 15 * 7 * sizeof(double));
