#pragma once

namespace tessarel
{

// Second-order low-pass, transposed direct form II.
struct LowpassBiquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;

    // Leaves the state alone so the filter can be retuned while it runs.
    void setLowpass (double sampleRate, double cutoffHz, double resonanceDb);

    float process (float x) noexcept
    {
        const float y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};

} // namespace tessarel
