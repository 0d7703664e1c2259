#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace tessarel
{

// A writer in the given format that owns the stream from then on, or nullptr when the format
// refuses the settings (the stream is closed then). 32 bits in a WAV file are floats.
// JUCE 8 takes the settings as one set of options and deprecates the call with loose
// arguments, which JUCE 7 has alone.
std::unique_ptr<juce::AudioFormatWriter> createAudioWriter (juce::AudioFormat& format,
                                                            std::unique_ptr<juce::OutputStream> stream,
                                                            double sampleRate, int numChannels,
                                                            int bitsPerSample, int qualityOptionIndex = 0);

} // namespace tessarel
