#pragma once

#include <cstddef>
#include <vector>

namespace tessarel
{

// The pitch wheel (two semitones each way) and the mod wheel's vibrato, turned into a pitch
// factor for every frame. The factor moves only every 16 frames, and the voices want long
// stretches at one step, so each render also marks the runs where it stays the same.
// Audio thread, once its capacity is set.
class PitchWheels
{
public:
    static constexpr float bendRange = 2.0f;  // semitones at either end of the wheel

    void setBend (int bend14) noexcept;           // 0 .. 16383, 8192 at rest
    void setModWheel (int value) noexcept;        // 0 .. 127
    void ensureCapacity (int frames);

    // The factor of each of the next `numFrames` frames, and the runs it stays the same in.
    void compute (int numFrames, double sampleRate) noexcept;
    int numRuns() const noexcept { return runCount; }
    // Run r covers frames [runStart (r), runStart (r + 1)); runStart (numRuns()) is the end.
    int runStart (int run) const noexcept { return runStarts[(size_t) run]; }
    float ratioAt (int frame) const noexcept { return ratio[(size_t) frame]; }

    float getBend() const noexcept { return bend; }
    float getModWheel() const noexcept { return modWheel; }
    double getVibratoPhase() const noexcept { return vibratoPhase; }

private:
    float bend = 0.0f;       // semitones
    float modWheel = 0.0f;   // 0 .. 1
    double vibratoPhase = 0.0;
    std::vector<float> ratio;
    std::vector<int> runStarts;
    int runCount = 0;
};

} // namespace tessarel
