#pragma once

// A session as bytes: what a player, the window and a host do to the instrument over a few
// seconds, one operation after another, simple enough to write by hand. The session fuzzer
// reads its inputs this way, and the tests write scripted sessions with SessionScript.
//
// Two bytes open it: the sample rate (rates[b % 4]) and the prepared block size
// (blockSizes[b % 8]). Then operations, each an opcode byte (b % 10) and its arguments; a
// missing byte reads as 0.
//
//   0 key k v p        a key on channel 1; k < 128 is the key, k >= 128 a key of the strip
//                      zone, 48 + (k & 15) % 13. v: 1..127 a note-on at that velocity, 0 a
//                      note-on of velocity 0, 128 and up a note-off. p: where in the next
//                      block, p / 256 of it.
//   1 key c k v p      the same on channel (c & 15) + 1
//   2 controller c n v p   controller controllers[n % 9] (64 66 67 120 121 123, and the section
//                      buttons 80 81 82), value v & 127
//   3 strip s v press  the window's mouse: it lets go of the strip it holds, if any, and
//                      when `press` is odd presses strip s & 7 with variant v & 7
//   4 parameter i v    parameter i % count (host order) to a value it can take, from v
//   5 play d b         (d + 1) × 10 ms in blocks of b × 16 samples (b = 0: the prepared size),
//                      then the take as it stands is checked
//   6 transport m v    0 the host plays, 1 it stops, 2 jump to quarter v, 3 loop back
//                      (v % 8) + 1 bars, 4 tempo 40 + v, 5 no position (the own clock),
//                      6 no tempo stated
//   7 lifecycle w a b  0 bypass on, 1 bypass off, 2 reset, 3 release and prepare again at
//                      rates[a % 4] and blockSizes[b % 8], 4 save the state, 5 restore the
//                      saved state, 6 toggle non-realtime, 7 check the take now, 8 9 10 the
//                      window's intro, fill and ending buttons (w % 11)
//   8 an empty block   (a host's parameter-only call)
//   9 computer k press the window's computer keyboard: an even k is the piano key k / 2,
//                      an odd one the strip key of strip (k / 2) & 7; an odd `press` presses
//                      it (unless it is down), an even one lets it go (if it is down)
//
// A session plays at most eight seconds and at least two (it plays on at the end), then
// finishSession lets everything go and judges it. With SESSION_VERBOSE set in the
// environment, each session tells how long it played and how long its tail rang.

#include "SessionOracle.h"
#include "host/SetParameter.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>

namespace tessarel::session
{

constexpr double rates[] { 48000.0, 44100.0, 96000.0, 22050.0 };
constexpr int blockSizes[] { 512, 64, 128, 256, 441, 1024, 2048, 4096 };
constexpr uint8_t controllers[] { 64, 66, 67, 120, 121, 123, 80, 81, 82 };
constexpr int numControllers = (int) std::size (controllers);
constexpr double longestSessionSeconds = 8.0, shortestSessionSeconds = 2.0;
constexpr int mostOperations = 4000, mostPrepares = 8;

enum Op : uint8_t { key1, key, controller, strip, parameter, play, transport, lifecycle, emptyBlock, computerKey, numOps };
enum Life : uint8_t { bypassOn, bypassOff, reset, reprepare, saveState, restoreState, nonRealtime, checkTake,
                      windowIntro, windowFill, windowEnding, numLives };
enum Move : uint8_t { hostPlays, hostStops, jump, loopBack, tempo, ownClock, noTempo };

// Writes sessions in the format above, readably.
struct SessionScript
{
    std::vector<uint8_t> bytes { 0, 0 };

    SessionScript& at (int rateIndex, int blockIndex) { bytes[0] = (uint8_t) rateIndex; bytes[1] = (uint8_t) blockIndex; return *this; }
    SessionScript& op (std::initializer_list<int> b) { for (int x : b) bytes.push_back ((uint8_t) x); return *this; }
    SessionScript& down (int note, int velocity = 100, int where = 0) { return op ({ key1, note, velocity, where }); }
    SessionScript& up (int note, int where = 0) { return op ({ key1, note, 128, where }); }
    SessionScript& downOn (int channel, int note, int velocity = 100) { return op ({ key, channel - 1, note, velocity, 0 }); }
    SessionScript& upOn (int channel, int note) { return op ({ key, channel - 1, note, 128, 0 }); }
    SessionScript& cc (int channel, int which, int value) { return op ({ controller, channel - 1, which, value, 0 }); }
    SessionScript& click (int s, int variant, bool pressed) { return op ({ strip, s, variant, pressed ? 1 : 0 }); }
    SessionScript& param (Param p, int value) { return op ({ parameter, (int) p, value }); }
    SessionScript& wait (int tensOfMs, int block16 = 0) { return op ({ play, tensOfMs - 1, block16 }); }
    SessionScript& host (Move m, int value = 0) { return op ({ transport, m, value }); }
    SessionScript& life (Life w, int a = 0, int b = 0) { return op ({ lifecycle, w, a, b }); }
    SessionScript& pianoKey (int note, bool pressed) { return op ({ computerKey, note * 2, pressed ? 1 : 0 }); }
    SessionScript& stripKey (int s, bool pressed) { return op ({ computerKey, s * 2 + 1, pressed ? 1 : 0 }); }
};

// Controllers by their index in `controllers`.
enum Controller : uint8_t { sustainPedal, sostenutoPedal, softPedal, allSoundOff, resetAll, allNotesOff,
                            introButton, fillButton, endingButton };

// The raw value parameter `info` takes from the byte v.
inline float parameterValueFrom (const ParameterInfo& info, int v)
{
    using K = ParameterInfo::Kind;
    if (info.kind == K::continuous)
        return info.minimum + (info.maximum - info.minimum) * (float) v / 255.0f;
    if (info.kind == K::toggle)
        return (float) (v & 1);
    if (info.kind == K::integer)
        return info.minimum + (float) (v % ((int) (info.maximum - info.minimum) + 1));
    const int entries = std::max (info.labels.size(), 1);
    const int entry = v % entries;
    // The pattern list's last entry is Off, on the top step.
    if (info.param == Param::pattern && entry == entries - 1)
        return (float) patternOff;
    return (float) entry;
}

// Plays one session from its bytes on a fresh processor with `piano`; returns the faults
// found (none, or the first).
inline std::vector<std::string> playSession (const std::shared_ptr<orevan::Library>& piano, const uint8_t* data,
                                             size_t size)
{
    size_t at = 0;
    const auto next = [&] { return at < size ? data[at++] : (uint8_t) 0; };

    TessarelProcessor p (TessarelProcessor::Options::withoutSamples());
    p.installLibrary (piano);
    // The reverb's loops are most of the work per sample and none of the logic under test;
    // it starts off, and a session that turns it up gets it.
    setParameter (p, ParamIDs::reverb, 0.0f);

    double rate = rates[next() % 4];
    int prepared = blockSizes[next() % 8];
    SessionHost host (p, rate, prepared);
    TestTransport head;
    head.hasPosition = false;
    head.playing = false;
    host.setPlayHead (&head);
    host.transportMoves = [&] (int n)
    {
        if (head.hasPosition && head.playing && head.bpm)
            head.ppq += n * *head.bpm / 60.0 / rate;
    };

    PlayerBooks books;
    juce::MidiBuffer midi;
    juce::MemoryBlock saved;
    double seconds = 0.0;
    int prepares = 0;

    const auto deliver = [&] (int n)
    {
        // The books follow the keyboard in the order the block delivers it.
        juce::MidiBuffer placed;
        for (const auto metadata : midi)
        {
            placed.addEvent (metadata.data, metadata.numBytes, std::min (metadata.samplePosition, std::max (n - 1, 0)));
            books.follow (metadata.data, metadata.numBytes);
        }
        midi.swapWith (placed);
        host.play (n, midi);
        seconds += n / rate;
    };
    const auto addMidi = [&] (uint8_t status, uint8_t d1, uint8_t d2, uint8_t where)
    {
        const uint8_t bytes[] { status, d1, d2 };
        midi.addEvent (bytes, 3, where * prepared / 256);
    };
    const auto noteVelocity = [] (uint8_t v, uint8_t channelBits)
    {
        return std::pair<uint8_t, uint8_t> { (uint8_t) ((v >= 128 ? 0x80 : 0x90) | channelBits), (uint8_t) (v & 0x7f) };
    };
    const auto keyFrom = [] (uint8_t k) { return (uint8_t) (k < 128 ? k : 48 + (k & 15) % 13); };

    for (int ops = 0; at < size && ops < mostOperations && seconds < longestSessionSeconds && host.faults.empty(); ++ops)
    {
        const auto op = next() % numOps;
        switch (op)
        {
            case key1:
            case key:
            {
                const uint8_t channel = op == key ? (next() & 15) : 0;
                const auto k = keyFrom (next());
                const auto [status, velocity] = noteVelocity (next(), channel);
                addMidi (status, k, velocity, next());
                break;
            }
            case controller:
            {
                const uint8_t channel = next() & 15;
                const uint8_t number = controllers[next() % numControllers];
                const uint8_t value = next() & 127;
                addMidi ((uint8_t) (0xb0 | channel), number, value, next());
                break;
            }
            case strip:
            {
                // The mouse lets go of the strip it holds before it can press another.
                const int s = next() & 7, variant = next() & 7;
                const bool pressed = (next() & 1) != 0;
                if (books.windowStrip >= 0 && p.pushStripEvent (books.windowStrip, books.windowVariant, false))
                    books.windowStrip = -1;
                if (pressed && books.windowStrip < 0 && p.pushStripEvent (s, variant, true))
                {
                    books.windowStrip = s;
                    books.windowVariant = variant;
                }
                break;
            }
            case parameter:
            {
                const auto& info = parameterTable()[(size_t) (next() % numParameters)];
                setParameter (p, info.id, parameterValueFrom (info, next()));
                break;
            }
            case play:
            {
                const double length = (next() + 1) * 0.01;
                const int b = next();
                const int n = b == 0 ? prepared : std::min (prepared, b * 16);
                for (double end = seconds + length; seconds < end && host.faults.empty();)
                    deliver (n);
                // The window may write the take at any moment; a new take replaces the last.
                if (host.faults.empty())
                    if (auto fault = takeFault (p, host.events); ! fault.empty())
                        host.fault (fault);
                break;
            }
            case transport:
            {
                const int move = next() % 7, v = next();
                if (move == hostPlays)
                    head.hasPosition = head.playing = head.hasPpq = true;
                else if (move == hostStops)
                    head.playing = false;
                else if (move == jump)
                    head.ppq = v;
                else if (move == loopBack)
                    head.ppq = std::max (0.0, head.ppq - 4.0 * (v % 8 + 1));
                else if (move == tempo)
                    head.bpm = 40.0 + v;
                else if (move == ownClock)
                    head.hasPosition = false;
                else
                    head.bpm.reset();
                break;
            }
            case lifecycle:
            {
                const int what = next() % numLives, a = next(), b = next();
                if (what == bypassOn || what == bypassOff)
                    host.bypassed = what == bypassOn;
                else if (what == reset)
                    p.reset();
                else if (what == reprepare && prepares++ < mostPrepares)
                {
                    p.releaseResources();
                    rate = rates[a % 4];
                    prepared = blockSizes[b % 8];
                    host.prepare (rate, prepared);
                }
                else if (what == saveState)
                    p.getStateInformation (saved);
                else if (what == restoreState && saved.getSize() > 0)
                    p.setStateInformation (saved.getData(), (int) saved.getSize());
                else if (what == nonRealtime)
                    p.setNonRealtime (! p.isNonRealtime());
                else if (what == checkTake)
                {
                    if (auto fault = takeFault (p, host.events); ! fault.empty())
                        host.fault (fault);
                }
                else
                    p.requestSection ((Section) (what - windowIntro));
                break;
            }
            case computerKey:
            {
                // As the window plays the keys: a key already down does not press again.
                const int k = next();
                const bool pressed = (next() & 1) != 0;
                if ((k & 1) == 0)
                {
                    auto& down = books.windowNoteDown[(size_t) (k / 2)];
                    if (pressed != down && p.pushPianoKey (k / 2, pressed))
                        down = pressed;
                }
                else
                {
                    const int s = (k / 2) & 7;
                    auto& down = books.windowKeyStrip[(size_t) s];
                    if (pressed != down && p.pushStripEvent (s, 0, pressed))
                        down = pressed;
                }
                break;
            }
            case emptyBlock:
                deliver (0);
                break;
            default:
                break;
        }
    }

    // Long enough to cross a few bar lines whatever the bytes said.
    while (seconds < shortestSessionSeconds && host.faults.empty())
        deliver (prepared);
    if (host.faults.empty())
    {
        if (! midi.isEmpty())
            deliver (0);
        const auto before = host.position();
        finishSession (host, books, prepared);
        if (std::getenv ("SESSION_VERBOSE"))
            std::fprintf (stderr, "session %.2f s, tail %.2f s\n", seconds, (double) (host.position() - before) / rate);
    }
    return host.faults;
}

} // namespace tessarel::session
