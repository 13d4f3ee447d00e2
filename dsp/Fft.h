#pragma once
// Real and complex fast Fourier transforms on caller-owned arrays, and the Bessel function I0.
//
// Every call gets the data, a small int work area and a double table; the tables are built lazily
// inside the caller's arrays and reused for every smaller size, so no call allocates.
//
// Packed real spectrum of n samples (n a power of two, at least 2):
//   a[0] = R(0) (the sum), a[1] = R(n/2), a[2k] = R(k) = sum x(j) cos(2 pi jk/n),
//   a[2k+1] = I(k) = sum x(j) sin(2 pi jk/n)   (note the plus sign of the imaginary part).
// The forward transform is unscaled; the inverse yields n/2 times the signal.

#include <cstdint>

// Ints the work area needs for a transform of n points (elements 0 and 1 must start at 0).
int FftWorkAreaSize(int n);
// Doubles the table needs for a transform of n points.
inline int FftTableSize(int n) {
    return n / 2;
}

// direction >= 0: forward, signal to packed spectrum; direction < 0: packed spectrum to n/2 times the
// signal. In place. Throws InvalidArgException when n is not a power of two of at least 2.
void RealDft(int n, int direction, double *data, int *workArea, double *table);
// The complex transform of n/2 values stored as n doubles (real, imaginary, ...), n a power of two of
// at least 2, in place, with the same work area and table: direction >= 0 gives
// X(k) = sum x(j) e^(+2 pi i jk/(n/2)), direction < 0 the same with e^(-...), unscaled, so that one
// after the other yields n/2 times the values. Throws InvalidArgException for any other n.
void ComplexDft(int n, int direction, double *data, int *workArea, double *table);

// Convolution by transforms whose spectra are never put in order, n a power of two of at least 64.
// direction >= 0: n real samples, taken as n/2 complex values (even samples real, odd imaginary), to
// their complex transform in bit-reversed order; direction < 0: such a spectrum back to n/2 times the
// values, in order. In place; the work area and table as for RealDft, whose tables it shares. Throws
// InvalidArgException for any other n.
void ScrambledDft(int n, int direction, double *data, int *workArea, double *table);
// ScrambledDft(n, +1) of the n doubles x(i) = src[i * stride] for i < count and 0 for count <= i < n,
// the results (the same bits) left in out: the first stage reads the source itself, so that it is
// neither copied nor padded first. out must not overlap the source's values.
void ScrambledForwardFrom(int n, double *out, const double *src, int stride, int count, int *workArea,
                          double *table);
// The same for 16-bit samples: x(i) = src[i * stride] * scale, that product rounded once (as converting
// the samples to doubles times scale rounds it, so the results are the bits ScrambledDft gives on those).
void ScrambledForwardFrom16(int n, double *out, const int16_t *src, double scale, int stride, int count,
                            int *workArea, double *table);
// The same for 32-bit integers (24-bit samples, say).
void ScrambledForwardFrom32(int n, double *out, const int32_t *src, double scale, int stride, int count,
                            int *workArea, double *table);
// The coefficients (2n doubles) with which ScrambledProduct filters by the spectrum of a real filter
// of n taps, packed as RealDft leaves it (and scaled by 2/n, as for RealDft's inverse).
void MakeScrambledFilter(int n, const double *packed, double *coefficients);
// out = the spectrum z (ScrambledDft forward of n samples) filtered by the coefficients, so that the
// inverse gives the circular convolution; out may be z. With accumulate the product is added to out.
void ScrambledProduct(int n, double *out, const double *z, const double *coefficients, bool accumulate);

// A long filter split into three phases f, g and s (taps 3i + p each), where g's taps are f's reversed
// and s's are even about their middle. Shifted back by the middle of its taps s has a real spectrum,
// from which MakeScrambledRealFilter makes n coefficients (the spectrum packed as RealDft leaves it;
// its imaginary parts are rounding and taken as 0); and g's spectrum is f's conjugated, shifted by the
// reversal's offset. So f's MakeScrambledFilter coefficients c and s's n give all three phases'
// products at about the cost of one and a half, the shifts moved onto the values (the caller places
// or reads g's and s's values shifted).
void MakeScrambledRealFilter(int n, const double *packed, double *coefficients);
// From one spectrum z: its products with f, with f conjugated and with s's real spectrum.
void ScrambledProductsOfThree(int n, double *outF, double *outG, double *outS, const double *z, const double *c,
                              const double *rs);
// zf f + zg conj(f) + zs s; out may be any of zf, zg, zs.
void ScrambledSumOfThree(int n, double *out, const double *zf, const double *zg, const double *zs, const double *c,
                         const double *rs);

// Fill the twiddle table (nw entries) / the cosine table (nc entries, from table + nw) and record
// their sizes in workArea[0] / workArea[1]. RealDft calls them when a table is too small.
void MakeTwiddleTable(int nw, int *workArea, double *table);
void MakeCosineTable(int nc, int *workArea, double *cosineTable);

// I0(x), the modified Bessel function of the first kind of order zero.
double BesselI0(double x);
