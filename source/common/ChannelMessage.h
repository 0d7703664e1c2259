#pragma once

#include <cstdint>

namespace tessarel
{

// What one MIDI channel message means to this instrument. Routing, the engine, the take's
// controllers in force and the capture all read messages through this one classifier, so
// they can never disagree about what a byte says (a pedal, a panic, a reset of the
// controllers, a note-on of velocity 0).
enum class MessageKind : uint8_t
{
    invalid,            // not a channel message, cut short, or a data byte of 0x80 or more
    noteOn,             // velocity 1..127
    noteOff,            // a note-off, or a note-on of velocity 0
    sustain,            // controller 64
    sostenuto,          // controller 66
    softPedal,          // controller 67
    modWheel,           // controller 1
    allSoundOff,        // controller 120
    resetControllers,   // controller 121
    allNotesOff,        // controller 123
    modeChange,         // controllers 124..127: omni and mono/poly
    otherController,    // every other controller, local control (122) included
    pitchBend,
    otherChannelMessage // key and channel pressure, program change
};

struct ChannelMessage
{
    MessageKind kind = MessageKind::invalid;
    uint8_t channel = 0;  // 0..15
    uint8_t data1 = 0;    // the key, the controller number, the bend's low bits
    uint8_t data2 = 0;    // the velocity, the controller value, the bend's high bits

    bool isValid() const noexcept { return kind != MessageKind::invalid; }
    bool isNote() const noexcept { return kind == MessageKind::noteOn || kind == MessageKind::noteOff; }
    bool isController() const noexcept
    {
        return kind >= MessageKind::sustain && kind <= MessageKind::otherController;
    }
    // The controllers that end sound: all sound off and all notes off, a panic on any channel.
    bool isPanic() const noexcept { return kind == MessageKind::allSoundOff || kind == MessageKind::allNotesOff; }
    // The bend as a 14-bit value, 8192 at rest.
    int bend14() const noexcept { return data1 | (data2 << 7); }
};

// Reads one message of `size` bytes. System messages (0xf0 and up) and running status are
// not channel messages here: the host hands over whole messages, each with its status byte.
constexpr ChannelMessage classifyMessage (const uint8_t* data, int size) noexcept
{
    if (data == nullptr || size < 1 || data[0] < 0x80 || data[0] >= 0xf0)
        return {};

    const int type = data[0] & 0xf0;
    const int length = (type == 0xc0 || type == 0xd0) ? 2 : 3;
    if (size < length)
        return {};
    for (int i = 1; i < length; ++i)
        if (data[i] >= 0x80)
            return {};

    ChannelMessage m;
    m.channel = (uint8_t) (data[0] & 0x0f);
    m.data1 = data[1];
    m.data2 = length == 3 ? data[2] : 0;

    switch (type)
    {
        case 0x90: m.kind = m.data2 > 0 ? MessageKind::noteOn : MessageKind::noteOff; break;
        case 0x80: m.kind = MessageKind::noteOff; break;
        case 0xe0: m.kind = MessageKind::pitchBend; break;
        case 0xb0:
            switch (m.data1)
            {
                case 1:   m.kind = MessageKind::modWheel; break;
                case 64:  m.kind = MessageKind::sustain; break;
                case 66:  m.kind = MessageKind::sostenuto; break;
                case 67:  m.kind = MessageKind::softPedal; break;
                case 120: m.kind = MessageKind::allSoundOff; break;
                case 121: m.kind = MessageKind::resetControllers; break;
                case 123: m.kind = MessageKind::allNotesOff; break;
                default:  m.kind = m.data1 >= 124 ? MessageKind::modeChange : MessageKind::otherController; break;
            }
            break;
        default: m.kind = MessageKind::otherChannelMessage; break;
    }
    return m;
}

} // namespace tessarel
