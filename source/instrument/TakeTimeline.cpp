#include "instrument/TakeTimeline.h"

#include "common/ChannelMessage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tessarel
{
namespace
{
    double saneBpm (double bpm) { return std::isfinite (bpm) ? std::clamp (bpm, 1.0, 1000.0) : 120.0; }
    int microsecondsPerQuarter (double bpm) { return (int) std::lround (60.0e6 / bpm); }

    bool saneTimeSignature (const CapturedEvent& e)
    {
        return e.timeSigNumerator >= 1 && e.timeSigDenominator >= 1 && e.hasHostPosition();
    }

    // Where the take is in quarter notes from tick 0, event by event.
    class Position
    {
    public:
        explicit Position (const CapturedEvent& first) : bpm (saneBpm (first.hostBpm)), previous (first)
        {
            onHostGrid = first.hasHostPosition();
            if (onHostGrid)
            {
                const auto numerator = saneTimeSignature (first) ? first.timeSigNumerator : 4;
                const auto denominator = saneTimeSignature (first) ? first.timeSigDenominator : 4;
                const double quartersPerBar = numerator * 4.0 / denominator;
                origin = std::isfinite (first.hostBarStart) && first.hostBarStart <= first.hostPpq
                             ? first.hostBarStart
                             : std::floor (first.hostPpq / quartersPerBar) * quartersPerBar;
                quarter = first.hostPpq - origin;
            }
        }

        // Moves on to the next event; the tempo in force until it is the previous one's.
        void advance (const CapturedEvent& next)
        {
            const double seconds = std::max (0.0, next.seconds - previous.seconds);
            const double nextBpm = saneBpm (next.hostBpm);
            if (onHostGrid && next.hasHostPosition())
            {
                // The host's position may have moved at any tempo between the two it stated,
                // give or take a little for its rounding.
                const double moved = next.hostPpq - previous.hostPpq;
                const double least = seconds * std::min (bpm, nextBpm) / 60.0;
                const double most = seconds * std::max (bpm, nextBpm) / 60.0;
                const double slack = 1.0e-3 + 0.02 * most;
                if (moved >= least - slack && moved <= most + slack)
                {
                    quarter += std::max (0.0, moved);
                    finish (next, nextBpm);
                    return;
                }
            }
            onHostGrid = false;
            quarter += seconds * bpm / 60.0;
            finish (next, nextBpm);
        }

        double quarter = 0.0;
        double origin = 0.0;
        bool onHostGrid = false;
        double bpm;

    private:
        void finish (const CapturedEvent& next, double nextBpm)
        {
            previous = next;
            bpm = nextBpm;
        }

        CapturedEvent previous;
    };
} // namespace

juce::MidiFile layOutTake (const std::deque<CapturedEvent>& events, const ControllersInForce& opening,
                           int ticksPerQuarter)
{
    juce::MidiMessageSequence track;
    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerQuarter);
    if (events.empty())
    {
        file.addTrack (track);
        return file;
    }

    const auto& first = events.front();
    Position position (first);
    int tempo = microsecondsPerQuarter (position.bpm);
    // Off a host's grid the take starts on a bar of the own clock, in the meter it ran in.
    const bool openingMeter = saneTimeSignature (first) || (! first.hasHostPosition() && first.timeSigNumerator >= 1 && first.timeSigDenominator >= 1);
    int numerator = openingMeter ? first.timeSigNumerator : 4;
    int denominator = openingMeter ? first.timeSigDenominator : 4;
    track.addEvent (juce::MidiMessage::tempoMetaEvent (tempo), 0.0);
    track.addEvent (juce::MidiMessage::timeSignatureMetaEvent (numerator, denominator), 0.0);
    opening.forEachInForce ([&] (uint8_t status, uint8_t data1, uint8_t data2)
    {
        track.addEvent (juce::MidiMessage (status, data1, data2, 0.0));
    });

    // Ticks never go back, and a note-off comes at least one tick after its note-on.
    std::array<int, 16 * 128> onTick;
    onTick.fill (-1);
    int lastTick = 0;
    auto atEnd = opening;  // the controllers in force as the take goes on
    const auto toTick = [&] (double quarter) { return (int) std::llround (std::max (0.0, quarter) * ticksPerQuarter); };

    for (size_t i = 0; i < events.size(); ++i)
    {
        const auto& e = events[i];
        if (i > 0)
            position.advance (e);
        int tick = std::max (lastTick, toTick (position.quarter));

        if (const int now = microsecondsPerQuarter (position.bpm); now != tempo)
        {
            tempo = now;
            track.addEvent (juce::MidiMessage::tempoMetaEvent (tempo), tick);
        }
        if (saneTimeSignature (e) && (e.timeSigNumerator != numerator || e.timeSigDenominator != denominator))
        {
            numerator = e.timeSigNumerator;
            denominator = e.timeSigDenominator;
            const bool barKnown = position.onHostGrid && std::isfinite (e.hostBarStart);
            const int barTick = barKnown ? toTick (e.hostBarStart - position.origin) : tick;
            track.addEvent (juce::MidiMessage::timeSignatureMetaEvent (numerator, denominator),
                            std::clamp (barTick, lastTick, tick));
        }

        if (e.kind == CapturedEvent::Kind::marker)
        {
            // A marker meta-event (FF 06) where the chord or the section starts.
            track.addEvent (juce::MidiMessage::textMetaEvent (6, juce::String::fromUTF8 (e.text.data())), (double) tick);
            lastTick = tick;
            continue;
        }
        if (e.size == 0 || e.kind != CapturedEvent::Kind::message)
            continue;
        const auto message = classifyMessage (e.bytes.data(), e.size);
        const int key = message.channel * 128 + message.data1;
        if (message.kind == MessageKind::noteOn)
        {
            // The piano takes a key struck again while it sounds as a repeat: the file ends
            // the sounding note first, so no reader sees a note begin twice.
            if (onTick[(size_t) key] >= 0)
            {
                tick = std::max (tick, onTick[(size_t) key] + 1);
                track.addEvent (juce::MidiMessage::noteOff (message.channel + 1, message.data1), (double) tick);
            }
            onTick[(size_t) key] = tick;
        }
        else if (message.kind == MessageKind::noteOff)
        {
            if (onTick[(size_t) key] < 0)
                continue;  // its note-on fell before the take
            tick = std::max (tick, onTick[(size_t) key] + 1);
            onTick[(size_t) key] = -1;
        }
        track.addEvent (juce::MidiMessage (e.bytes.data(), (int) e.size, (double) tick));
        atEnd.follow (e.bytes.data(), e.size);
        lastTick = tick;
    }

    int endTick = lastTick;
    for (size_t key = 0; key < onTick.size(); ++key)
        if (onTick[key] >= 0)
        {
            endTick = std::max (endTick, onTick[key] + 1);
            track.addEvent (juce::MidiMessage::noteOff ((int) (key / 128) + 1, (int) (key % 128)),
                            std::max (lastTick, onTick[key] + 1));
        }

    // The take lets go of every controller it holds where it ends, so pasted into a song it
    // leaves no pedal down and no bend on the track after it.
    atEnd.forEachInForce ([&] (uint8_t status, uint8_t data1, uint8_t)
    {
        const bool bend = (status & 0xf0) == 0xe0;
        track.addEvent (juce::MidiMessage (status, bend ? 0 : data1, bend ? 64 : 0, (double) endTick));
    });

    track.updateMatchedPairs();
    file.addTrack (track);
    return file;
}

} // namespace tessarel
