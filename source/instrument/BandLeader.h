#pragma once

#include "harmony/Arranger.h"
#include "harmony/Performer.h"
#include "harmony/StepClock.h"
#include "harmony/StyleTable.h"
#include "instrument/InstrumentStatus.h"
#include "instrument/ParameterTable.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>

namespace tessarel
{

// Leads the band through a song: it runs the step clock over the block, plays the pattern
// or the section in force at each step, tells the arranger the bar lines as the clock
// crosses them, keeps the chord memory ("hold"), and takes the requests for sections from
// the window, the host's automation and the keyboard's section controllers. The instrument
// core hands it the block; it touches the performer and the clock only on the audio thread.
class BandLeader
{
public:
    // A pattern, and every section, spans a bar of four quarter notes.
    static constexpr double beatsPerBar = 4.0;

    BandLeader (Performer& performerToLead, StepClock& clockToRun, StatusBoard& board)
        : performer (performerToLead), clock (clockToRun), status (board)
    {
    }

    // What one block gives the band: the strip context, the selection, the clock's view of
    // the block and how far the clock has run in it.
    struct Block
    {
        StripContext& context;
        const PatternSelection& selection;
        const StepClock::Block& clockBlock;
        int& clockReached;
        bool hold = false;
    };

    // Any thread (the window's buttons): the section is asked for at the next block's start.
    // A later request before then takes its place.
    void askFromWindow (Section section) noexcept { windowRequest.store ((int) section, std::memory_order_release); }

    // The start of a block: memory let go when "hold" went off, a card change under the
    // playing band, and the requests of the window and of the host's automation.
    void beginBlock (Block& block, const ParameterSnapshot& params);

    // A section asked for at samplePos; the clock has run up to there.
    void ask (Block& block, Section section, int samplePos);

    // Runs the clock from block.clockReached to spanEnd, playing every step in force and
    // handling the bar lines on the way.
    void runClockUntil (Block& block, int spanEnd);

    // Sets the strip context for a press or release now: whether the band steps (a pattern
    // or a section plays) and whether a new chord keeps the bar running.
    void prepareContext (Block& block) const noexcept;

    // A press restarted the own clock: the bar lines count from there.
    void clockRestarted() noexcept { lastBar = noBar; }

    // Everything stops (panic, bypass, a host that stops): no section plays or waits. The
    // host's automation is read afresh, so a restored state's switches ask for nothing.
    void clear() noexcept;

    // The section starts of the last block (for the take's markers): the section and its
    // sample, in time order.
    struct SectionStart
    {
        Section section;
        int samplePos;
    };
    static constexpr int mostStartsPerBlock = 8;
    int sectionStartCount() const noexcept { return startCount; }
    const SectionStart& sectionStart (int i) const noexcept { return starts[(size_t) i]; }

    const Arranger& getArranger() const noexcept { return arranger; }

private:
    static constexpr int64_t noBar = std::numeric_limits<int64_t>::min();

    double positionAt (const Block& block, int samplePos) const noexcept;
    int64_t barAt (const Block& block, double ppq) const noexcept;
    bool bandPlaying (const Block& block) const noexcept;
    void follow (Block& block, const Arranger::Outcome& outcome, int samplePos);
    void stopBand (Block& block, int samplePos);
    void publish() noexcept;

    Performer& performer;
    StepClock& clock;
    StatusBoard& status;
    Arranger arranger;

    int64_t lastBar = noBar;  // the bar line handled last
    const StylePattern* lastPattern = nullptr;
    std::array<bool, numSections> switchesOn {};
    bool readSwitchesAfresh = true;
    std::atomic<int> windowRequest { Arranger::none };

    std::array<SectionStart, mostStartsPerBlock> starts {};
    int startCount = 0;
};

} // namespace tessarel
