#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <optional>

namespace tessarel
{

// A transport the offline host shows the instrument. The host says where each block starts
// before it runs the block, so a transport that plays on can work out its song position.
class OfflinePlayHead : public juce::AudioPlayHead
{
public:
    virtual void blockStarts (int64_t sample, double sampleRate) { juce::ignoreUnused (sample, sampleRate); }
};

// A host playing at a fixed tempo: the song position of every block follows from the sample
// it starts on, as `tessarel-cli render --tempo` plays. A loop back, a relocation or a stop
// is stated between blocks and takes effect at the next one, from where the song had got to.
class FixedTempoTransport final : public OfflinePlayHead
{
public:
    explicit FixedTempoTransport (double bpm, double startPpq = 0.0) : tempo (bpm), anchorPpq (startPpq) {}

    void locate (double ppq) { pendingPpq = ppq; }
    void setPlaying (bool shouldPlay) { pendingPlaying = shouldPlay; }

    double ppqAt (int64_t sample) const noexcept;
    void blockStarts (int64_t sample, double sampleRate) override;
    juce::Optional<PositionInfo> getPosition() const override;

private:
    double tempo;
    // Where the song was at a sample; it has moved on from there at the tempo ever since.
    double anchorPpq;
    int64_t anchorSample = 0;
    bool playing = true;
    std::optional<double> pendingPpq;
    std::optional<bool> pendingPlaying;
    int64_t blockStart = 0;
    double rate = 0.0;
};

// A transport that states exactly what the test sets before each block, and moves only when
// the test moves it: for hosts that jump, stop, hide their position or name odd tempos.
class TestTransport final : public OfflinePlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override;

    bool hasPosition = true;     // false: the host gives no position at all
    bool playing = true;
    std::optional<double> bpm = 120.0;  // empty: no tempo stated
    bool hasPpq = true;
    double ppq = 0.0;
};

} // namespace tessarel
