// Arbitrary bytes as a saved plug-in state. Hosts hand us whatever their project file
// holds, truncated, from another plug-in or another version: the instrument must shrug
// it off, keep every parameter finite and inside its range, and save what it adopted so
// that restoring the saved block gives exactly the same parameters back.

#include "FuzzSupport.h"
#include "processor/StateFormat.h"
#include "processor/TessarelProcessor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
using tessarel::TessarelProcessor;

[[noreturn]] void fail (const char* what, const juce::String& detail = {})
{
    std::fprintf (stderr, "state fuzz: %s %s\n", what, detail.toRawUTF8());
    std::abort();
}

std::unique_ptr<TessarelProcessor> makeProcessor()
{
    TessarelProcessor::Options options;
    options.loadSamples = false;
    return std::make_unique<TessarelProcessor> (options);
}

void checkParameters (TessarelProcessor& p, const char* when)
{
    for (auto* base : p.getParameters())
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (base);
        if (param == nullptr)
            fail ("a parameter without a range");

        const auto& range = param->getNormalisableRange();
        const float normalised = param->getValue();
        const float raw = p.apvts.getRawParameterValue (param->getParameterID())->load();
        if (! std::isfinite (normalised) || normalised < 0.0f || normalised > 1.0f
            || ! std::isfinite (raw) || raw < range.start || raw > range.end)
            fail (when, param->getParameterID() + " normalised " + juce::String (normalised) + " raw " + juce::String (raw));
    }
}

juce::MemoryBlock save (TessarelProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    if (block.getSize() <= 8)
        fail ("saving gave no state");
    return block;
}

void expectSameParameters (TessarelProcessor& a, TessarelProcessor& b, const char* when)
{
    const auto& pa = a.getParameters();
    const auto& pb = b.getParameters();
    for (int i = 0; i < pa.size(); ++i)
        if (pa[i]->getValue() != pb[i]->getValue())
            fail (when, pa[i]->getName (32) + ": " + juce::String (pa[i]->getValue()) + " became " + juce::String (pb[i]->getValue()));
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The parameter tree's timer and listeners want a message manager. It stays up until
    // the process ends: shutting it down from a static destructor races the framework's own.
    juce::initialiseJuce_GUI();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return -1;

    // Odd first byte: the rest is the XML text behind a well-formed header, so the fuzzer
    // reaches the parser at once; even: the bytes are the whole block as a host gives it.
    juce::MemoryBlock block;
    if (size > 0 && (data[0] & 1) != 0)
    {
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) size - 1);
        out.write (data + 1, size - 1);
        out.writeByte (0);
    }
    else
    {
        block.append (data, size);
    }

    // The format on its own: whatever it adopts holds only finite numbers.
    if (const auto tree = tessarel::StateFormat::read (block.getData(), (int) block.getSize()))
        for (const auto& child : *tree)
            if (child.hasProperty ("value") && ! std::isfinite ((double) child.getProperty ("value")))
                fail ("the state format let a value through that is not a finite number");

    {
        auto first = makeProcessor();
        first->setStateInformation (block.getData(), (int) block.getSize());
        checkParameters (*first, "after restoring the input");

        const auto saved = save (*first);
        auto second = makeProcessor();
        second->setStateInformation (saved.getData(), (int) saved.getSize());
        checkParameters (*second, "after restoring the saved state");
        expectSameParameters (*first, *second, "round trip");

        // A state the instrument wrote itself must come back byte for byte.
        const auto resaved = save (*second);
        auto third = makeProcessor();
        third->setStateInformation (resaved.getData(), (int) resaved.getSize());
        expectSameParameters (*second, *third, "second round trip");
        if (save (*third) != resaved)
            fail ("a state the instrument saved did not come back byte for byte");
    }

    tessarel::fuzzing::drainMessages();
    return 0;
}
