/*
 * Builds a writer that takes over the output stream, choosing at compile time between the
 * options-based call and the older one with loose arguments and a raw stream pointer.
 */
#include "sound/AudioWriter.h"

namespace tessarel
{

std::unique_ptr<juce::AudioFormatWriter> createAudioWriter (juce::AudioFormat& format,
                                                            std::unique_ptr<juce::OutputStream> stream,
                                                            double sampleRate, int numChannels,
                                                            int bitsPerSample, int qualityOptionIndex)
{
    // No stream gives no writer, before the format is asked.
    if (stream == nullptr)
        return nullptr;

   #if JUCE_VERSION >= 0x080009
    return format.createWriterFor (stream, juce::AudioFormatWriterOptions()
                                               .withSampleRate (sampleRate)
                                               .withNumChannels (numChannels)
                                               .withBitsPerSample (bitsPerSample)
                                               .withQualityOptionIndex (qualityOptionIndex));
   #else
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bitsPerSample, {}, qualityOptionIndex));
    // Released only on success: when the format refuses, the unique_ptr still closes the stream on
    // return.
    if (writer != nullptr)
        stream.release();  // the writer owns it now
    return writer;
   #endif
}

} // namespace tessarel
