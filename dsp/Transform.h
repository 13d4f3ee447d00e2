#pragma once
// A real FFT object of fixed size n: a buffer that callers fill with samples and read back as a
// packed spectrum (element 0 DC, element 1 Nyquist, elements 2k, 2k+1 bin k), the analysis window
// with its reciprocal, and the FFT tables.
#include <vector>

// A raised-cosine analysis window w(i) = 1 - cos(2 pi i/n) (peak 2, zero at i = 0) and 1/w(i).
struct TransformWindow {
    std::vector<float> window;
    std::vector<float> reciprocal; // 1e10 where the window is exactly 0
    int count = 0;

    void Build(int n);
    void Set(int i, float value);
};

// Frequencies in Hz: band 1 is [lowEdge, edge12), band 2 [edge12, edge23), band 3 [edge23, highEdge].
struct BandEdges {
    int lowEdge = 0;
    int edge12 = 0;
    int edge23 = 0;
    int highEdge = 0;
};

struct BandLevels {
    BandEdges edges;
    double overall = 0;
    double band1 = 0;
    double band2 = 0;
    double band3 = 0;
};

class CTransform {
public:
    CTransform() = default;
    explicit CTransform(int n);
    virtual ~CTransform() = default;

    CTransform(const CTransform &) = delete;
    CTransform &operator=(const CTransform &) = delete;

    // n: a power of two of at least 2 (4 or more for a useful spectrum); throws InvalidArgException
    // otherwise. Returns false, keeping the buffer, when n is the current size; else sizes everything
    // anew (buffer and tables zeroed) and returns true.
    bool SetSize(int n);
    int GetSize() const { return n; }

    // direction >= 0: forward; < 0: inverse, and exactly -1 also scales by 2/n so that forward then -1
    // gives the samples back.
    void Transform(int direction);

    // sqrt(buffer[k]^2 + buffer[k+1]^2); pass 2 * bin. 0 for an index outside the buffer.
    double GetMagnitude(int k) const;
    BandLevels GetBandLevels(const BandEdges &edges, int sampleRate) const;

    void ApplyWindow();
    void RemoveWindow();

    // 2n doubles: the first n are the samples or the spectrum, the upper n stay zero.
    std::vector<double> buffer;
    int n = 0;
    TransformWindow window;

private:
    std::vector<int> workArea_;
    std::vector<double> table_;
};
