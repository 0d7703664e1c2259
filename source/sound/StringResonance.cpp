#include "sound/StringResonance.h"

#include "common/Exact.h"

#include <algorithm>
#include <cmath>

namespace tessarel
{

namespace
{
    constexpr double twoPi = 6.283185307179586;

    // How long a free string's partial rings (to -60 dB) on what it took in: the bass for
    // seconds, the treble for less, well under the struck strings' own ring, since what a
    // string takes in through the bridge it also gives back to it.
    double ringSeconds (double hz) noexcept
    {
        return std::clamp (5.0 * std::sqrt (100.0 / hz), 1.5, 5.0);
    }

    // A string whose own note sounds above `loudOwn` takes nothing from the others; one
    // whose note has died below `quietOwn` (or was struck too softly to be heard) takes all
    // it can; in between, in proportion on a decibel scale.
    constexpr float quietOwn = 0.004f;
    constexpr float loudOwn = 0.03f;

    // Partials are counted in bands of an eighth of a semitone (from 20 Hz), and a partial
    // shares what reaches it with the free partials in its band and the two beside it.
    constexpr double bandsPerOctave = 96.0;
    constexpr int bandCount = 96 * 8;

    int bandOf (double hz) noexcept
    {
        return std::clamp ((int) std::floor (bandsPerOctave * std::log2 (hz / 20.0)), 0, bandCount - 1) + 1;
    }

    // How fast the pedalled strings fall quiet once no note sounds.
    constexpr float quietSeconds = 0.45f;

    float feedFor (float ownLoudness) noexcept
    {
        if (ownLoudness <= quietOwn)
            return 1.0f;
        if (ownLoudness >= loudOwn)
            return 0.0f;
        // In sixteenths, so the feed moves in a few steps as a note dies, not every block.
        const float sixteenths = 16.0f * std::log (loudOwn / ownLoudness) / std::log (loudOwn / quietOwn);
        // Rounded as std::round does (halves up, here where it is positive), without a call:
        // what is left after the whole part is exact.
        const float whole = (float) (int) sixteenths;
        return (sixteenths - whole >= 0.5f ? whole + 1.0f : whole) / 16.0f;
    }
}

StringResonance::StringResonance (std::shared_ptr<const StringTuning> stringTuning, double rateNow)
    : tuning (std::move (stringTuning))
{
    const size_t total = (size_t) StringTuning::numStrings * (size_t) StringTuning::maxPartials;
    for (auto* v : { &cosine, &natural, &coupling, &share, &c1, &c2, &gain, &y1, &y2 })
        v->assign (total, 0.0f);
    band.assign (total, 0);
    slotString.assign (total, 0);
    bandSlots.reserve (total);
    takers.assign ((size_t) bandCount + 2, 0.0f);
    bandFirst.assign ((size_t) bandCount + 3, 0);
    bandMark.assign ((size_t) bandCount + 2, 0);
    touchedBands.reserve ((size_t) bandCount + 2);
    runs.reserve ((size_t) StringTuning::numStrings);
    setSampleRate (rateNow);
}

void StringResonance::setSampleRate (double newRate)
{
    if (! (newRate > 0.0 && std::isfinite (newRate)))
        return;
    sampleRate = newRate;
    decimation = std::max (1, (int) std::lround (newRate / bankRate));
    rate = newRate / decimation;
    rampFrames = std::max (16, (int) std::lround (newRate * 0.02));
    tune();
}

void StringResonance::tune()
{
    // Four poles of low-pass before the resonators take every fourth frame.
    const double corner = std::min ((double) highestPartialHz * 1.2, 0.4 * rate);
    antiAliasA.setLowpass (sampleRate, corner, -5.33);
    antiAliasB.setLowpass (sampleRate, corner, 2.33);

    const double top = std::min ((double) highestPartialHz, 0.4 * rate);
    int slot = 0;
    for (int s = 0; s < StringTuning::numStrings; ++s)
    {
        const auto& partials = tuning->partialsOf (StringTuning::lowestKey + s);
        auto& string = strings[(size_t) s];
        string.firstSlot = slot;
        int used = 0;
        for (int k = 0; k < partials.count; ++k)
        {
            const double hz = partials.hz[(size_t) k];
            if (! (hz > 0.0 && hz < top))
                continue;
            const double w = twoPi * hz / rate;
            const double r = std::exp (-6.907755 / (ringSeconds (hz) * rate));
            const auto i = (size_t) (slot + used);
            cosine[i] = (float) std::cos (w);
            natural[i] = (float) r;
            // Scaled so that a partial held steady at a string's own frequency brings it to
            // the same amplitude whatever its pitch and ring, the higher partials a little less.
            coupling[i] = (float) ((1.0 - r) * 2.0 * std::sin (w) / std::sqrt ((double) k + 1.0));
            band[i] = bandOf (hz);
            ++used;
        }
        string.partials = used;
        string.slots = (used + 3) / 4 * 4;
        for (int i = used; i < string.slots; ++i)
        {
            const auto padding = (size_t) (slot + i);
            cosine[padding] = natural[padding] = coupling[padding] = gain[padding] = 0.0f;
            band[padding] = 0;
        }
        for (int i = 0; i < string.slots; ++i)
            slotString[(size_t) (slot + i)] = s;
        slot += string.slots;
        setDamping (string);
    }

    // Every real partial listed under its band, in slot order.
    std::fill (bandFirst.begin(), bandFirst.end(), 0);
    for (const auto& string : strings)
        for (int k = 0; k < string.partials; ++k)
            ++bandFirst[(size_t) band[(size_t) (string.firstSlot + k)] + 1];
    for (size_t b = 1; b < bandFirst.size(); ++b)
        bandFirst[b] += bandFirst[b - 1];
    bandSlots.assign ((size_t) bandFirst.back(), 0);
    std::vector<int> filled (bandFirst.begin(), bandFirst.end() - 1);
    for (const auto& string : strings)
        for (int k = 0; k < string.partials; ++k)
        {
            const int i = string.firstSlot + k;
            bandSlots[(size_t) filled[(size_t) band[(size_t) i]]++] = i;
        }

    sleepAll();
    shareAmongFreeStrings();
}

void StringResonance::reshare (const int* changed, int count) noexcept
{
    // A fresh mark for each walk over the bands, so none needs clearing (but on wrapping).
    const auto freshMark = [this]
    {
        if (++markGeneration == 0)
        {
            std::fill (bandMark.begin(), bandMark.end(), 0u);
            markGeneration = 1;
        }
    };
    freshMark();

    // The bands the changed strings reach, each summed again as the whole sum adds it up.
    touchedBands.clear();
    for (int c = 0; c < count; ++c)
    {
        const auto& string = strings[(size_t) changed[c]];
        for (int k = 0; k < string.partials; ++k)
        {
            const auto b = (size_t) band[(size_t) (string.firstSlot + k)];
            if (bandMark[b] != markGeneration)
            {
                bandMark[b] = markGeneration;
                touchedBands.push_back ((int) b);
            }
        }
    }
    for (const int b : touchedBands)
    {
        float sum = 0.0f;
        for (int j = bandFirst[(size_t) b]; j < bandFirst[(size_t) b + 1]; ++j)
        {
            const float feed = strings[(size_t) slotString[(size_t) bandSlots[(size_t) j]]].feed;
            if (feed > 0.0f)
                sum += feed;
        }
        takers[(size_t) b] = sum;
    }

    // A free partial's share hangs on its band and the two beside it.
    freshMark();
    for (const int touched : touchedBands)
    {
        for (int b = std::max (touched - 1, 1); b <= std::min (touched + 1, bandCount); ++b)
        {
            if (bandMark[(size_t) b] == markGeneration)
                continue;
            bandMark[(size_t) b] = markGeneration;
            const float taken = takers[(size_t) b - 1] + takers[(size_t) b] + takers[(size_t) b + 1];
            for (int j = bandFirst[(size_t) b]; j < bandFirst[(size_t) b + 1]; ++j)
            {
                const auto i = (size_t) bandSlots[(size_t) j];
                const float feed = strings[(size_t) slotString[i]].feed;
                if (feed > 0.0f)
                {
                    share[i] = 1.0f / std::max (1.0f, taken);
                    gain[i] = coupling[i] * share[i] * feed;
                }
            }
        }
    }

    for (int c = 0; c < count; ++c)
        setFeed (strings[(size_t) changed[c]]);
}

void StringResonance::shareAmongFreeStrings() noexcept
{
    // What a sounding partial gives through the bridge is shared by the free strings that
    // have a partial there: one silently held key takes it all, while under the pedal the
    // many strings of the bass that meet at each partial divide it between them, so the
    // whole harp rings along without swelling the sound beyond the notes.
    std::fill (takers.begin(), takers.end(), 0.0f);
    for (const auto& string : strings)
        if (string.feed > 0.0f)
            for (int k = 0; k < string.partials; ++k)
                takers[(size_t) band[(size_t) (string.firstSlot + k)]] += string.feed;

    for (auto& string : strings)
    {
        if (string.feed > 0.0f)
        {
            for (int k = 0; k < string.partials; ++k)
            {
                const auto i = (size_t) (string.firstSlot + k);
                const auto b = (size_t) band[i];
                share[i] = 1.0f / std::max (1.0f, takers[b - 1] + takers[b] + takers[b + 1]);
            }
        }
        setFeed (string);
    }
}

void StringResonance::sleepAll() noexcept
{
    std::fill (y1.begin(), y1.end(), 0.0f);
    std::fill (y2.begin(), y2.end(), 0.0f);
    for (auto& string : strings)
        string.awake = false;
    awakeStrings = 0;
    antiAliasA.s1 = antiAliasA.s2 = antiAliasB.s1 = antiAliasB.s2 = 0.0f;
    phase = 0;
    previous = current = 0.0f;
}

void StringResonance::setDamping (StringState& string) noexcept
{
    for (int k = 0; k < string.slots; ++k)
    {
        const auto i = (size_t) (string.firstSlot + k);
        const float r = std::min (natural[i], string.decay);
        c1[i] = 2.0f * r * cosine[i];
        c2[i] = r * r;
    }
}

void StringResonance::setFeed (StringState& string) noexcept
{
    const auto first = gain.begin() + string.firstSlot;
    if (string.feed > 0.0f)
        for (int k = 0; k < string.partials; ++k)
            first[k] = coupling[(size_t) (string.firstSlot + k)] * share[(size_t) (string.firstSlot + k)] * string.feed;
    else
        std::fill (first, first + string.partials, 0.0f);
}

void StringResonance::setAmount (float amount) noexcept
{
    const float a = std::isfinite (amount) ? std::clamp (amount, 0.0f, 1.0f) : 0.0f;
    if (! amountSet || isAtRest())
        amountRamp.jumpTo (a);
    else
        amountRamp.moveTo (a, rampFrames);
    amountSet = true;
}

void StringResonance::cut (float seconds) noexcept
{
    if (awakeStrings > 0)
        cutSeconds = seconds;
}

bool StringResonance::isStringFree (int key) const noexcept
{
    if (key < StringTuning::lowestKey || key > StringTuning::highestKey)
        return false;
    return strings[(size_t) (key - StringTuning::lowestKey)].feed > 0.0f;
}

float StringResonance::stringLevel (int key) const noexcept
{
    if (key < StringTuning::lowestKey || key > StringTuning::highestKey)
        return 0.0f;
    const auto& string = strings[(size_t) (key - StringTuning::lowestKey)];
    float level = 0.0f;
    for (int k = 0; k < string.slots; ++k)
    {
        const auto i = (size_t) (string.firstSlot + k);
        level = std::max ({ level, std::abs (y1[i]), std::abs (y2[i]) });
    }
    return level;
}

void StringResonance::followDampers (const Dampers& dampers, const Voices& voices) noexcept
{
    if (amountRamp.target <= 0.0f && ! amountRamp.isMoving())
        return;

    std::array<float, 128> own {};
    bool pianoSounds = false;
    for (const auto& voice : voices)
    {
        if (voice.active && ! voice.stolen && voice.note >= 0 && voice.note < 128)
        {
            own[(size_t) voice.note] = std::max (own[(size_t) voice.note], voice.loudnessNow());
            pianoSounds = true;
        }
    }

    // The dampers not held off by a key or the sostenuto fall at the pedal's depth: free at
    // the bottom of its travel, as fast as without a pedal at its top.
    const float seconds = dampers.damperReleaseSeconds();
    const bool pedalFrees = dampers.getSustainDepth() > Dampers::freePedal;
    if (! exactlyEqual (seconds, damperFactors.seconds) || ! exactlyEqual (sampleRate, damperFactors.sampleRate))
    {
        const auto stepFactor = [&] (int key)
        {
            if (std::isinf (seconds))
                return 1.0f;
            return (float) std::pow ((double) releaseFactorFor (key, seconds, sampleRate), (double) decimation);
        };
        damperFactors.seconds = seconds;
        damperFactors.sampleRate = sampleRate;
        damperFactors.middle = stepFactor (60);
        damperFactors.top = stepFactor (StringTuning::highestKey);
        damperFactors.quiet = (float) std::pow ((double) releaseFactorFor (60, quietSeconds, sampleRate), (double) decimation);
    }
    const float damped = damperFactors.middle, dampedTop = damperFactors.top, quietFactor = damperFactors.quiet;

    if (cutSeconds > 0.0f && awakeStrings == 0)
        cutSeconds = 0.0f;
    const bool cutting = cutSeconds > 0.0f;
    const float cutFactor = cutting ? (float) std::pow ((double) releaseFactorFor (60, cutSeconds, sampleRate), (double) decimation) : 1.0f;
    std::array<int, StringTuning::numStrings> changed;
    int numChanged = 0;
    for (int s = 0; s < StringTuning::numStrings; ++s)
    {
        const int key = StringTuning::lowestKey + s;
        const bool held = dampers.isKeyDown (key) || dampers.isHeldBySostenuto (key);
        // Once every note has rung out, the strings the pedal holds fall quiet with them:
        // they took their ringing from the notes and give it back as the notes die.
        const float fallen = key > 88 ? dampedTop : damped;
        float decay = held ? 1.0f : (pianoSounds ? fallen : std::min (fallen, quietFactor));
        float feed = held || pedalFrees ? feedFor (own[(size_t) key]) : 0.0f;
        if (cutting)
        {
            decay = std::min (decay, cutFactor);
            feed = 0.0f;
        }
        auto& string = strings[(size_t) s];
        if (! exactlyEqual (decay, string.decay))
        {
            string.decay = decay;
            setDamping (string);
        }
        if (! exactlyEqual (feed, string.feed))
        {
            string.feed = feed;
            changed[(size_t) numChanged++] = s;
        }
    }
    // A string's share of a partial hangs on the feed of the others that have one beside it.
    if (numChanged > 0)
        reshare (changed.data(), numChanged);
}

void StringResonance::ringBank (const float* inputs, float* rung, int steps) noexcept
{
    bank->ring ({ c1.data(), c2.data(), gain.data(), y1.data(), y2.data() }, runs.data(),
                 (int) runs.size(), inputs, rung, steps);
}

void StringResonance::process (float* mixLeft, float* mixRight, int numFrames) noexcept
{
    if (amountRamp.target <= 0.0f && ! amountRamp.isMoving())
    {
        if (awakeStrings > 0)
            sleepAll();
        return;
    }

    bool anyFed = false;
    for (const auto& string : strings)
        anyFed = anyFed || string.feed > 0.0f;

    bool heard = false;
    if (anyFed)
        for (int i = 0; i < numFrames && ! heard; ++i)
            heard = ! exactlyEqual (mixLeft[i], 0.0f) || ! exactlyEqual (mixRight[i], 0.0f);

    if (! heard && awakeStrings == 0)
        return;  // dampers down, or nothing to answer: nothing rings

    awakeStrings = 0;
    runs.clear();
    for (auto& string : strings)
    {
        string.awake = string.awake || (heard && string.feed > 0.0f);
        if (! string.awake || string.slots == 0)
            continue;
        ++awakeStrings;
        const int end = string.firstSlot + string.slots;
        if (! runs.empty() && runs.back()[1] == string.firstSlot)
            runs.back()[1] = end;
        else
            runs.push_back ({ string.firstSlot, end });
    }

    // A pass at a time: the anti-aliased input at every step of the bank, the bank over all
    // of them, then its output eased from step to step into the mix. The bank's answer to a
    // step is heard from the next one on, as if it ran frame by frame.
    const float step = 1.0f / (float) decimation;
    float inputs[stepsPerPass], rung[stepsPerPass];
    for (int done = 0; done < numFrames;)
    {
        const int frames = std::min (numFrames - done, stepsPerPass * decimation);
        float* const left = mixLeft + done;
        float* const right = mixRight + done;

        int steps = 0;
        for (int i = 0, at = phase; i < frames; ++i)
        {
            const float input = antiAliasB.process (antiAliasA.process (0.5f * (left[i] + right[i])));
            if (++at == decimation)
            {
                at = 0;
                inputs[steps++] = input;
            }
        }
        ringBank (inputs, rung, steps);

        for (int i = 0, s = 0; i < frames; ++i)
        {
            ++phase;
            const float ringing = previous + (current - previous) * ((float) phase * step);
            const float out = std::clamp (ringing * fullCoupling * amountRamp.advance (1), -ceiling, ceiling);
            left[i] += out;
            right[i] += out;
            if (phase == decimation)
            {
                phase = 0;
                previous = current;
                current = rung[s++];
                if (! std::isfinite (current))
                {
                    sleepAll();
                    return;
                }
            }
        }
        done += frames;
    }

    // Strings with nothing more to take in and nothing left to give fall silent.
    for (auto& string : strings)
    {
        if (! string.awake || (heard && string.feed > 0.0f))
            continue;
        float peak = 0.0f;
        for (int k = 0; k < string.slots; ++k)
        {
            const auto i = (size_t) (string.firstSlot + k);
            peak = std::max ({ peak, std::abs (y1[i]), std::abs (y2[i]) });
        }
        if (peak < restLevel)
        {
            for (int k = 0; k < string.slots; ++k)
                y1[(size_t) (string.firstSlot + k)] = y2[(size_t) (string.firstSlot + k)] = 0.0f;
            string.awake = false;
            --awakeStrings;
        }
    }
    if (awakeStrings == 0)
    {
        antiAliasA.s1 = antiAliasA.s2 = antiAliasB.s1 = antiAliasB.s2 = 0.0f;
        phase = 0;
        previous = current = 0.0f;
    }
}

} // namespace tessarel
