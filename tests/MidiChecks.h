#pragma once

#include "host/OfflineHost.h"

#include <map>
#include <string>
#include <vector>

namespace tessarel::testing
{

// What a receiver needs of a note stream: on one key of one channel, an on and then its
// off, at a later sample; never an off for a note that is not on, never a second on while
// one sounds. Returns each fault found, in words; empty when the stream is well-formed.
// `open` receives the notes still on at the end (channel × 128 + key, with their start).
inline std::vector<std::string> midiFaults (const std::vector<TimedMessage>& messages,
                                            std::map<int, int64_t>* open = nullptr)
{
    std::vector<std::string> faults;
    std::map<int, int64_t> on;
    for (const auto& e : messages)
    {
        if (e.bytes.size() != 3 || ((e.bytes[0] & 0xf0) != 0x90 && (e.bytes[0] & 0xf0) != 0x80))
            continue;
        const int key = (e.bytes[0] & 0x0f) * 128 + e.note();
        const auto where = " note " + std::to_string (e.note()) + " at " + std::to_string (e.sample);
        if (e.isNoteOn())
        {
            if (on.count (key) != 0)
                faults.push_back ("second on for" + where);
            on[key] = e.sample;
        }
        else if (auto found = on.find (key); found == on.end())
            faults.push_back ("off without on for" + where);
        else
        {
            if (found->second >= e.sample)
                faults.push_back ("no length for" + where);
            on.erase (found);
        }
    }
    if (open != nullptr)
        *open = on;
    return faults;
}

// The keys the engine was left holding down: a note-on without its note-off, unless an
// all-sound-off or all-notes-off (on any channel) ended every note after it.
inline std::vector<int> keysLeftDown (const std::vector<TimedMessage>& engineEvents)
{
    std::map<int, bool> down;
    for (const auto& e : engineEvents)
    {
        if (e.bytes.size() == 3 && (e.bytes[0] & 0xf0) == 0xb0 && (e.bytes[1] == 120 || e.bytes[1] == 123))
            down.clear();
        else if (e.isNoteOn())
            down[e.note()] = true;
        else if (e.isNoteOff() || ((e.bytes.size() == 3 && (e.bytes[0] & 0xf0) == 0x90 && e.velocity() == 0)))
            down.erase (e.note());
    }
    std::vector<int> keys;
    for (const auto& [note, isDown] : down)
        keys.push_back (note);
    return keys;
}

} // namespace tessarel::testing
