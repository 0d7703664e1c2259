#include "host/OfflinePlayHead.h"

#include "common/Exact.h"

namespace tessarel
{

double FixedTempoTransport::ppqAt (int64_t sample) const noexcept
{
    if (! playing || ! (rate > 0.0))
        return anchorPpq;
    return anchorPpq + (double) (sample - anchorSample) * tempo / 60.0 / rate;
}

void FixedTempoTransport::blockStarts (int64_t sample, double sampleRate)
{
    // A change (or a new sample rate) starts a new stretch at this block; the song carries
    // on from where the old stretch had brought it.
    if (pendingPpq || pendingPlaying || (rate > 0.0 && ! exactlyEqual (sampleRate, rate)))
    {
        anchorPpq = pendingPpq ? *pendingPpq : ppqAt (sample);
        anchorSample = sample;
        playing = pendingPlaying.value_or (playing);
        pendingPpq.reset();
        pendingPlaying.reset();
    }
    blockStart = sample;
    rate = sampleRate;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> FixedTempoTransport::getPosition() const
{
    PositionInfo info;
    info.setBpm (tempo);
    info.setIsPlaying (playing);
    info.setTimeInSamples (blockStart);
    if (rate > 0.0)
        info.setTimeInSeconds ((double) blockStart / rate);
    info.setPpqPosition (ppqAt (blockStart));
    return info;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> TestTransport::getPosition() const
{
    if (! hasPosition)
        return {};
    PositionInfo info;
    if (bpm)
        info.setBpm (*bpm);
    info.setIsPlaying (playing);
    if (hasPpq)
        info.setPpqPosition (ppq);
    return info;
}

} // namespace tessarel
