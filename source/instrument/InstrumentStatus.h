#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <atomic>

namespace tessarel
{

// What the window shows of the playing instrument, read as one value.
struct InstrumentStatus
{
    bool engineReady = false;   // the piano is loaded and its engine installed
    int activeStrip = -1;       // the strip whose chord the performer holds, or -1
    int currentStep = -1;       // the pattern step last played while a strip is held, or -1
    int activeColour = 0;       // the colour (ChordColour's number) of the chord on activeStrip
    int fingeredChord = -1;     // the chord zone's chord the band plays (FingeredChord::pack), or -1
    float outputLevel = 0.0f;   // the output's peak, falling by 0.9 a block
    double bpm = 120.0;         // the tempo the clock runs at
    bool followingHost = false; // whether the last block followed a playing host
    bool audioRunning = false;  // prepared for playing: an audio device (or a host) is running
    int playingSection = -1;    // the section (a Section) the band plays now, or -1
    int queuedSection = -1;     // the section waiting for the next bar line, or -1
};

// Where the audio thread (and the loader's completion step) publishes the status and the
// window reads it. Every field is an atomic of its own, so neither side ever waits; a read
// may mix fields from neighbouring blocks, which no display can tell apart.
class StatusBoard
{
public:
    InstrumentStatus read() const noexcept
    {
        InstrumentStatus s;
        s.engineReady = engineReady.load (std::memory_order_relaxed);
        s.activeStrip = activeStrip.load (std::memory_order_relaxed);
        s.currentStep = currentStep.load (std::memory_order_relaxed);
        s.activeColour = activeColour.load (std::memory_order_relaxed);
        s.fingeredChord = fingeredChord.load (std::memory_order_relaxed);
        s.outputLevel = level.load (std::memory_order_relaxed);
        s.bpm = bpm.load (std::memory_order_relaxed);
        s.followingHost = followingHost.load (std::memory_order_relaxed);
        s.audioRunning = audioRunning.load (std::memory_order_relaxed);
        s.playingSection = playingSection.load (std::memory_order_relaxed);
        s.queuedSection = queuedSection.load (std::memory_order_relaxed);
        return s;
    }

    // The meter's last value, which the next block lets fall from.
    float outputLevel() const noexcept { return level.load (std::memory_order_relaxed); }

    void setEngineReady (bool ready) noexcept { engineReady.store (ready); }
    void setAudioRunning (bool running) noexcept { audioRunning.store (running, std::memory_order_relaxed); }
    void setActiveStrip (int strip) noexcept { activeStrip.store (strip, std::memory_order_relaxed); }
    void setCurrentStep (int step) noexcept { currentStep.store (step, std::memory_order_relaxed); }
    void setActiveColour (int colour) noexcept { activeColour.store (colour, std::memory_order_relaxed); }
    void setFingeredChord (int packed) noexcept { fingeredChord.store (packed, std::memory_order_relaxed); }
    void setSections (int playing, int queued) noexcept
    {
        playingSection.store (playing, std::memory_order_relaxed);
        queuedSection.store (queued, std::memory_order_relaxed);
    }
    void setOutputLevel (float peak) noexcept { level.store (peak, std::memory_order_relaxed); }
    // The meter after a block: the louder channel's peak, falling by 0.9 a block when quieter.
    void meter (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
    {
        float peak = 0.0f;
        if (! buffer.hasBeenCleared())
            for (int ch = 0; ch < std::min (buffer.getNumChannels(), 2); ++ch)
                peak = std::max (peak, buffer.getMagnitude (ch, 0, numSamples));
        setOutputLevel (std::max ({ outputLevel() * 0.9f, peak, 0.0f }));
    }
    void setTempo (double newBpm, bool following) noexcept
    {
        bpm.store (newBpm, std::memory_order_relaxed);
        followingHost.store (following, std::memory_order_relaxed);
    }

    // Every field at once: for pictures and tests that show a state the instrument is not in.
    void show (const InstrumentStatus& s) noexcept
    {
        setEngineReady (s.engineReady);
        setActiveStrip (s.activeStrip);
        setCurrentStep (s.currentStep);
        setActiveColour (s.activeColour);
        setFingeredChord (s.fingeredChord);
        setOutputLevel (s.outputLevel);
        setTempo (s.bpm, s.followingHost);
        setAudioRunning (s.audioRunning);
        setSections (s.playingSection, s.queuedSection);
    }

private:
    std::atomic<bool> engineReady { false };
    std::atomic<int> activeStrip { -1 };
    std::atomic<int> currentStep { -1 };
    std::atomic<int> activeColour { 0 };
    std::atomic<int> fingeredChord { -1 };
    std::atomic<float> level { 0.0f };
    std::atomic<double> bpm { 120.0 };
    std::atomic<bool> followingHost { false };
    std::atomic<bool> audioRunning { false };
    std::atomic<int> playingSection { -1 };
    std::atomic<int> queuedSection { -1 };
};

} // namespace tessarel
