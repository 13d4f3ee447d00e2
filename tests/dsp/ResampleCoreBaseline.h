#pragma once
// Today's converter core before the fast one, for the tests that compare the two (see the source).
#include "dsp/ResampleCore.h"

class BaselineResampleCore {
public:
    enum Result { Finished, Failed, Stopped };
    BaselineResampleCore(const ResampleDesign &design, int channels);
    Result Run(ResampleSource &source, ResampleSink &sink, int64_t frames);

private:
    struct Output;
    void BuildFftFilter();
    Result Upsample(ResampleSource &source, Output &output, int64_t frames);
    Result Downsample(ResampleSource &source, Output &output, int64_t frames);
    void Convolve(double *block);

    ResampleDesign design_;
    int channels_;
    std::vector<double> phase_;
    std::vector<int64_t> order_;
    std::vector<int64_t> step_;
    std::vector<double> spectrum_;
    std::vector<int> fftWork_;
    std::vector<double> fftTable_;
};
