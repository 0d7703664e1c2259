#pragma once

// The end of a whole session, judged: once the player has let go of everything, the
// instrument must fall silent and forget every key, strip and colour; what it sent to the
// host's MIDI output must be a stream a receiver can follow; and every take it could hand
// out must read back as a clean MIDI file that opens with the pedals the piano was under.
// The session fuzzer ends every input here, and the tests replay scripted sessions through
// the same checks.

#include "host/OfflineHost.h"
#include "host/SetParameter.h"
#include "instrument/ParameterTable.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tessarel::session
{

// Far above what 64 voices, the tone filter and the reverb can produce together.
constexpr float outputBound = 256.0f;
// -100 dBFS: what counts as silence once everything has been let go.
constexpr float silence = 1.0e-5f;
// How long the instrument may ring on after the last release before it counts as hanging.
constexpr double longestTailSeconds = 12.0;
// How long the band may play on by itself: an intro or an ending waiting a bar for its bar
// line, then playing two bars, at the slowest tempo a session's host can set (40 bpm).
constexpr double longestSectionSeconds = 3 * 4 * 60.0 / 40.0;

// One message of the instrument's MIDI output: the block it came in and where in it.
struct OutputMessage
{
    int64_t block = 0;
    int position = 0;
    std::vector<uint8_t> bytes;
};

// A host that can bypass the instrument and keeps the MIDI output block by block.
class SessionHost : public OfflineHost
{
public:
    using OfflineHost::OfflineHost;

    bool bypassed = false;
    std::vector<OutputMessage> midiOutput;  // the instrument's MIDI output, block by block
    float lastPeak = 0.0f;
    int64_t blocks = 0;
    std::vector<std::string> faults;
    // The host's song moves on by each block it plays, the tail's blocks included: a band
    // that plays on by itself (a section, the chord memory) meets its bar lines there too.
    std::function<void (int)> transportMoves;

    // One block; afterwards its audio must be finite and bounded.
    void play (int numSamples, juce::MidiBuffer& midi)
    {
        block (numSamples, midi);
        if (transportMoves)
            transportMoves (numSamples);
        output.clear();  // kept above with the block each message came in
        for (const auto metadata : midi)
            midiOutput.push_back ({ blocks, metadata.samplePosition,
                                std::vector<uint8_t> (metadata.data, metadata.data + metadata.numBytes) });
        midi.clear();
        ++blocks;

        lastPeak = 0.0f;
        const auto& block = lastBlock();
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            for (int i = 0; i < numSamples; ++i)
            {
                const float x = block.getSample (ch, i);
                if (! (std::abs (x) <= outputBound))
                {
                    fault ("output not finite or out of bounds in block " + std::to_string (blocks - 1));
                    return;
                }
                lastPeak = std::max (lastPeak, std::abs (x));
            }
    }

    void fault (std::string what)
    {
        if (faults.empty())
            faults.push_back (std::move (what));
    }

protected:
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        if (bypassed)
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);
    }
};

// What the player did with its hands: keys down on each channel, the channels it touched,
// the strip it holds in the window. A key counts as let go once its note-off came, or an
// all-notes-off or all-sound-off came on its channel (a keyboard's panic button, a
// sequencer that stops with one instead of a note-off for each key).
struct PlayerBooks
{
    std::array<bool, 16 * 128> keyDown {};
    std::array<bool, 16> channelUsed {};
    int windowStrip = -1, windowVariant = 0;
    // The computer keyboard's piano keys and strip keys held down in the window.
    std::array<bool, 128> windowNoteDown {};
    std::array<bool, 8> windowKeyStrip {};

    void follow (const uint8_t* data, int size)
    {
        if (size < 1 || data[0] < 0x80 || data[0] >= 0xf0)
            return;
        const int channel = data[0] & 0x0f, type = data[0] & 0xf0;
        channelUsed[(size_t) channel] = true;
        if (size < 3 || data[1] >= 0x80 || data[2] >= 0x80)
            return;
        if (type == 0x90 || type == 0x80)
            keyDown[(size_t) (channel * 128 + data[1])] = type == 0x90 && data[2] > 0;
        else if (type == 0xb0 && (data[1] == 120 || data[1] == 123))
            std::fill_n (keyDown.begin() + channel * 128, 128, false);
    }
};

//==============================================================================
// Note streams a receiver can follow, on each key of each channel: an on, then exactly one
// off, later than the on; no off without an on; no data byte of 0x80 or more. `when`
// orders the messages (a sample, or a tick); `sameInstant` tells an off that ends its note
// where it began. Returns the first fault in words, or nothing.
struct NoteStreamChecker
{
    std::string name;
    std::array<int64_t, 16 * 128> onAt;
    std::string fault;

    explicit NoteStreamChecker (std::string streamName) : name (std::move (streamName)) { onAt.fill (-1); }

    void add (const uint8_t* data, size_t size, int64_t when, const std::string& where)
    {
        if (! fault.empty() || size == 0 || data[0] < 0x80 || data[0] >= 0xf0)
            return;
        for (size_t i = 1; i < size; ++i)
            if (data[i] >= 0x80)
                return fail ("data byte of 0x80 or more " + where);
        const int type = data[0] & 0xf0;
        if ((type != 0x90 && type != 0x80) || size < 3)
            return;
        const int key = (data[0] & 0x0f) * 128 + data[1];
        const auto what = " (channel " + std::to_string ((data[0] & 0x0f) + 1) + ", note " + std::to_string (data[1])
                          + ") " + where;
        auto& on = onAt[(size_t) key];
        if (type == 0x90 && data[2] > 0)
        {
            if (on >= 0)
                return fail ("second note-on while the note sounds" + what);
            on = when;
        }
        else if (on < 0)
            return fail ("note-off without a note-on" + what);
        else if (on == when)
            return fail ("note of no length: its note-off at its note-on" + what);
        else
            on = -1;
    }

    // Every note must have ended.
    void finish()
    {
        for (size_t key = 0; key < onAt.size() && fault.empty(); ++key)
            if (onAt[key] >= 0)
                fail ("note never ended (channel " + std::to_string (key / 128 + 1) + ", note "
                      + std::to_string (key % 128) + ")");
    }

    void fail (const std::string& what) { fault = name + ": " + what; }
};

// The whole MIDI output of the session.
inline std::string outputFault (const std::vector<OutputMessage>& output)
{
    NoteStreamChecker checker ("MIDI output");
    // A block of no samples shares its start with the next block: the instant is the
    // block and the sample in it.
    for (const auto& m : output)
        checker.add (m.bytes.data(), m.bytes.size(), m.block * (1 << 20) + m.position,
                     "in block " + std::to_string (m.block) + " at " + std::to_string (m.position));
    if (checker.fault.empty())
        checker.finish();
    return checker.fault;
}

//==============================================================================
// The piano's three pedals as a receiver of one MIDI stream keeps them: the sustain's
// depth, sostenuto and soft pedal down or up; all sound off and all notes off lift all three.
struct PedalState
{
    int sustain = 0;
    bool sostenuto = false, soft = false;

    void follow (const uint8_t* data, size_t size)
    {
        if (size != 3 || (data[0] & 0xf0) != 0xb0 || data[1] >= 0x80 || data[2] >= 0x80)
            return;
        if (data[1] == 64)
            sustain = data[2];
        else if (data[1] == 66)
            sostenuto = data[2] >= 64;
        else if (data[1] == 67)
            soft = data[2] >= 64;
        else if (data[1] == 120 || data[1] == 123)
            *this = {};
    }

    std::string describe() const
    {
        return "sustain " + std::to_string (sustain) + ", sostenuto " + (sostenuto ? "down" : "up") + ", soft "
               + (soft ? "down" : "up");
    }
    bool operator== (const PedalState& o) const { return sustain == o.sustain && sostenuto == o.sostenuto && soft == o.soft; }
    bool operator!= (const PedalState& o) const { return ! (*this == o); }
};

inline bool isNoteOn (const uint8_t* data, size_t size)
{
    return size == 3 && (data[0] & 0xf0) == 0x90 && data[1] < 0x80 && data[2] < 0x80 && data[2] > 0;
}

// The take the window would write now: laid out as a MIDI file, written, read back, and
// followed note by note; its opening controllers played into a fresh piano must leave that
// piano's pedals where the engine's stood just before the take's first note.
inline std::string takeFault (TessarelProcessor& processor, const std::vector<TimedMessage>& engineEvents)
{
    const auto& take = processor.currentTake();
    if (! take.hasNotes())
        return {};

    juce::MemoryOutputStream written;
    if (! take.toMidiFile().writeTo (written))
        return "take: the MIDI file could not be written";
    juce::MidiFile file;
    juce::MemoryInputStream in (written.getData(), written.getDataSize(), false);
    // Read as written: the framework would otherwise end a repeated note-on for us.
    if (! file.readFrom (in, false) || file.getNumTracks() != 1)
        return "take: the MIDI file does not read back as one track";

    NoteStreamChecker checker ("take");
    PedalState opening;
    bool opened = false;
    const auto& track = *file.getTrack (0);
    for (int i = 0; i < track.getNumEvents() && checker.fault.empty(); ++i)
    {
        const auto& m = track.getEventPointer (i)->message;
        const auto* data = m.getRawData();
        const auto size = (size_t) m.getRawDataSize();
        if (m.isMetaEvent() || m.isSysEx())
            continue;
        opened = opened || isNoteOn (data, size);
        if (! opened)
            opening.follow (data, size);
        checker.add (data, size, (int64_t) m.getTimeStamp(),
                     "at tick " + std::to_string ((int64_t) m.getTimeStamp()));
    }
    if (checker.fault.empty())
        checker.finish();
    if (! checker.fault.empty())
        return checker.fault;

    // The take holds the last notesInTake note-ons the engine played; the piano's pedals
    // just before the first of them.
    int notesInTake = 0;
    for (const auto& e : take.getEvents())
        notesInTake += e.kind == CapturedEvent::Kind::message && isNoteOn (e.bytes.data(), e.size) ? 1 : 0;
    int notesPlayed = 0;
    for (const auto& e : engineEvents)
        notesPlayed += isNoteOn (e.bytes.data(), e.bytes.size()) ? 1 : 0;

    PedalState piano;
    int notesBefore = notesPlayed - notesInTake;
    for (const auto& e : engineEvents)
    {
        if (isNoteOn (e.bytes.data(), e.bytes.size()) && notesBefore-- == 0)
            break;
        piano.follow (e.bytes.data(), e.bytes.size());
    }
    if (opening != piano)
        return "take: opens with " + opening.describe() + " but the piano was under " + piano.describe()
               + " when its first note played";
    return {};
}

//==============================================================================
// How the instrument stands when nothing should sound; a fault in words, or nothing.
inline std::string stillSounding (TessarelProcessor& p, const SessionHost& host)
{
    const auto status = p.getStatus();
    if (status.activeStrip != -1)
        return "a strip is still held after every key and click was let go (active strip "
               + std::to_string (status.activeStrip) + ")";
    if (p.getPerformer().getHeldStrip() != -1)
        return "the performer still holds strip " + std::to_string (p.getPerformer().getHeldStrip());
    for (int note = 0; note < 128; ++note)
        if (p.getPerformer().isNoteOn (note))
            return "the accompaniment still sounds note " + std::to_string (note);
    if (auto* engine = p.getEngine())
    {
        for (int note = 0; note < 128; ++note)
            if (engine->getDampers().isKeyDown (note))
                return "the engine still has key " + std::to_string (note) + " down";
        if (engine->countActiveVoices() > 0)
            return std::to_string (engine->countActiveVoices()) + " engine voices still sound after "
                   + std::to_string ((int) longestTailSeconds) + " s";
        if (engine->countReleaseSounds() > 0)
            return "release sounds still play";
    }
    if (host.lastPeak >= silence)
        return "output still at " + std::to_string (20.0 * std::log10 (host.lastPeak)) + " dBFS";
    return {};
}

// Plays on in blocks of `blockSize` until nothing sounds, for at most the longest tail;
// the last few blocks must all be silent. A strip still held past the release wait will
// never go quiet, so the wait ends there.
inline void playUntilQuiet (SessionHost& host, int blockSize, juce::MidiBuffer& midi)
{
    auto& p = host.processor;
    const auto rate = host.getSampleRate();
    int quietBlocks = 0;
    const auto longest = (int64_t) ((longestTailSeconds + longestSectionSeconds) * rate);
    for (int64_t played = 0; played < longest && host.faults.empty(); played += blockSize)
    {
        host.play (blockSize, midi);
        const auto* engine = p.getEngine();
        const bool idle = (engine == nullptr || (engine->countActiveVoices() == 0 && engine->countReleaseSounds() == 0))
                          && ! p.getArranger().isActive();
        quietBlocks = idle && host.lastPeak < silence ? quietBlocks + 1 : 0;
        if (quietBlocks >= 4)
            return;
        // A section plays out (an ending stops the band, an intro or a fill hands over); only
        // then can a strip still held be told from one that plays on.
        if (played > (int64_t) rate && p.getPerformer().getHeldStrip() >= 0 && ! p.getArranger().isActive())
            return;
    }
}

// The end of a session: every key and pedal let go, the window's strip released, the bypass
// ended; then the instrument plays on until quiet and is judged. The first fault found goes
// into host.faults.
inline void finishSession (SessionHost& host, PlayerBooks& books, int blockSize)
{
    auto& p = host.processor;
    juce::MidiBuffer midi;
    for (int key = 0; key < 16 * 128; ++key)
        if (books.keyDown[(size_t) key])
            midi.addEvent (juce::MidiMessage::noteOff (key / 128 + 1, key % 128), 0);
    for (int channel = 0; channel < 16; ++channel)
        if (books.channelUsed[(size_t) channel])
            for (int controller : { 64, 66, 67 })
                midi.addEvent (juce::MidiMessage::controllerEvent (channel + 1, controller, 0), 0);
    if (books.windowStrip >= 0)
        p.pushStripEvent (books.windowStrip, books.windowVariant, false);
    for (int note = 0; note < 128; ++note)
        if (books.windowNoteDown[(size_t) note])
            p.pushPianoKey (note, false);
    for (int s = 0; s < 8; ++s)
        if (books.windowKeyStrip[(size_t) s])
            p.pushStripEvent (s, 0, false);
    books = {};
    host.bypassed = false;
    // The chord memory keeps a chord the hands let go of playing on by design: the end lets
    // go of it too, by turning "hold" off.
    setParameter (p, ParamIDs::hold, 0.0f);

    playUntilQuiet (host, blockSize, midi);
    if (! host.faults.empty())
        return;
    if (auto fault = stillSounding (p, host); ! fault.empty())
        return host.fault (fault);

    // Whether a colour key was left down shows only on the next chord: one strip press in
    // chord mode must play the latched colour.
    setParameter (p, ParamIDs::notes, 0.0f);
    p.pushStripEvent (0, 0, true);
    host.play (blockSize, midi);
    const int latched = parameterInfo (Param::colour).entryFor ((int) p.apvts.getRawParameterValue (ParamIDs::colour)->load());
    const int held = (int) p.getPerformer().getHeldColour();
    p.pushStripEvent (0, 0, false);
    if (held != latched)
        return host.fault ("the next chord plays colour " + std::to_string (held) + ", not the latched colour "
                           + std::to_string (latched) + ": a colour key is still down");
    playUntilQuiet (host, blockSize, midi);
    if (! host.faults.empty())
        return;
    if (auto fault = stillSounding (p, host); ! fault.empty())
        return host.fault ("after one more chord: " + fault);

    if (auto fault = outputFault (host.midiOutput); ! fault.empty())
        return host.fault (fault);
    if (auto fault = takeFault (p, host.events); ! fault.empty())
        return host.fault (fault);
}

} // namespace tessarel::session
