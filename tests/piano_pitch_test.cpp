// The real piano, played through tessarel-cli as a host would play it, is in tune within
// 5 cents of equal temperament at A4 = 440 Hz: A4 and C5 from their own recordings, and
// B-flat 4 from the A4 recording played a semitone up.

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

    // A4, B-flat 4 and C5, each for 1.5 s and two seconds apart, at 120 BPM and 960 ticks a beat.
    const int notes[] { 69, 70, 72 };
    juce::MidiMessageSequence track;
    for (int i = 0; i < 3; ++i)
    {
        track.addEvent (juce::MidiMessage::noteOn (1, notes[i], (juce::uint8) 90), 3840 * i);
        track.addEvent (juce::MidiMessage::noteOff (1, notes[i]), 3840 * i + 2880);
    }
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (960);
    midi.addTrack (track);
    {
        juce::FileOutputStream out (dir.getChildFile ("notes.mid"));
        ASSERT_TRUE (out.openedOk());
        midi.writeTo (out);
    }

    // Dry, fully open and without the pedal, so each note is only itself; the piano is written
    // out beside the MIDI file, not into the real home.
    juce::ChildProcess cli;
    ASSERT_TRUE (cli.start (juce::StringArray { TESSAREL_CLI_PATH, "render", "--midi", dir.getChildFile ("notes.mid").getFullPathName(),
                                                "--out", dir.getChildFile ("notes.wav").getFullPathName(), "--set", "reverb=0",
                                                "--set", "tone=1", "--set", "sustain=0", "--tail", "0.5",
                                                "--sample-root", dir.getFullPathName() },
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
    ASSERT_GE (audio.getNumSamples(), (int) (5.6 * rate));

    const char* const names[] { "a4_hz", "b_flat4_hz", "c5_hz" };
    double heard[3];
    for (int i = 0; i < 3; ++i)
    {
        const double equalTempered = 440.0 * std::pow (2.0, (notes[i] - 69) / 12.0);
        heard[i] = strongestFrequencyNear (audio, rate, 2.0 * i + 0.2, 1.2, equalTempered);
        RecordProperty (names[i], juce::String (heard[i], 3).toStdString());
        EXPECT_NEAR (cents (heard[i], equalTempered), 0.0, 5.0) << names[i] << " " << heard[i] << " Hz";
    }
    // The same recording a semitone faster: an equal-tempered step, whatever its own tuning.
    EXPECT_NEAR (cents (heard[1], heard[0]), 100.0, 0.5);

    dir.deleteRecursively();
}

} // namespace
