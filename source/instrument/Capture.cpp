#include "instrument/Capture.h"

#include "common/ChannelMessage.h"
#include "instrument/TakeTimeline.h"

#include <iterator>
#include <utility>

namespace tessarel
{
namespace
{
    int keyIndex (const ChannelMessage& m) { return m.channel * 128 + m.data1; }
} // namespace

void CaptureTake::clear()
{
    events.clear();
    noteOns = 0;
    opening = now;
}

void CaptureTake::startNewTake (double firstNoteSeconds)
{
    clear();
    lostEvents = false;
    const double lead = firstNoteSeconds - waitingMarker.seconds;
    if (std::exchange (markerWaiting, false) && lead >= 0.0 && lead <= markerReach)
        events.push_back (waitingMarker);
}

void CaptureTake::addMarker (const CapturedEvent& marker)
{
    const bool takeOpen = noteOns > 0 && ! lostEvents && ! (keysDown == 0 && marker.seconds - quietSince >= pauseSeconds);
    if (! takeOpen)
    {
        waitingMarker = marker;
        markerWaiting = true;
        return;
    }
    // Markers come after their block's messages: in among them at its own time.
    auto at = events.end();
    while (at != events.begin() && std::prev (at)->seconds > marker.seconds)
        --at;
    events.insert (at, marker);
}

void CaptureTake::add (const CapturedEvent& event)
{
    if (event.kind == CapturedEvent::Kind::marker)
        return addMarker (event);
    if (event.kind == CapturedEvent::Kind::gap)
    {
        // Events were lost here, note-offs and pedals among them: the take ends with every
        // key it holds let go, and the controllers in force come next, as the gap's sender
        // knew them.
        endEveryKey (event, true);
        lostEvents = true;
        now.reset();
        return;
    }
    // What the engine would not read as a channel message has no place in a MIDI file.
    const auto message = classifyMessage (event.bytes.data(), event.size);
    if (! message.isValid())
        return;

    if (message.kind == MessageKind::noteOn)
    {
        // A note after a long enough silence starts a new take, with the controllers as they are.
        if (noteOns == 0 || lostEvents || (keysDown == 0 && event.seconds - quietSince >= pauseSeconds))
        {
            startNewTake (event.seconds);
        }
        auto& down = keyDown[(size_t) keyIndex (message)];
        keysDown += down ? 0 : 1;
        down = true;
        ++noteOns;
        markerWaiting = false;
    }
    else if (message.kind == MessageKind::noteOff)
    {
        auto& down = keyDown[(size_t) keyIndex (message)];
        if (down)
        {
            down = false;
            if (--keysDown == 0)
                quietSince = event.seconds;
        }
    }
    else if (message.isPanic())
    {
        // Every key is up from here; the file says so with a note-off for each, since a
        // sequencer reading it need not honour the controller.
        endEveryKey (event, ! lostEvents);
    }

    // Between takes only the controllers matter, and those are followed below.
    if (noteOns > 0 && ! lostEvents)
    {
        events.push_back (event);
        dropOlderThan (event.seconds - longestSeconds);
    }
    now.follow (event.bytes.data(), event.size);
}

void CaptureTake::endEveryKey (const CapturedEvent& at, bool keepInTake)
{
    if (keysDown == 0)
        return;
    for (size_t key = 0; key < keyDown.size(); ++key)
    {
        if (! keyDown[key])
            continue;
        keyDown[key] = false;
        if (keepInTake && noteOns > 0 && ! lostEvents)
        {
            auto off = at;
            off.kind = CapturedEvent::Kind::message;
            off.size = 3;
            off.bytes = { (uint8_t) (0x80 | (key / 128)), (uint8_t) (key % 128), 0 };
            events.push_back (off);
        }
    }
    keysDown = 0;
    quietSince = at.seconds;
}

void CaptureTake::dropOlderThan (double seconds)
{
    // What falls off the front still moves the controllers the take opens with.
    while (! events.empty() && events.front().seconds < seconds)
    {
        const auto& first = events.front();
        noteOns -= classifyMessage (first.bytes.data(), first.size).kind == MessageKind::noteOn ? 1 : 0;
        opening.follow (first.bytes.data(), first.size);
        events.pop_front();
    }
}

juce::MidiFile CaptureTake::toMidiFile() const
{
    return layOutTake (events, opening, ticksPerQuarter);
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
