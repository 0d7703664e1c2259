#pragma once

#include "common/ChannelMessage.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tessarel
{

// The controllers that shape how the next note sounds, per channel: the three pedals, the
// modulation wheel and the pitch bend. A take that starts in the middle of a performance
// opens with them, so its first note sounds as it did when it was played. Plain values, no
// allocation: the audio thread keeps one too.
class ControllersInForce
{
public:
    // The controllers kept, by controller number; the pitch bend comes after them.
    static constexpr std::array<uint8_t, 4> numbers { 1, 64, 66, 67 };
    static constexpr int centredBend = 8192;

    // Follows one channel message (note messages and other controllers change nothing).
    void follow (const uint8_t* bytes, int size) noexcept
    {
        const auto message = classifyMessage (bytes, size);
        auto& channel = channels[message.channel];
        if (message.kind == MessageKind::pitchBend)
            channel.bend = (uint16_t) message.bend14();
        else if (message.kind == MessageKind::resetControllers)
            channel = {};
        else if (message.isController())
            for (size_t i = 0; i < numbers.size(); ++i)
                if (message.data1 == numbers[i])
                    channel.values[i] = message.data2;
    }

    // Calls send (status, data1, data2) for every controller away from its rest position,
    // channel by channel.
    template <typename Fn>
    void forEachInForce (Fn&& send) const
    {
        for (size_t c = 0; c < channels.size(); ++c)
        {
            const auto& channel = channels[c];
            for (size_t i = 0; i < numbers.size(); ++i)
                if (channel.values[i] != 0)
                    send ((uint8_t) (0xb0 | c), numbers[i], channel.values[i]);
            if (channel.bend != centredBend)
                send ((uint8_t) (0xe0 | c), (uint8_t) (channel.bend & 0x7f), (uint8_t) (channel.bend >> 7));
        }
    }

    int countInForce() const noexcept
    {
        int count = 0;
        forEachInForce ([&] (uint8_t, uint8_t, uint8_t) { ++count; });
        return count;
    }

    void reset() noexcept { channels = {}; }

private:
    struct Channel
    {
        std::array<uint8_t, numbers.size()> values {};
        uint16_t bend = centredBend;
    };
    std::array<Channel, 16> channels {};
};

} // namespace tessarel
