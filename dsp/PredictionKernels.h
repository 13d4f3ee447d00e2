#pragma once
// The inner loops of linear prediction that the click scan runs over every sample: the prediction
// error filter and the autocorrelation a model is fitted from. Built once for any processor and, on
// x86-64, once more for AVX2; the callers get the variant the processor runs. Both variants add in
// the same order and never fuse a multiply with an add, so they give the same bits on every
// processor.

// e[j] = x[j] + a[1] x[j + step] + .. + a[p] x[j + p step] for j = 0 .. n - 1, summed in that order:
// step -1 predicts from the values before, step 1 from the values after. x must hold p values
// beyond the run on that side; e may not overlap x.
void PredictionErrors(const float *x, const float *a, int p, int n, int step, float *e);

// r[k] = x[k] x[0] + .. + x[n - 1] x[n - 1 - k] for k = 0 .. p, each lag as eight interleaved
// running sums (i = k, k + 8, .., then k + 1, k + 9, ..) joined pairwise, the rest added last.
void Autocorrelation(const double *x, int n, int p, double *r);

// out[j] = the rounded |v[j]| scale, capped at 1e9, for j = 0 .. n - 1.
void RoundedMagnitudes(const float *v, int n, float scale, int *out);
// out[j] = |v[j]|; out may be v.
void Magnitudes(const float *v, int n, float *out);
// The deviation of each frame from its prediction errors, rounded as above: the lesser of the
// forward and the backward error, or of the forward one and the backward one of the frame before,
// whichever is larger. forward and backward hold n + 1 values from the frame before the first.
void LesserErrors(const float *forward, const float *backward, int n, int *out);

// e[j] = b[0] x[j] + b[1] x[j - 1] + .. + b[p] x[j - p] for j = 0 .. n - 1, in double, each summed
// from zero in that order; x must hold p values before the run.
void ErrorFilter(const double *x, const double *b, int p, int n, double *e);

// r[k] = x[k] x[0] + x[k + 1] x[1] + .. + x[n - 1] x[n - 1 - k] for k = 0 .. p, each added in that
// order from zero: the plain sums, for the callers whose figures must keep their bits.
void SerialAutocorrelation(const double *x, int n, int p, double *r);

// out[2 j] = a[j], out[2 j + 1] = b[j] for j = 0 .. n - 1: two channels' values into frame pairs.
void Interleave(const int *a, const int *b, int n, int *out);
// The largest of 0 and v[0 .. n - 1].
int Largest(const int *v, int n);

// The k-th smallest (from 0) of v[0 .. n - 1], all non-negative; v is reordered. The same value
// std::nth_element finds, for less work on the short runs of small integers the scan ranks.
int SelectNonNegative(int *v, int n, int k);
// The same, leaving v as it is: a long run is ranked where it lies, a short one in a copy.
int SelectNonNegativeKept(const int *v, int n, int k);

namespace prediction_generic {
void ErrorFilter(const double *x, const double *b, int p, int n, double *e);
void SerialAutocorrelation(const double *x, int n, int p, double *r);
void PredictionErrors(const float *x, const float *a, int p, int n, int step, float *e);
void Autocorrelation(const double *x, int n, int p, double *r);
void RoundedMagnitudes(const float *v, int n, float scale, int *out);
void Magnitudes(const float *v, int n, float *out);
void LesserErrors(const float *forward, const float *backward, int n, int *out);
int SelectByCounting(const int *v, int n, int k);
void Interleave(const int *a, const int *b, int n, int *out);
int Largest(const int *v, int n);
} // namespace prediction_generic

#if defined(__x86_64__) && defined(__GNUC__)
#define QUORVANE_PREDICTION_AVX2 1
namespace prediction_avx2 {
void ErrorFilter(const double *x, const double *b, int p, int n, double *e);
void SerialAutocorrelation(const double *x, int n, int p, double *r);
void PredictionErrors(const float *x, const float *a, int p, int n, int step, float *e);
void Autocorrelation(const double *x, int n, int p, double *r);
void RoundedMagnitudes(const float *v, int n, float scale, int *out);
void Magnitudes(const float *v, int n, float *out);
void LesserErrors(const float *forward, const float *backward, int n, int *out);
int SelectByCounting(const int *v, int n, int k);
void Interleave(const int *a, const int *b, int n, int *out);
int Largest(const int *v, int n);
} // namespace prediction_avx2
#else
#define QUORVANE_PREDICTION_AVX2 0
#endif
