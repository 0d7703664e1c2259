// Arbitrary bytes as a session: MIDI of any kind (any status, garbage without a status,
// system exclusive of any length, positions outside the block), strip presses from the
// window with any numbers, parameter changes with any values, host transports that jump,
// stop and state odd tempos, block sizes from 0 past the prepared size, and new sample
// rates without a release in between. After every block the output must be finite and
// bounded, the performer's books must agree with what the engine was sent (every note it
// counts as sounding had a note-on and no note-off since, and no other note is sounding),
// and the engine's three pedals must stand where the last pedal message of the block put
// them: the sustain at its depth, sostenuto and soft pedal down from 64, all three up after
// all sound off or all notes off.

#include "FuzzSupport.h"
#include "host/OfflineHost.h"
#include "host/SetParameter.h"
#include "testing/SyntheticPiano.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <vector>

namespace
{
using tessarel::TessarelProcessor;
using tessarel::TimedMessage;

// Far above anything 64 voices of the piano, the tone filter and the reverb can produce
// together; only a runaway would get there.
constexpr float outputBound = 256.0f;

// Keeps the executions quick: at most this many samples per input.
constexpr int64_t sampleBudget = 65536;
constexpr int largestBlock = 20000;

[[noreturn]] void fail (const char* what, int detail = 0)
{
    std::fprintf (stderr, "midi fuzz: %s (%d)\n", what, detail);
    std::abort();
}

// The performer plays on channel 1; the fuzzer's own notes are moved to channel 2 before
// they go in, so every channel-1 note the engine hears is the performer's.
class PerformerBooks final
{
public:
    // What the engine was given in one block.
    void read (const std::vector<TimedMessage>& events)
    {
        sentSustain = sentSostenuto = sentSoft = false;
        for (const auto& e : events)
        {
            const auto* data = e.bytes.data();
            const auto size = e.bytes.size();
            if (size >= 3 && (data[0] & 0xf0) == 0xb0 && data[1] < 128 && data[2] < 128)
            {
                const int controller = data[1], value = data[2];
                const bool reset = controller == 120 || controller == 123;
                sentSustain = sentSustain || reset || controller == 64;
                sentSostenuto = sentSostenuto || reset || controller == 66;
                sentSoft = sentSoft || reset || controller == 67;
                if (controller == 64)
                    sustainDepth = value;
                else if (controller == 66)
                    sostenuto = value >= 64;
                else if (controller == 67)
                    soft = value >= 64;
                else if (controller == 120 || controller == 123)
                {
                    sustainDepth = 0;
                    sostenuto = soft = false;
                }
            }
            if (size != 3)
                continue;
            const int note = data[1];
            if (data[0] == 0x90 && data[2] > 0)
                sounding[(size_t) note] = true;
            else if (data[0] == 0x80 || (data[0] == 0x90 && data[2] == 0))
                sounding[(size_t) note] = false;
        }
    }

    std::array<bool, 128> sounding {};
    // Where the last pedal messages put the pedals, and which of them this block moved.
    int sustainDepth = 0;
    bool sostenuto = false, soft = false;
    bool sentSustain = false, sentSostenuto = false, sentSoft = false;
};

void check (TessarelProcessor& p, const PerformerBooks& books, const juce::AudioBuffer<float>& buffer, int numSamples)
{
    // The engine hears every block's events, a block of no samples included.
    if (const auto* engine = p.getEngine(); engine != nullptr)
    {
        if (books.sentSustain && engine->getDampers().getSustainDepth() != books.sustainDepth)
            fail ("sustain pedal not at the depth last sent", engine->getDampers().getSustainDepth());
        if (books.sentSostenuto && engine->getDampers().isSostenutoDown() != books.sostenuto)
            fail ("sostenuto not where it was last sent");
        if (books.sentSoft && engine->getDampers().isSoftPedalDown() != books.soft)
            fail ("soft pedal not where it was last sent");
    }

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const float* d = buffer.getReadPointer (ch);
        for (int i = 0; i < numSamples; ++i)
            if (! (std::abs (d[i]) <= outputBound))
                fail ("output not finite or out of bounds at sample", i);
    }

    const auto& performer = p.getPerformer();
    for (int note = 0; note < 128; ++note)
        if (performer.isNoteOn (note) != books.sounding[(size_t) note])
            fail (performer.isNoteOn (note) ? "performer holds a note the engine never got or already released"
                                            : "performer forgot a note the engine still plays", note);

    const auto status = p.getStatus();
    if (status.activeStrip < -1 || status.activeStrip > 7)
        fail ("active strip out of range", status.activeStrip);
    if (status.currentStep < -1 || status.currentStep > 15)
        fail ("current step out of range", status.currentStep);
    if (! (status.bpm > 0.0 && std::isfinite (status.bpm)))
        fail ("tempo not a positive number");
    if (! (status.outputLevel >= 0.0f && status.outputLevel <= outputBound))
        fail ("meter out of range");
}

const std::shared_ptr<orevan::Library>& piano()
{
    static const auto library = tessarel::SyntheticPiano().lasting (0.25).make();
    return library;
}

float parameterValue (FuzzedDataProvider& in)
{
    switch (in.ConsumeIntegralInRange (0, 7))
    {
        case 0: return std::numeric_limits<float>::quiet_NaN();
        case 1: return std::numeric_limits<float>::infinity();
        case 2: return -1.0f;
        case 3: return 2.0f;
        default: return in.ConsumeProbability<float>();
    }
}

double hostDouble (FuzzedDataProvider& in, double typicalLow, double typicalHigh)
{
    switch (in.ConsumeIntegralInRange (0, 9))
    {
        case 0: return std::numeric_limits<double>::quiet_NaN();
        case 1: return std::numeric_limits<double>::infinity();
        case 2: return in.ConsumeFloatingPoint<double>();
        case 3: return 0.0;
        case 4: return -in.ConsumeFloatingPointInRange (0.0, typicalHigh);
        default: return in.ConsumeFloatingPointInRange (typicalLow, typicalHigh);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The message manager stays up until the process ends (see state_fuzz.cpp).
    juce::initialiseJuce_GUI();
    piano();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzedDataProvider in (data, size);

    {
        TessarelProcessor::Options options;
        options.loadSamples = false;
        TessarelProcessor p (options);
        p.installLibrary (piano());
        // The reverb's loops are most of the work per sample and none of the logic under
        // test; it starts switched off, and an input that turns it up gets it.
        tessarel::setParameter (p, "reverb", 0.0f);

        PerformerBooks books;
        tessarel::TestTransport head;
        head.hasPosition = false;
        head.playing = false;
        double tempo = 120.0;  // what the host would state, stated or not

        const double rates[] { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 8000.0 };
        double rate = in.PickValueInArray (rates);
        int prepared = in.ConsumeIntegralInRange (1, 16384);
        tessarel::OfflineHost host (p, rate, prepared);
        host.setPlayHead (&head);

        juce::MidiBuffer midi;
        std::vector<uint8_t> bytes, longEvent;
        int longEventPosition = 0;
        int64_t samplesLeft = sampleBudget;

        const auto addMidi = [&] (int position)
        {
            if (bytes.empty())
                return;
            if ((bytes[0] & 0xe0) == 0x80 && (bytes[0] & 0x0f) == 0)
                bytes[0] |= 1;
            midi.addEvent (bytes.data(), (int) bytes.size(), position);
        };

        while (in.remaining_bytes() > 0 && samplesLeft > 0)
        {
            switch (in.ConsumeIntegralInRange (0, 9))
            {
                case 0:  // one message of one to three bytes, any status, anywhere
                {
                    bytes = in.ConsumeBytes<uint8_t> (in.ConsumeIntegralInRange (1, 3));
                    addMidi (in.ConsumeIntegralInRange (-4, largestBlock + 4));
                    break;
                }
                case 1:  // a note the fuzzer chooses, on or off, any channel
                {
                    const uint8_t status = (uint8_t) ((in.ConsumeBool() ? 0x90 : 0x80) | in.ConsumeIntegralInRange (0, 15));
                    bytes = { status, in.ConsumeIntegralInRange<uint8_t> (0, 127), in.ConsumeIntegralInRange<uint8_t> (0, 127) };
                    addMidi (in.ConsumeIntegralInRange (0, 2048));
                    break;
                }
                case 2:  // running garbage: bytes as they come, the buffer decides their length
                {
                    bytes = in.ConsumeBytes<uint8_t> (in.ConsumeIntegralInRange (1, 64));
                    addMidi (in.ConsumeIntegralInRange (0, 4096));
                    break;
                }
                case 3:  // system exclusive, from empty to longer than a block's event list holds
                {
                    const int length = in.ConsumeBool() ? in.ConsumeIntegralInRange (0, 300) : in.ConsumeIntegralInRange (0, 70000);
                    bytes.assign ((size_t) length + 2, (uint8_t) (in.ConsumeIntegral<uint8_t>() & 0x7f));
                    bytes.front() = 0xf0;
                    bytes.back() = 0xf7;
                    const int copies = in.ConsumeIntegralInRange (1, 8);
                    const int position = in.ConsumeIntegralInRange (0, 512);
                    if (bytes.size() >= 65530 && bytes.size() <= 65535)
                    {
                        // The framework's buffer cannot walk past an event this long, not even
                        // to insert the next one: like a host, the fuzzer adds one, last.
                        longEvent = bytes;
                        longEventPosition = position;
                        break;
                    }
                    for (int i = 0; i < copies; ++i)
                        addMidi (position);
                    break;
                }
                case 8:  // the pedals at any depth and the controllers that reset them, any channel
                {
                    const uint8_t controllers[] { 64, 64, 64, 66, 67, 120, 121, 123, 124, 125, 126, 127 };
                    bytes = { (uint8_t) (0xb0 | in.ConsumeIntegralInRange (0, 15)), in.PickValueInArray (controllers),
                              in.ConsumeIntegralInRange<uint8_t> (0, 127) };
                    addMidi (in.ConsumeIntegralInRange (-4, 2048));
                    break;
                }
                case 4:  // the window's strips, with whatever numbers arrive
                {
                    const int strip = in.ConsumeIntegralInRange (-2, 9);
                    const int variant = in.ConsumeIntegralInRange (-2, 9);
                    p.pushStripEvent (strip, variant, in.ConsumeBool());
                    break;
                }
                case 5:  // a parameter, as a host automates it
                {
                    auto* param = p.getParameters()[in.ConsumeIntegralInRange (0, p.getParameters().size() - 1)];
                    param->setValueNotifyingHost (parameterValue (in));
                    break;
                }
                case 6:  // the host's transport
                {
                    head.hasPosition = in.ConsumeBool();
                    const bool statesTempo = in.ConsumeBool();
                    head.playing = in.ConsumeBool();
                    head.hasPpq = in.ConsumeBool();
                    tempo = hostDouble (in, 20.0, 400.0);
                    head.bpm = statesTempo ? std::optional<double> (tempo) : std::nullopt;
                    if (in.ConsumeBool())
                        head.ppq = hostDouble (in, -8.0, 100000.0);
                    break;
                }
                case 7:  // a new sample rate or block size, without releaseResources first
                {
                    rate = in.PickValueInArray (rates);
                    prepared = in.ConsumeIntegralInRange (1, 16384);
                    host.prepare (rate, prepared);
                    break;
                }
                default:  // a block, of any size up to somewhat past the largest prepared
                {
                    int n = in.ConsumeBool() ? in.ConsumeIntegralInRange (0, 1024) : in.ConsumeIntegralInRange (0, largestBlock);
                    n = (int) std::min<int64_t> (n, samplesLeft);
                    if (! longEvent.empty())
                        midi.addEvent (longEvent.data(), (int) longEvent.size(), longEventPosition);
                    longEvent.clear();
                    host.block (n, midi);
                    midi.clear();
                    books.read (host.events);
                    host.events.clear();
                    host.output.clear();
                    check (p, books, host.lastBlock(), n);
                    samplesLeft -= std::max (n, 1);
                    if (head.playing && std::isfinite (tempo))
                        head.ppq += n * tempo / 60.0 / rate;
                    break;
                }
            }
        }
    }

    tessarel::fuzzing::drainMessages();
    return 0;
}
