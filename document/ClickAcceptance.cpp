#include "document/ClickAcceptance.h"

#include "document/ClickInterpolator.h"
#include "dsp/Transform.h"

#include <cmath>

bool ClickAcceptance::Judge(const Rules &rules, Click &q, const int16_t *values,
                            const RoughnessSource &roughness) {
    if (q.position < rules.first || q.position > rules.last)
        return false;
    const int s = rules.sensitivity;
    int32_t magnitude = q.type;
    if ((s == 2 && magnitude < 2) || (s == 1 && magnitude < 3) || magnitude < rules.minMagnitude)
        return false;

    const int c = rules.discriminator + (s < 3 ? 1 : 0);
    // A non-positive c would divide by zero or reject everything: no spectral test then.
    if ((s < 3 || c != 0) && c > 0 && roughness) {
        float left = 0, right = 0;
        const float limit = 3.0f / static_cast<float>(c);
        if (roughness(q.position, left, right) && left > limit && right > limit)
            return false;
    }

    double sum = 0;
    for (int i = 0; i < ValueCount; ++i)
        sum += double(values[i]) * values[i];
    const double rms = std::sqrt(sum / ValueCount);
    if (rules.agc * rms / 1000.0 > magnitude)
        return false;

    int32_t width = q.width;
    q.position += int64_t(width / 8) * 4;
    if (rms < 500 && width < 40)
        width += 8;
    // The code covers the disturbance as measured, however loud it is: a wider gap would only replace
    // music around it.
    if (width >= StandardCode && magnitude <= SmallMagnitude)
        magnitude = SmallMagnitude;
    width = ClickInterpolator::CodeForSpan(width);
    if (rules.narrow)
        width = (width / 12) * 4;
    q.width = width;
    q.type = magnitude;
    return true;
}

float ClickAcceptance::MeasureSpectralRoughness(CTransform &transform) {
    if (transform.GetSize() < 256)
        return 0.0f;
    transform.ApplyWindow();
    transform.Transform(1);
    float sx = 0, sxx = 0, sy = 0, syy = 0, sxy = 0;
    for (int x = 10; x <= 208; x += 2) {
        const float y = static_cast<float>(transform.GetMagnitude(x));
        const float fx = static_cast<float>(x);
        sx += fx;
        sxx += fx * fx;
        sy += y;
        syy += y * y;
        sxy += fx * y;
    }
    if (sy <= 0.0f)
        return 0.0f;
    const float slope = sxy - sx * sy / 100.0f;
    float rss = syy - sy * sy / 100.0f - slope * slope / (sxx - sx * sx / 100.0f);
    // Rounding of the float sums can leave a tiny negative residual for a perfect line.
    if (rss < 0.0f)
        rss = 0.0f;
    return std::sqrt(100.0f * rss) / sy;
}
