/*
 * Computes a resonant low-pass biquad's coefficients, each divided by a0 so process needs no
 * division; the resonance in dB becomes Q, so 0 dB gives Q 1.
 */
#include "sound/LowpassBiquad.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace tessarel
{

void LowpassBiquad::setLowpass (double sampleRate, double cutoffHz, double resonanceDb)
{
    const double q = std::pow (10.0, resonanceDb / 20.0);
    // The corner is clamped to 10 Hz .. 0.45 × rate, so at 48 kHz it is 21.6 kHz at most.
    const double f = cutoffHz < 10.0 ? 10.0 : std::min (cutoffHz, 0.45 * sampleRate);
    const double w = 2.0 * juce::MathConstants<double>::pi * f / sampleRate;
    const double alpha = std::sin (w) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    const double cosw = std::cos (w);
    b0 = static_cast<float> ((1.0 - cosw) / 2.0 / a0);
    b1 = static_cast<float> ((1.0 - cosw) / a0);
    b2 = b0;
    a1 = static_cast<float> (-2.0 * cosw / a0);
    a2 = static_cast<float> ((1.0 - alpha) / a0);
}

} // namespace tessarel
