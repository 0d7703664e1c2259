#include "instrument/EngineDriver.h"

#include <algorithm>
#include <cmath>

namespace tessarel
{

EngineControls engineControlsFrom (const ParameterSnapshot& params) noexcept
{
    return { params.get (Param::volume), params.get (Param::reverb), params.get (Param::tone), params.get (Param::resonance) };
}

EngineDriver::EngineDriver() : library (std::make_shared<orevan::Library> (juce::File()))
{
    spareOutput.setSize (2, capacity);
}

void EngineDriver::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    capacity = std::max ({ capacity, maximumBlockSize, minimumCapacity });
    spareOutput.setSize (2, capacity, false, false, true);
    if (engine != nullptr)
    {
        engine->setSampleRate (sampleRate);
        engine->ensureCapacity (capacity);
    }
}

void EngineDriver::install (std::unique_ptr<SoundEngine>& newEngine, std::shared_ptr<orevan::Library> newLibrary)
{
    library = std::move (newLibrary);
    std::swap (engine, newEngine);
}

void EngineDriver::hear (const juce::MidiBuffer& events)
{
    if (engine != nullptr)
        for (const auto metadata : events)
            engine->handleEvent (metadata.data, metadata.numBytes);
}

void EngineDriver::silenceNow() noexcept
{
    if (engine != nullptr)
        engine->silenceNow();
}

void EngineDriver::render (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& events,
                           const EngineControls& controls, int numSamples)
{
    if (engine == nullptr)
        return;

    engine->prepareBlock (controls);

    // A host may hand over fewer than two channels (or none): the engine still plays the
    // block into spare stereo storage, so its voices move on in time, and the left channel
    // is what such a host gets.
    const bool stereo = buffer.getNumChannels() >= 2;
    auto* left = stereo ? buffer.getWritePointer (0) : spareOutput.getWritePointer (0);
    auto* right = stereo ? buffer.getWritePointer (1) : spareOutput.getWritePointer (1);

    // Renders [from, to) in pieces no longer than the engine's buffers, so a host that
    // sends a longer block than it announced still gets every sample without the audio
    // thread allocating.
    const auto renderSpan = [&] (int from, int to)
    {
        while (from < to)
        {
            const int count = std::min (to - from, capacity);
            if (stereo)
            {
                engine->render (left + from, right + from, count);
            }
            else
            {
                spareOutput.clear (0, count);
                engine->render (left, right, count);
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    buffer.copyFrom (ch, from, left, count);
            }
            from += count;
        }
    };

    int reached = 0;
    for (const auto metadata : events)
    {
        const int q = std::clamp (metadata.samplePosition, 0, numSamples);
        if (q > reached)
        {
            renderSpan (reached, q);
            reached = q;
        }
        engine->handleEvent (metadata.data, metadata.numBytes);
    }
    renderSpan (reached, numSamples);

    // Nothing that is not a finite number may reach the host.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto* samples = buffer.getReadPointer (ch);
        float sum = 0.0f;
        for (int i = 0; i < numSamples; ++i)
            sum += samples[i] * 0.0f;
        if (! std::isfinite (sum))
        {
            buffer.clear();
            return;
        }
    }
}

} // namespace tessarel
