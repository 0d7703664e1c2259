#include "sound/VoiceAllocator.h"

namespace tessarel
{

VoiceAllocator::VoiceAllocator (Voice* voiceSlots, int slotCount, int soundingLimit) noexcept
    : slots (voiceSlots), numSlots (slotCount), maxSounding (soundingLimit)
{
}

int VoiceAllocator::countSounding() const noexcept
{
    int sounding = 0;
    for (int i = 0; i < numSlots; ++i)
        sounding += slots[i].active && ! slots[i].stolen;
    return sounding;
}

bool VoiceAllocator::anyActive() const noexcept
{
    for (int i = 0; i < numSlots; ++i)
        if (slots[i].active)
            return true;
    return false;
}

Voice* VoiceAllocator::chooseVictim() const noexcept
{
    // A note started in this block has not sounded yet (its level is still 0), so it is
    // spared while any other note could go instead.
    Voice* victim = nullptr;
    float victimLoudness = 0.0f;
    for (const bool spareThisBlock : { true, false })
    {
        for (int i = 0; i < numSlots; ++i)
        {
            auto& v = slots[i];
            if (! v.active || v.stolen || (spareThisBlock && v.startBlock == block))
                continue;
            const float loudness = v.loudnessNow();
            if (victim == nullptr || loudness < victimLoudness || (loudness <= victimLoudness && v.serial < victim->serial))
            {
                victim = &v;
                victimLoudness = loudness;
            }
        }
        if (victim != nullptr)
            break;
    }
    return victim;
}

Voice* VoiceAllocator::freeSlot() const noexcept
{
    for (int i = 0; i < numSlots; ++i)
        if (! slots[i].active)
            return &slots[i];
    return nullptr;
}

Voice& VoiceAllocator::take (int note, float velocity) noexcept
{
    // The free slot is found before the steal: the stolen note keeps its own slot to fade in.
    Voice* free = freeSlot();

    if (countSounding() >= maxSounding)
        if (auto* victim = chooseVictim())
            victim->fadeOut ((float) (sampleRate * stealFadeSeconds));

    if (free == nullptr)
    {
        // Every spare slot is still fading a stolen note: the one nearest silence ends now.
        free = &slots[0];
        for (int i = 0; i < numSlots; ++i)
            if (slots[i].stolen && (! free->stolen || slots[i].level < free->level))
                free = &slots[i];
    }

    free->begin (note, velocity, block, ++serial);
    return *free;
}

} // namespace tessarel
