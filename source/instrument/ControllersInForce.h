#pragma once

#include "common/ChannelMessage.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tessarel
{

// The controllers that shape how the next note sounds: the three pedals, the modulation wheel
// and the pitch bend, as the piano has them. The piano is one instrument on every channel,
// so each controller has one value, the one its last message set, kept with the channel that
// message came on. A take that starts in the middle of a performance opens with them, so its
// first note sounds as it did when it was played, with each on the channel it was played on.
// Plain values, no allocation: the audio thread keeps one too.
class ControllersInForce
{
public:
    // The controllers kept, by controller number; the pitch bend comes after them.
    static constexpr std::array<uint8_t, 4> numbers { 1, 64, 66, 67 };
    static constexpr int centredBend = 8192;

    // Follows one channel message as the piano obeys it: all sound off and all notes off, on
    // any channel, lift the three pedals; a reset of all controllers puts the wheels and the
    // pedals back at rest. Notes and other controllers change nothing.
    void follow (const uint8_t* bytes, int size) noexcept
    {
        const auto message = classifyMessage (bytes, size);
        if (message.kind == MessageKind::pitchBend)
        {
            bend = { (uint16_t) message.bend14(), message.channel };
        }
        else if (message.kind == MessageKind::resetControllers)
        {
            reset();
        }
        else if (message.isPanic())
        {
            for (size_t i = 0; i < numbers.size(); ++i)
                if (numbers[i] != 1)
                    values[i].value = 0;
        }
        else if (message.isController())
        {
            for (size_t i = 0; i < numbers.size(); ++i)
                if (message.data1 == numbers[i])
                    values[i] = { message.data2, message.channel };
        }
    }

    // Calls send (status, data1, data2) for every controller away from its rest position.
    template <typename Fn>
    void forEachInForce (Fn&& send) const
    {
        for (size_t i = 0; i < numbers.size(); ++i)
            if (values[i].value != 0)
                send ((uint8_t) (0xb0 | values[i].channel), numbers[i], (uint8_t) values[i].value);
        if (bend.value != centredBend)
            send ((uint8_t) (0xe0 | bend.channel), (uint8_t) (bend.value & 0x7f), (uint8_t) (bend.value >> 7));
    }

    int countInForce() const noexcept
    {
        int count = 0;
        forEachInForce ([&] (uint8_t, uint8_t, uint8_t) { ++count; });
        return count;
    }

    void reset() noexcept
    {
        values = {};
        bend = { centredBend, 0 };
    }

private:
    struct Held
    {
        uint16_t value = 0;
        uint8_t channel = 0;
    };
    std::array<Held, numbers.size()> values {};
    Held bend { centredBend, 0 };
};

} // namespace tessarel
