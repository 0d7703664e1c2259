// The real piano, played through tessarel-cli as a host would play it, is in tune: A4
// sounds at 440 Hz, and B-flat 4, played from the same A4 recording a semitone up,
// sounds at 466.2 Hz.

#include "sound/PianoLoader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// The frequency near `expected` (within half a semitone) where a Hann-windowed stretch
// of the mono mix has the most energy, found on a 0.02 Hz grid.
double strongestFrequencyNear (const juce::AudioBuffer<float>& audio, double rate, double from, double seconds, double expected)
{
    const int start = (int) (from * rate);
    const int length = (int) (seconds * rate);
    std::vector<double> windowed ((size_t) length);
    for (int i = 0; i < length; ++i)
    {
        const double hann = 0.5 - 0.5 * std::cos (2.0 * M_PI * i / (length - 1));
        windowed[(size_t) i] = hann * (audio.getSample (0, start + i) + audio.getSample (1, start + i));
    }

    double best = 0.0, bestPower = -1.0;
    for (double f = expected * std::pow (2.0, -0.5 / 12.0); f < expected * std::pow (2.0, 0.5 / 12.0); f += 0.02)
    {
        // One bin of a DFT by a rotating phasor.
        const double w = 2.0 * M_PI * f / rate;
        const double c = std::cos (w), s = std::sin (w);
        double re = 1.0, im = 0.0, sumRe = 0.0, sumIm = 0.0;
        for (int i = 0; i < length; ++i)
        {
            sumRe += windowed[(size_t) i] * re;
            sumIm += windowed[(size_t) i] * im;
            const double nextRe = re * c - im * s;
            im = re * s + im * c;
            re = nextRe;
        }
        const double power = sumRe * sumRe + sumIm * sumIm;
        if (power > bestPower)
        {
            bestPower = power;
            best = f;
        }
    }
    return best;
}

double cents (double frequency, double reference)
{
    return 1200.0 * std::log2 (frequency / reference);
}

TEST (PianoPitch, RenderedNotesAreInTune)
{
    if (tessarel::getEmbeddedPianoFiles().empty())
        GTEST_SKIP() << "built without the piano recordings";

    const juce::TemporaryFile folderName;
    const auto dir = folderName.getFile();
    dir.createDirectory();

    // A4 for 1.5 s, then B-flat 4 for 1.5 s, at 120 BPM and 960 ticks a beat.
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 90), 0);
    track.addEvent (juce::MidiMessage::noteOff (1, 69), 2880);
    track.addEvent (juce::MidiMessage::noteOn (1, 70, (juce::uint8) 90), 3840);
    track.addEvent (juce::MidiMessage::noteOff (1, 70), 6720);
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (960);
    midi.addTrack (track);
    {
        juce::FileOutputStream out (dir.getChildFile ("notes.mid"));
        ASSERT_TRUE (out.openedOk());
        midi.writeTo (out);
    }

    // Dry, fully open and without the pedal, so each note is only itself.
    juce::ChildProcess cli;
    ASSERT_TRUE (cli.start (juce::StringArray { TESSAREL_CLI_PATH, "render", "--midi", dir.getChildFile ("notes.mid").getFullPathName(),
                                                "--out", dir.getChildFile ("notes.wav").getFullPathName(), "--set", "reverb=0",
                                                "--set", "tone=1", "--set", "sustain=0", "--tail", "0.5" },
                            juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    const auto output = cli.readAllProcessOutput();
    ASSERT_TRUE (cli.waitForProcessToFinish (300000));
    ASSERT_EQ (cli.getExitCode(), 0u) << output;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (dir.getChildFile ("notes.wav")));
    ASSERT_NE (reader, nullptr);
    const double rate = reader->sampleRate;
    juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    ASSERT_GE (audio.getNumSamples(), (int) (3.6 * rate));

    const double a4 = strongestFrequencyNear (audio, rate, 0.2, 1.2, 440.0);
    const double bFlat4 = strongestFrequencyNear (audio, rate, 2.2, 1.2, 466.16);
    RecordProperty ("a4_hz", juce::String (a4, 3).toStdString());
    RecordProperty ("b_flat4_hz", juce::String (bFlat4, 3).toStdString());
    EXPECT_NEAR (cents (a4, 440.0), 0.0, 5.0) << a4 << " Hz";
    EXPECT_NEAR (cents (bFlat4, 440.0 * std::pow (2.0, 1.0 / 12.0)), 0.0, 5.0) << bFlat4 << " Hz";
    // The same recording a semitone faster: an equal-tempered step, whatever its own tuning.
    EXPECT_NEAR (cents (bFlat4, a4), 100.0, 0.5);

    dir.deleteRecursively();
}

} // namespace
