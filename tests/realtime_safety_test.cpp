// What the audio thread does besides making sound. After prepareToPlay, a block must not
// allocate, free or wait on anything, not even for a moment: the engine found its sample
// sets when it was built, so a note-on takes no lock. This file counts those calls on the
// thread running processBlock while the instrument is driven hard: a pedalled storm over
// all 64 voices, the pianist's three pedals at every depth with the controls moving,
// every pattern in every voicing, tempo changes and host jumps, every common sample rate
// and block sizes from 1 to 16384.
//
// The counting replaces the C allocation functions and puts itself in front of the
// blocking pthread calls for the whole test program. Only calls made while the calling
// thread is marked as the audio thread (inside processBlock, here) are counted, so the
// rest of the suite is unaffected. Under a sanitizer, whose runtime owns those symbols,
// allocations and frees are counted through its allocation hooks and blocking calls are
// not seen.

#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>

#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define TESSAREL_AUDIT_WITH_SANITIZER 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define TESSAREL_AUDIT_WITH_SANITIZER 1
#endif

#if TESSAREL_AUDIT_WITH_SANITIZER
 #include <sanitizer/allocator_interface.h>
#else
 #include <dlfcn.h>
 #include <pthread.h>
 #include <sched.h>
 #include <semaphore.h>
 #include <time.h>
 #include <unistd.h>
#endif

//==============================================================================
namespace
{
// Plain static thread-local storage: reading it never allocates, so the allocation
// functions below may look at it.
thread_local bool onAudioThread = false;
std::atomic<long> allocationCount { 0 }, freeCount { 0 }, blockingCount { 0 };

inline void countAllocation() noexcept { if (onAudioThread) allocationCount.fetch_add (1, std::memory_order_relaxed); }
inline void countFree (const void* p) noexcept { if (onAudioThread && p != nullptr) freeCount.fetch_add (1, std::memory_order_relaxed); }
[[maybe_unused]] inline void countBlocking() noexcept { if (onAudioThread) blockingCount.fetch_add (1, std::memory_order_relaxed); }
} // namespace

#if TESSAREL_AUDIT_WITH_SANITIZER

namespace
{
void mallocHook (const volatile void*, size_t) { countAllocation(); }
void freeHook (const volatile void* p) { countFree (const_cast<const void*> (p)); }
[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (mallocHook, freeHook);
constexpr bool seesBlockingCalls = false;
} // namespace

#else

// glibc's own allocator, under the names it exports for exactly this purpose.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);
extern "C" void* __libc_valloc (size_t);
extern "C" void* __libc_pvalloc (size_t);
extern "C" void __libc_free (void*);

extern "C"
{
void* malloc (size_t n) noexcept { countAllocation(); return __libc_malloc (n); }
void* calloc (size_t count, size_t n) noexcept { countAllocation(); return __libc_calloc (count, n); }
void* memalign (size_t alignment, size_t n) noexcept { countAllocation(); return __libc_memalign (alignment, n); }
void* aligned_alloc (size_t alignment, size_t n) noexcept { countAllocation(); return __libc_memalign (alignment, n); }
void* valloc (size_t n) noexcept { countAllocation(); return __libc_valloc (n); }
void* pvalloc (size_t n) noexcept { countAllocation(); return __libc_pvalloc (n); }
void free (void* p) noexcept { countFree (p); __libc_free (p); }

void* realloc (void* p, size_t n) noexcept
{
    if (p == nullptr || n != 0)
        countAllocation();
    if (p != nullptr && n == 0)
        countFree (p);
    return __libc_realloc (p, n);
}

int posix_memalign (void** out, size_t alignment, size_t n) noexcept
{
    countAllocation();
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return 22;  // EINVAL
    void* p = __libc_memalign (alignment, n);
    if (p == nullptr && n != 0)
        return 12;  // ENOMEM
    *out = p;
    return 0;
}
}

namespace
{
// The next definition of a function after ours, looked up once.
template <typename Fn>
Fn realFunction (std::atomic<Fn>& cache, const char* name) noexcept
{
    auto fn = cache.load (std::memory_order_acquire);
    if (fn == nullptr)
    {
        fn = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
        cache.store (fn, std::memory_order_release);
    }
    return fn;
}
constexpr bool seesBlockingCalls = true;
} // namespace

// The C library declares some of these as not throwing and others (cancellation points)
// without that promise; each is redeclared here exactly as it was declared there.
#define TESSAREL_FORWARD_BLOCKING(ret, name, params, args, ...)         \
    extern "C" ret name params __VA_ARGS__                              \
    {                                                                   \
        static std::atomic<ret (*) params> real { nullptr };            \
        countBlocking();                                                \
        return realFunction (real, #name) args;                         \
    }

TESSAREL_FORWARD_BLOCKING (int, pthread_mutex_lock, (pthread_mutex_t* m), (m), noexcept)
TESSAREL_FORWARD_BLOCKING (int, pthread_mutex_timedlock, (pthread_mutex_t* m, const struct timespec* t), (m, t), noexcept)
TESSAREL_FORWARD_BLOCKING (int, pthread_mutex_clocklock, (pthread_mutex_t* m, clockid_t c, const struct timespec* t), (m, c, t), noexcept)
TESSAREL_FORWARD_BLOCKING (int, pthread_rwlock_rdlock, (pthread_rwlock_t* l), (l), noexcept)
TESSAREL_FORWARD_BLOCKING (int, pthread_rwlock_wrlock, (pthread_rwlock_t* l), (l), noexcept)
TESSAREL_FORWARD_BLOCKING (int, pthread_rwlock_timedrdlock, (pthread_rwlock_t* l, const struct timespec* t), (l, t), noexcept)
TESSAREL_FORWARD_BLOCKING (int, pthread_rwlock_timedwrlock, (pthread_rwlock_t* l, const struct timespec* t), (l, t), noexcept)
TESSAREL_FORWARD_BLOCKING (int, pthread_spin_lock, (pthread_spinlock_t* l), (l), noexcept)
TESSAREL_FORWARD_BLOCKING (int, sched_yield, (), (), noexcept)
TESSAREL_FORWARD_BLOCKING (int, pthread_cond_wait, (pthread_cond_t* c, pthread_mutex_t* m), (c, m))
TESSAREL_FORWARD_BLOCKING (int, pthread_cond_timedwait, (pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t), (c, m, t))
TESSAREL_FORWARD_BLOCKING (int, pthread_cond_clockwait, (pthread_cond_t* c, pthread_mutex_t* m, clockid_t k, const struct timespec* t), (c, m, k, t))
TESSAREL_FORWARD_BLOCKING (int, pthread_join, (pthread_t t, void** r), (t, r))
TESSAREL_FORWARD_BLOCKING (int, sem_wait, (sem_t* s), (s))
TESSAREL_FORWARD_BLOCKING (int, sem_timedwait, (sem_t* s, const struct timespec* t), (s, t))
TESSAREL_FORWARD_BLOCKING (int, nanosleep, (const struct timespec* t, struct timespec* r), (t, r))
TESSAREL_FORWARD_BLOCKING (int, clock_nanosleep, (clockid_t c, int f, const struct timespec* t, struct timespec* r), (c, f, t, r))
TESSAREL_FORWARD_BLOCKING (int, usleep, (useconds_t u), (u))

#endif

//==============================================================================
namespace
{
using namespace tessarel;
using namespace tessarel::testing;

struct AuditCounts
{
    long allocations = 0, frees = 0, blockingCalls = 0;
};

// Counts what the calling thread does between construction and stop().
class AudioThreadAudit
{
public:
    AudioThreadAudit() noexcept
        : allocations (allocationCount.load()), frees (freeCount.load()), blocking (blockingCount.load())
    {
        onAudioThread = true;
    }

    ~AudioThreadAudit() { onAudioThread = false; }

    AuditCounts stop() noexcept
    {
        onAudioThread = false;
        return { allocationCount.load() - allocations, freeCount.load() - frees, blockingCount.load() - blocking };
    }

private:
    long allocations, frees, blocking;
};

// Keeps the compiler from proving an allocation unnecessary.
void* volatile escape = nullptr;

// The offline host with the instrument's side of every block audited. The host prepares
// whatever a block needs (buffers, the MIDI list, room for what it records) before the
// block, so whatever is counted inside processBlock is the instrument's own doing.
class AuditedHost final : public ProcessorHarness
{
public:
    AuditedHost() { processor.installLibrary (piano()); }

    void add (int offset, std::initializer_list<uint8_t> bytes) { pending.push_back ({ offset, bytes }); }

    // One block of n samples with whatever was added since the last one.
    void playBlock (int n)
    {
        block (n, pending);
        pending.clear();
        ++blocks;

        if (head.playing && head.hasPosition)
            head.ppq += n * head.bpm.value_or (120.0) / 60.0 / getSampleRate();
        if (auto* engine = processor.getEngine())
            mostVoices = std::max (mostVoices, engine->countActiveVoices());
        for (int ch = 0; ch < lastBlock().getNumChannels(); ++ch)
            for (int i = 0; i < n; ++i)
                if (! std::isfinite (lastBlock().getSample (ch, i)))
                    ++nonFiniteSamples;
        for (const auto& e : events)
            noteOnsHeard += e.isNoteOn() ? 1 : 0;
        events.clear();
        output.clear();
    }

    // Runs the given number of samples in blocks of n (the last one shorter).
    void run (int64_t samples, int n)
    {
        for (int64_t done = 0; done < samples; done += n)
            playBlock ((int) std::min<int64_t> (n, samples - done));
    }

    void followHost() { setPlayHead (&head); }

    void expectQuiet (const char* scenario) const
    {
        SCOPED_TRACE (scenario);
        EXPECT_GT (blocks, 0);
        EXPECT_EQ (totals.allocations, 0);
        EXPECT_EQ (totals.frees, 0);
        EXPECT_GT (noteOnsHeard, 0);
        EXPECT_EQ (totals.blockingCalls, 0);
        EXPECT_EQ (nonFiniteSamples, 0);
        std::printf ("[ audio    ] %s: %ld blocks, %ld note-ons, %ld allocations, %ld frees, %ld blocking calls%s\n",
                     scenario, blocks, noteOnsHeard, totals.allocations, totals.frees, totals.blockingCalls,
                     seesBlockingCalls ? "" : " (not counted in this build)");
    }

    static const std::shared_ptr<orevan::Library>& piano()
    {
        static const auto library = SyntheticPiano().make();
        return library;
    }

    TestTransport head;
    AuditCounts totals;
    long blocks = 0;
    long noteOnsHeard = 0;
    long nonFiniteSamples = 0;
    int mostVoices = 0;

protected:
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        AudioThreadAudit audit;
        ProcessorHarness::process (buffer, midi);
        const auto counted = audit.stop();
        totals.allocations += counted.allocations;
        totals.frees += counted.frees;
        totals.blockingCalls += counted.blockingCalls;
    }

private:
    std::vector<TimedMessage> pending;
};

uint8_t velocityFor (int i) { return (uint8_t) (1 + (i * 37) % 127); }
} // namespace

//==============================================================================
TEST (RealtimeSafety, TheAuditSeesAllocationsAndWaitsOnTheAudioThreadOnly)
{
    std::mutex mutex;
    AudioThreadAudit audit;
    escape = std::malloc (64);
    std::free (escape);
    escape = new std::vector<int> (100);
    delete static_cast<std::vector<int>*> (escape);
    mutex.lock();
    mutex.unlock();
    std::thread other ([] { escape = std::malloc (16); std::free (escape); });
    const auto counted = audit.stop();
    other.join();

    // Two allocations and two frees each here (the vector and its storage); the thread's
    // own allocations are not the audio thread's, but starting it allocates its stack.
    EXPECT_GE (counted.allocations, 4);
    EXPECT_GE (counted.frees, 3);
    if (seesBlockingCalls)
    {
        EXPECT_GE (counted.blockingCalls, 1);
    }
}

TEST (RealtimeSafety, PedalledStormOverAllSixtyFourVoices)
{
    AuditedHost host;
    host.prepare (48000.0, 512);
    host.set ("pattern", 2);  // Piano Pop under the storm
    host.set ("style", 0);

    for (int b = 0; b < 400; ++b)
    {
        // Three new keys a block across the whole keyboard, released at once: the pedal
        // (the "sustain" parameter, on) keeps them all ringing.
        for (int k = 0; k < 3; ++k)
        {
            const int i = b * 3 + k;
            const uint8_t note = (uint8_t) (21 + (i * 29) % 88);
            host.add (k * 150, { 0x90, note, velocityFor (i) });
            host.add (k * 150 + 70, { 0x80, note, 0 });
        }
        if (b % 9 == 0)
            host.add (33, { 0x90, 48, 100 });                     // strip key: a chord under it
        if (b % 9 == 5)
            host.add (20, { 0x80, 48, 0 });
        if (b % 5 == 0)
            host.add (100, { 0xe0, (uint8_t) (b % 128), (uint8_t) ((b * 7) % 128) });
        if (b % 7 == 0)
            host.add (200, { 0xb0, 1, (uint8_t) (b % 128) });
        if (b % 13 == 0)
            host.add (300, { 0x90, 60, 127 });                    // the same key again and again
        if (b % 50 == 49)
            host.add (400, { 0xb0, (uint8_t) (b % 100 == 99 ? 120 : 123), 0 });
        if (b % 11 == 0)
            host.add (10, { 0xf0, 0x7e, 0x7f, 0x09, 0x01, 0xf7 });
        if (b % 17 == 0)
            host.processor.pushStripEvent (b % 8, b % 8, true);
        if (b % 17 == 3)
            host.processor.pushStripEvent (b % 8, b % 8, false);
        if (b == 200)
            host.set ("sustain", 0);
        if (b == 210)
            host.set ("sustain", 1);
        host.playBlock (512);
    }

    EXPECT_EQ (host.mostVoices, SoundEngine::numVoices);
    host.expectQuiet ("pedalled storm");
}

TEST (RealtimeSafety, ThePianistsPedalsAndMovingControls)
{
    AuditedHost host;
    host.prepare (48000.0, 512);
    host.set ("sustain", 0);  // the keyboard's pedals alone

    for (int b = 0; b < 400; ++b)
    {
        for (int k = 0; k < 3; ++k)
        {
            const int i = b * 3 + k;
            const uint8_t note = (uint8_t) (21 + (i * 31) % 88);
            host.add (k * 160, { 0x90, note, velocityFor (i) });
            host.add (k * 160 + 90, { 0x80, note, 0 });
        }
        // The sustain pedal swept through its travel, re-pedalled within a few
        // milliseconds, the sostenuto and the soft pedal pressed and lifted.
        host.add (40, { 0xb0, 64, (uint8_t) ((b * 13) % 128) });
        host.add (300, { 0xb0, 64, (uint8_t) (b % 4 == 0 ? 0 : 127) });
        host.add (310, { 0xb0, 64, 127 });
        if (b % 6 == 0)
            host.add (120, { 0xb0, 66, (uint8_t) (b % 12 == 0 ? 127 : 0) });
        if (b % 5 == 0)
            host.add (130, { 0xb0, 67, (uint8_t) (b % 10 == 0 ? 127 : 0) });
        if (b % 37 == 36)
            host.add (450, { 0xb0, (uint8_t) (120 + b % 8), 0 });
        // Volume, reverb and tone moved while everything rings.
        if (b % 3 == 0)
        {
            host.set ("volume", (float) ((b * 7) % 10) / 10.0f);
            host.set ("reverb", (float) ((b * 3) % 10) / 10.0f);
            host.set ("tone", (float) ((b * 9) % 10) / 10.0f);
        }
        host.playBlock (512);
    }

    EXPECT_EQ (host.mostVoices, SoundEngine::numVoices);
    host.expectQuiet ("pedals at every depth, controls moving");
}

TEST (RealtimeSafety, EveryPatternInEveryVoicing)
{
    AuditedHost host;
    host.prepare (48000.0, 480);
    host.head.playing = false;  // a stopped host at 480 bpm: a bar on the own clock is half a second
    host.head.bpm = 480.0;
    host.followHost();

    long notesBefore = 0;
    for (int style = 0; style < 10; ++style)
        for (int pattern = 0; pattern < 5; ++pattern)
            for (int voicing = 0; voicing < 3; ++voicing)
            {
                host.set ("style", (float) style);
                host.set ("pattern", (float) pattern);
                host.set ("voicing", (float) voicing);
                host.set ("minor", (float) ((style + pattern) % 2));
                host.set ("key", (float) ((style * 5 + pattern) % 12));

                host.add (0, { 0x90, 48, 100 });
                host.run (12000, 480);
                host.add (0, { 0x90, 55, 90 });                 // a second strip: voice leading
                host.processor.pushStripEvent (3, 4, true);     // and a single tone from the window
                host.run (12000, 480);
                host.processor.pushStripEvent (3, 4, false);
                host.add (0, { 0x80, 55, 0 });
                host.add (0, { 0x80, 48, 0 });
                host.run (960, 480);

                EXPECT_GT (host.noteOnsHeard, notesBefore) << style << " " << pattern << " " << voicing;
                notesBefore = host.noteOnsHeard;
            }

    host.expectQuiet ("50 patterns x 3 voicings");
}

TEST (RealtimeSafety, TempoChangesAndHostJumps)
{
    AuditedHost host;
    host.prepare (44100.0, 512);
    host.set ("style", 3);    // Jazz
    host.set ("pattern", 0);  // Comping, swung
    host.followHost();
    host.head.ppq = 0.0;

    const double tempos[] { 60.0, 97.5, 120.0, 180.0, 240.0, 333.0, 999.0, 40.0 };
    for (int b = 0; b < 600; ++b)
    {
        if (b % 10 == 0)
            host.head.bpm = tempos[(b / 10) % 8];
        if (b % 37 == 36)
            host.head.ppq = std::max (0.0, host.head.ppq - 3.3);   // a loop back
        if (b % 53 == 52)
            host.head.ppq += 17.25;                                 // a relocation forward
        if (b % 91 == 90)
            host.head.playing = ! host.head.playing;                // stop and start
        host.head.hasPosition = (b % 120) < 110;                    // and no position at all for a while
        if (b % 40 == 0)
            host.add (b % 512, { 0x90, (uint8_t) (b % 80 < 40 ? 50 : 57), 100 });
        if (b % 40 == 30)
            host.add (0, { 0x80, (uint8_t) (b % 80 < 40 ? 50 : 57), 0 });
        host.playBlock (512);
    }

    EXPECT_GT (host.noteOnsHeard, 100);
    host.expectQuiet ("tempo changes and host jumps");
}

TEST (RealtimeSafety, EverySampleRateAndBlockSize)
{
    const int sizes[] { 1, 2, 3, 5, 16, 17, 31, 64, 100, 127, 128, 441, 480, 512, 1000, 1024,
                        2047, 4096, 4097, 8191, 8192, 8193, 12000, 16383, 16384 };

    // Prepared for the largest block, and prepared for 512 then handed larger blocks, as
    // some hosts do; every rate follows the last without releaseResources in between.
    for (const int prepared : { 16384, 512 })
    {
        AuditedHost host;
        host.set ("style", 1);
        host.set ("pattern", 1);  // Slow Jam: triplets
        for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        {
            host.prepare (rate, prepared);
            for (const int n : sizes)
            {
                const int64_t samples = std::max<int64_t> ((int64_t) (rate * 0.05), 3 * (int64_t) n);
                host.add (0, { 0x90, 52, 100 });
                host.add (std::min (n - 1, 7), { 0x90, 76, 80 });
                host.add (std::min (n - 1, 9), { 0x90, 79, 30 });
                host.run (samples / 2, n);
                host.add (0, { 0x80, 76, 0 });
                host.add (0, { 0x80, 52, 0 });
                host.run (samples / 2, n);
            }
        }
        host.expectQuiet (prepared == 512 ? "5 rates x 25 block sizes, prepared for 512"
                                          : "5 rates x 25 block sizes, prepared for 16384");
    }
}
