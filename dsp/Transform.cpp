/*
 * Runs a real FFT in place and measures its result. SetSize comes first, as it builds the window,
 * buffer and FFT tables together for one n. Transform, ApplyWindow and RemoveWindow then overwrite
 * the buffer's first n elements, so the last call decides whether these are samples or a spectrum.
 * GetBandLevels only reads them and expects a forward spectrum.
 */
#include "dsp/Transform.h"

#include "dsp/Fft.h"
#include "foundation/Exceptions.h"
#include "foundation/SamplePositions.h"

#include <cmath>

// Dividing by n rather than n - 1 puts the peak at n/2: n = 4 gives about 0, 1, 2, 1.
void TransformWindow::Build(int n) {
    window.assign(static_cast<size_t>(n), 0.0f);
    reciprocal.assign(static_cast<size_t>(n), 0.0f);
    count = n;
    // Single precision throughout, as the window has always been computed.
    for (int i = 0; i < n; ++i)
        Set(i, 1.0f - std::cos(2.0f * kSinglePi * static_cast<float>(i) / static_cast<float>(n)));
}

void TransformWindow::Set(int i, float value) {
    window[static_cast<size_t>(i)] = value;
    reciprocal[static_cast<size_t>(i)] = value == 0.0f ? 1e10f : 1.0f / value;
}

CTransform::CTransform(int size) {
    SetSize(size);
}

bool CTransform::SetSize(int size) {
    // A power of two shares no bit with the number below it: 8 & 7 is 0, but 6 & 5 is 4 and
    // throws.
    if (size < 2 || (size & (size - 1)) != 0)
        throw InvalidArgException();
    if (size == n)
        return false;
    n = size;
    window.Build(size);
    buffer.assign(2 * static_cast<size_t>(size), 0.0);
    table_.assign(static_cast<size_t>(size), 0.0);
    workArea_.assign(static_cast<size_t>(FftWorkAreaSize(size)), 0);
    return true;
}

void CTransform::Transform(int direction) {
    if (n == 0)
        return;
    RealDft(n, direction, buffer.data(), workArea_.data(), table_.data());
    if (direction == -1) {
        const double scale = 2.0 / n;
        for (int i = 0; i < n; ++i)
            buffer[static_cast<size_t>(i)] *= scale;
    }
}

double CTransform::GetMagnitude(int k) const {
    if (k < 0 || static_cast<size_t>(k) + 1 >= buffer.size())
        return 0.0;
    const double re = buffer[static_cast<size_t>(k)], im = buffer[static_cast<size_t>(k) + 1];
    return std::sqrt(re * re + im * im);
}

BandLevels CTransform::GetBandLevels(const BandEdges &edges, int sampleRate) const {
    BandLevels levels;
    levels.edges = edges;
    if (n == 0)
        return levels;
    const int binWidth = sampleRate / n;
    double overall = 0, band1 = 0, band2 = 0, band3 = 0;
    for (int i = 0; i <= n / 2; ++i) {
        // Bin 0 pairs DC with Nyquist; bin n/2 reads the (zero) upper half of the buffer.
        const double re = buffer[2 * static_cast<size_t>(i)], im = buffer[2 * static_cast<size_t>(i) + 1];
        // A bin strictly between 0 and n/2 also stands for its mirror image in the full spectrum,
        // so its power counts twice.
        double p = re * re + im * im;
        if (i > 0 && i < n / 2)
            p *= 2;
        const double f = static_cast<double>(i) * binWidth;
        overall += p;
        if (edges.lowEdge <= f && f < edges.edge12)
            band1 += p;
        else if (edges.edge12 <= f && f < edges.edge23)
            band2 += p;
        else if (edges.edge23 <= f && f <= edges.highEdge)
            band3 += p;
    }
    // For an unscaled forward spectrum, power over n squared is the mean square of the samples, so
    // the levels are RMS values.
    const double n2 = static_cast<double>(n) * n;
    levels.overall = std::sqrt(overall / n2);
    levels.band1 = std::sqrt(band1 / n2);
    levels.band2 = std::sqrt(band2 / n2);
    levels.band3 = std::sqrt(band3 / n2);
    return levels;
}

void CTransform::ApplyWindow() {
    for (int i = 0; i < window.count; ++i)
        buffer[static_cast<size_t>(i)] *= window.window[static_cast<size_t>(i)];
}

void CTransform::RemoveWindow() {
    for (int i = 0; i < window.count; ++i)
        buffer[static_cast<size_t>(i)] *= window.reciprocal[static_cast<size_t>(i)];
}
