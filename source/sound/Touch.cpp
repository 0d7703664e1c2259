#include "sound/Touch.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace tessarel
{

int Touch::layerForVelocity (float velocity) noexcept
{
    if (velocity < 0.32f)
        return 0;
    if (velocity < 0.55f)
        return 1;
    if (velocity < 0.78f)
        return 2;
    return 3;
}

float Touch::levelDb (int velocityByte) noexcept
{
    return -(float) (127 - velocityByte) * (rangeDb / 107.0f);
}

float Touch::correlation (const orevan::NoteSample& a, const orevan::NoteSample& b, int shift)
{
    const int channels = std::min ({ a.getNumChannels(), b.getNumChannels(), 2 });
    if (channels < 1 || ! (a.sampleRate > 0.0))
        return 0.0f;

    const int startA = std::max (0, (int) std::lround (a.startOffset));
    const int startB = std::max (0, (int) std::lround (b.startOffset) + shift);
    const int frames = std::min ({ (int) a.sampleRate, a.getNumFrames() - startA, b.getNumFrames() - startB });
    if (frames <= 0)
        return 0.0f;
    std::vector<float> x ((size_t) frames), y ((size_t) frames);
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (int channel = 0; channel < channels; ++channel)
    {
        a.copyFrames (channel, startA, frames, x.data());
        b.copyFrames (channel, startB, frames, y.data());
        for (int i = 0; i < frames; ++i)
        {
            ab += (double) x[(size_t) i] * y[(size_t) i];
            aa += (double) x[(size_t) i] * x[(size_t) i];
            bb += (double) y[(size_t) i] * y[(size_t) i];
        }
    }
    return aa > 0.0 && bb > 0.0 ? (float) (ab / std::sqrt (aa * bb)) : 0.0f;
}

int Touch::alignment (const orevan::NoteSample& a, const orevan::NoteSample& b)
{
    // The attacks' first 2048 frames (43 ms at 48 kHz) decide: that is where the takes are
    // loudest and where a misalignment is heard.
    constexpr int window = 2048;
    const int startA = std::max (0, (int) std::lround (a.startOffset));
    const int startB = (int) std::lround (b.startOffset);
    const int frames = std::min (window, a.getNumFrames() - startA);
    if (frames <= 0 || a.getNumChannels() < 1 || b.getNumChannels() < 1)
        return 0;

    // Only the frames any shift can reach are read out of b.
    const int lowest = std::max (0, startB - maxShift);
    const int highest = std::min (b.getNumFrames(), startB + maxShift + frames);
    if (highest <= lowest)
        return 0;
    std::vector<float> x ((size_t) frames), y ((size_t) (highest - lowest));
    a.copyFrames (0, startA, frames, x.data());
    b.copyFrames (0, lowest, highest - lowest, y.data());

    int best = 0;
    float bestSum = -1.0f;
    for (int shift = -maxShift; shift <= maxShift; ++shift)
    {
        const int from = startB + shift;
        if (from < 0 || from + frames > b.getNumFrames())
            continue;
        float sum = 0.0f;
        const float* yFrom = y.data() + (from - lowest);
        for (int i = 0; i < frames; ++i)
            sum += x[(size_t) i] * yFrom[i];
        if (sum > bestSum)
        {
            bestSum = sum;
            best = shift;
        }
    }
    return best;
}

Touch::Touch (const Layers& layerSets) : layers (layerSets)
{
    for (size_t i = 0; i + 1 < layers.size(); ++i)
    {
        if (layers[i] == nullptr || layers[i + 1] == nullptr)
            continue;
        for (const auto& take : layers[i]->samples)
        {
            Pair pair;
            if (const auto* above = layers[i + 1]->nearest (take.rootNote))
            {
                pair.shift = alignment (take, *above);
                pair.alike = correlation (take, *above, pair.shift);
            }
            pairs[i].push_back (pair);
        }
    }
}

std::shared_ptr<const Touch> Touch::of (const Layers& layerSets)
{
    static std::mutex lock;
    static std::map<Layers, std::weak_ptr<const Touch>> measured;
    const std::lock_guard<std::mutex> guard (lock);
    auto& entry = measured[layerSets];
    auto touch = entry.lock();
    if (touch == nullptr)
    {
        touch = std::make_shared<const Touch> (layerSets);
        entry = touch;
    }
    return touch;
}

float Touch::calibration (int note, const orevan::NoteSample& take) const noexcept
{
    // Against the loudest layer present: its take plays at velocity 127 at the level it
    // always had, and the softer takes are set to the curve below it.
    for (auto it = layers.rbegin(); it != layers.rend(); ++it)
    {
        if (*it == nullptr)
            continue;
        const auto* loudest = (*it)->nearest (note);
        if (loudest == nullptr || ! (take.firstSecondRms > 0.0f) || ! (loudest->firstSecondRms > 0.0f))
            return 1.0f;
        return loudest->firstSecondRms / take.firstSecondRms;
    }
    return 1.0f;
}

Touch::Strike Touch::strike (int note, int velocityByte, float fullGain) const noexcept
{
    Strike result;
    const int layer = layerForVelocity ((float) velocityByte / 127.0f);
    const auto* set = layers[(size_t) layer];
    result.main = set != nullptr ? set->nearest (note) : nullptr;
    if (result.main == nullptr)
        return result;
    result.mainStart = result.main->startOffset;

    const float level = fullGain * std::pow (10.0f, levelDb (velocityByte) / 20.0f);
    result.mainGain = level * calibration (note, *result.main);

    for (size_t i = 0; i < boundaries.size(); ++i)
    {
        // x runs from 0 to 1 across the band; the lower take fades out on a cosine, the upper
        // one in on a sine.
        const float x = ((float) velocityByte - ((float) boundaries[i] - 0.5f - bandHalfWidth)) / (2.0f * bandHalfWidth);
        if (! (x > 0.0f && x < 1.0f))
            continue;

        const bool mainIsLower = (int) i == layer;
        const auto* otherSet = layers[mainIsLower ? i + 1 : i];
        const auto* other = otherSet != nullptr ? otherSet->nearest (note) : nullptr;
        if (other == nullptr)
            break;

        const auto* lower = mainIsLower ? result.main : other;
        const auto* lowerSet = layers[i];
        const auto index = (size_t) (lower - lowerSet->samples.data());
        const Pair pair = index < pairs[i].size() ? pairs[i][index] : Pair {};
        const float rho = pair.alike;

        const float theta = x * 1.5707963f;
        const float lowerWeight = std::cos (theta), upperWeight = std::sin (theta);
        // Two takes at the same level sum to 1 + 2 rho w1 w2 in power (w1² + w2² = 1): unlike
        // takes would lose up to 3 dB mid-band, alike ones gain it. Scaled back to one.
        const float norm = 1.0f / std::sqrt (std::max (0.25f, 1.0f + 2.0f * rho * lowerWeight * upperWeight));
        const float mainWeight = mainIsLower ? lowerWeight : upperWeight;
        const float otherWeight = mainIsLower ? upperWeight : lowerWeight;

        result.blend = other;
        result.blendGain = level * calibration (note, *other) * otherWeight * norm;
        result.mainGain *= mainWeight * norm;

        // The upper take starts `shift` frames after its attack point; where that would be
        // before its first frame, the lower one starts later instead.
        double lowerStart = lower->startOffset;
        double upperStart = (mainIsLower ? other : result.main)->startOffset + pair.shift;
        if (upperStart < 0.0)
        {
            lowerStart -= upperStart;
            upperStart = 0.0;
        }
        result.mainStart = mainIsLower ? lowerStart : upperStart;
        result.blendStart = mainIsLower ? upperStart : lowerStart;
        result.blendAlike = rho;
        break;
    }
    return result;
}

} // namespace tessarel
