#include "processor/Capture.h"

#include <algorithm>

namespace tessarel
{
namespace
{
    bool isNoteOn (const CapturedEvent& e) { return e.size == 3 && (e.bytes[0] & 0xf0) == 0x90 && e.bytes[2] > 0; }
    bool isNoteOff (const CapturedEvent& e)
    {
        return e.size == 3 && ((e.bytes[0] & 0xf0) == 0x80 || ((e.bytes[0] & 0xf0) == 0x90 && e.bytes[2] == 0));
    }
    bool isPedal (const CapturedEvent& e) { return e.size == 3 && (e.bytes[0] & 0xf0) == 0xb0 && e.bytes[1] == 64; }
    int keyIndex (const CapturedEvent& e) { return (e.bytes[0] & 0x0f) * 128 + (e.bytes[1] & 0x7f); }
} // namespace

void CaptureTake::clear()
{
    events.clear();
    noteOns = 0;
}

void CaptureTake::add (const CapturedEvent& event)
{
    if (event.size == 0 || event.bytes[0] < 0x80 || event.bytes[0] >= 0xf0)
        return;

    if (isNoteOn (event))
    {
        // A note after a long enough silence starts a new take, with the pedal as it is.
        if (keysDown == 0 && event.seconds - quietSince >= pauseSeconds)
        {
            clear();
            if (pedal >= 64)
            {
                auto down = event;
                down.size = 3;
                down.bytes = { 0xb0, 64, pedal };
                events.push_back (down);
            }
        }
        auto& down = keyDown[(size_t) keyIndex (event)];
        keysDown += down ? 0 : 1;
        down = true;
        ++noteOns;
    }
    else if (isNoteOff (event))
    {
        auto& down = keyDown[(size_t) keyIndex (event)];
        if (down)
        {
            down = false;
            if (--keysDown == 0)
                quietSince = event.seconds;
        }
    }
    else if (isPedal (event))
    {
        pedal = event.bytes[2];
    }
    else if ((event.bytes[0] & 0xf0) == 0xb0 && (event.bytes[1] == 120 || event.bytes[1] == 123))
    {
        // All sound or all notes off: every key is up from here.
        keyDown.fill (false);
        if (keysDown > 0)
            quietSince = event.seconds;
        keysDown = 0;
    }

    // Between takes only the pedal's state matters, and that is kept above.
    if (noteOns == 0 && ! isNoteOn (event))
        return;

    events.push_back (event);
    dropOlderThan (event.seconds - longestSeconds);
}

void CaptureTake::dropOlderThan (double seconds)
{
    const auto firstKept = std::find_if (events.begin(), events.end(), [&] (const CapturedEvent& e) { return e.seconds >= seconds; });
    if (firstKept == events.begin())
        return;
    noteOns -= (int) std::count_if (events.begin(), firstKept, isNoteOn);
    events.erase (events.begin(), firstKept);
}

juce::MidiFile CaptureTake::toMidiFile() const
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
    const bool onHostGrid = first.hasHostPosition();
    const double bpm = onHostGrid ? first.hostBpm : 120.0;
    int numerator = onHostGrid ? first.timeSigNumerator : 4;
    int denominator = onHostGrid ? first.timeSigDenominator : 4;
    if (numerator < 1 || denominator < 1)
        numerator = denominator = 4;

    // Quarter note of tick 0: the start of the host's bar that holds the first event, or
    // the first event itself.
    double origin = 0.0;
    if (onHostGrid)
    {
        const double quartersPerBar = numerator * 4.0 / denominator;
        origin = std::isfinite (first.hostBarStart) && first.hostBarStart <= first.hostPpq
                     ? first.hostBarStart
                     : std::floor (first.hostPpq / quartersPerBar) * quartersPerBar;
    }

    const auto quarterOf = [&] (const CapturedEvent& e)
    {
        if (onHostGrid && e.hasHostPosition())
            return e.hostPpq;
        // Without a position (the host stopped in the middle of the take), time runs on at
        // the take's tempo from its first event.
        const double fromFirst = (e.seconds - first.seconds) * bpm / 60.0;
        return (onHostGrid ? first.hostPpq : 0.0) + fromFirst;
    };

    track.addEvent (juce::MidiMessage::tempoMetaEvent ((int) std::lround (60.0e6 / bpm)), 0.0);
    track.addEvent (juce::MidiMessage::timeSignatureMetaEvent (numerator, denominator), 0.0);

    std::array<bool, 16 * 128> sounding {};
    for (const auto& e : events)
    {
        // A note-off whose note-on fell off the front of the take has nothing to end.
        if (isNoteOn (e))
            sounding[(size_t) keyIndex (e)] = true;
        else if (isNoteOff (e))
        {
            if (! sounding[(size_t) keyIndex (e)])
                continue;
            sounding[(size_t) keyIndex (e)] = false;
        }
        const double ticks = std::max (0.0, std::round ((quarterOf (e) - origin) * ticksPerQuarter));
        juce::MidiMessage message (e.bytes.data(), (int) e.size, ticks);
        track.addEvent (message);
    }
    track.sort();
    track.updateMatchedPairs();
    file.addTrack (track);
    return file;
}

bool CaptureTake::writeTo (const juce::File& file) const
{
    return writeMidiFile (toMidiFile(), file);
}

bool writeMidiFile (const juce::MidiFile& midi, const juce::File& file)
{
    const juce::TemporaryFile temp (file);
    {
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk() || ! midi.writeTo (out))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

} // namespace tessarel
