#include "harmony/ChordRecogniser.h"

namespace tessarel
{
namespace
{
    using S = ChordShape;

    constexpr ShapeTone tone (int semitones, int letters) { return { (int8_t) semitones, (int8_t) letters, false, true }; }
    // A fifth a pianist may leave out.
    constexpr ShapeTone fifthMayGo() { return { 7, 4, true, true }; }
    // A ninth, eleventh or thirteenth: in the bass it is a bass under the chord, not an
    // inversion.
    constexpr ShapeTone upper (int semitones, int letters, bool optional = false)
    {
        return { (int8_t) semitones, (int8_t) letters, optional, false };
    }

    const char* const flat = "\xe2\x99\xad";
    const char* const sharp = "\xe2\x99\xaf";

    // UTF-8: "\xc2\xb0" °, "\xc3\xb8" ø, "\xe2\x99\xad" ♭, "\xe2\x99\xaf" ♯.
    constexpr ChordShapeInfo shapes[numChordShapes] {
        { "",                      "",                      false, { tone (0, 0), tone (4, 2), tone (7, 4) }, 3 },
        { "m",                     "",                      true,  { tone (0, 0), tone (3, 2), tone (7, 4) }, 3 },
        { "\xc2\xb0",              "\xc2\xb0",              true,  { tone (0, 0), tone (3, 2), tone (6, 4) }, 3 },
        { "+",                     "+",                     false, { tone (0, 0), tone (4, 2), tone (8, 4) }, 3 },
        { "sus4",                  "sus4",                  false, { tone (0, 0), tone (5, 3), tone (7, 4) }, 3 },
        { "sus2",                  "sus2",                  false, { tone (0, 0), tone (2, 1), tone (7, 4) }, 3 },
        { "7",                     "7",                     false, { tone (0, 0), tone (4, 2), fifthMayGo(), tone (10, 6) }, 4 },
        { "maj7",                  "maj7",                  false, { tone (0, 0), tone (4, 2), fifthMayGo(), tone (11, 6) }, 4 },
        { "m7",                    "7",                     true,  { tone (0, 0), tone (3, 2), fifthMayGo(), tone (10, 6) }, 4 },
        { "m(maj7)",               "maj7",                  true,  { tone (0, 0), tone (3, 2), fifthMayGo(), tone (11, 6) }, 4 },
        { "m7\xe2\x99\xad" "5",    "\xc3\xb8" "7",          true,  { tone (0, 0), tone (3, 2), tone (6, 4), tone (10, 6) }, 4 },
        { "\xc2\xb0" "7",          "\xc2\xb0" "7",          true,  { tone (0, 0), tone (3, 2), tone (6, 4), tone (9, 6) }, 4 },
        { "7sus4",                 "7sus4",                 false, { tone (0, 0), tone (5, 3), fifthMayGo(), tone (10, 6) }, 4 },
        // A sixth keeps its fifth: without it C E A is A minor over C.
        { "6",                     "6",                     false, { tone (0, 0), tone (4, 2), tone (7, 4), tone (9, 5) }, 4 },
        { "m6",                    "6",                     true,  { tone (0, 0), tone (3, 2), tone (7, 4), tone (9, 5) }, 4 },
        { "add9",                  "add9",                  false, { tone (0, 0), tone (4, 2), tone (7, 4), upper (2, 1) }, 4 },
        { "madd9",                 "add9",                  true,  { tone (0, 0), tone (3, 2), tone (7, 4), upper (2, 1) }, 4 },
        { "9",                     "9",                     false, { tone (0, 0), tone (4, 2), fifthMayGo(), tone (10, 6), upper (2, 1) }, 5 },
        { "maj9",                  "maj9",                  false, { tone (0, 0), tone (4, 2), fifthMayGo(), tone (11, 6), upper (2, 1) }, 5 },
        { "m9",                    "9",                     true,  { tone (0, 0), tone (3, 2), fifthMayGo(), tone (10, 6), upper (2, 1) }, 5 },
        { "6/9",                   "6/9",                   false, { tone (0, 0), tone (4, 2), fifthMayGo(), tone (9, 5), upper (2, 1) }, 5 },
        { "7\xe2\x99\xad" "9",     "7\xe2\x99\xad" "9",     false, { tone (0, 0), tone (4, 2), fifthMayGo(), tone (10, 6), upper (1, 1) }, 5 },
        { "7\xe2\x99\xaf" "9",     "7\xe2\x99\xaf" "9",     false, { tone (0, 0), tone (4, 2), fifthMayGo(), tone (10, 6), upper (3, 1) }, 5 },
        // The eleventh keeps its fifth, so D E G C (no A) reads as C over D; its third is
        // mostly left out, against the eleventh.
        { "11",                    "11",                    false, { tone (0, 0), upper (4, 2, true), tone (7, 4), tone (10, 6), upper (2, 1), upper (5, 3) }, 6 },
        { "13",                    "13",                    false, { tone (0, 0), tone (4, 2), fifthMayGo(), tone (10, 6), upper (2, 1, true), upper (9, 5) }, 6 },
    };

    constexpr int wrap12 (int value) { return ((value % 12) + 12) % 12; }

    constexpr int rotateDown (int mask, int by)
    {
        // Pitch class `by` becomes bit 0.
        return ((mask >> by) | (mask << (12 - by))) & 0xfff;
    }

    struct ShapeMasks
    {
        int required = 0, allowed = 0;
    };

    constexpr ShapeMasks masksOf (const ChordShapeInfo& shape)
    {
        ShapeMasks m;
        for (int i = 0; i < shape.count; ++i)
        {
            const int b = 1 << wrap12 (shape.tones[(size_t) i].semitones);
            m.allowed |= b;
            if (! shape.tones[(size_t) i].optional)
                m.required |= b;
        }
        return m;
    }

    // For every set of pitch classes relative to a root (bit 0 the root), the first shape it
    // is, or -1: 4096 bytes, worked out by the compiler.
    struct ShapeLookup
    {
        std::array<int8_t, 4096> shapeOf {};
    };

    constexpr ShapeLookup makeLookup()
    {
        // Each shape's masks once, not once for every set: the compiler's evaluation budget
        // (clang's is about a million steps) is spent on the sets.
        std::array<ShapeMasks, numChordShapes> masks {};
        for (int s = 0; s < numChordShapes; ++s)
            masks[(size_t) s] = masksOf (shapes[s]);

        ShapeLookup lookup {};
        for (int mask = 0; mask < 4096; ++mask)
        {
            lookup.shapeOf[(size_t) mask] = -1;
            if ((mask & 1) == 0)
                continue;
            for (int s = 0; s < numChordShapes; ++s)
            {
                const auto& m = masks[(size_t) s];
                if ((mask & m.required) == m.required && (mask & ~m.allowed) == 0)
                {
                    lookup.shapeOf[(size_t) mask] = (int8_t) s;
                    break;
                }
            }
        }
        return lookup;
    }

    constexpr ShapeLookup lookup = makeLookup();

    int popcount12 (int mask) noexcept { return __builtin_popcount ((unsigned) mask); }

    // How a reading stands over the bass: 0 on its root, 1 on an inversion, 2 over it.
    int bassClass (int root, const ChordShapeInfo& shape, int bass) noexcept
    {
        if (root == bass)
            return 0;
        for (int i = 0; i < shape.count; ++i)
        {
            const auto& t = shape.tones[(size_t) i];
            if (wrap12 (root + t.semitones) == bass)
                return t.inversion ? 1 : 2;
        }
        return 2;
    }

    struct Reading
    {
        int root = -1;
        int shape = -1;
        int rank = 1 << 20;
    };

    // The best reading of a set of pitch classes over a bass pitch class.
    Reading bestReading (int mask, int bass) noexcept
    {
        Reading best;
        for (int k = 0; k < 12; ++k)
        {
            const int root = wrap12 (bass + k);
            if ((mask & (1 << root)) == 0)
                continue;
            const int shape = lookup.shapeOf[(size_t) rotateDown (mask, root)];
            if (shape < 0)
                continue;
            const int rank = bassClass (root, shapes[shape], bass) * 64 + shape;
            if (rank < best.rank)
                best = { root, shape, rank };
        }
        return best;
    }

    // Two pitch classes, the lower one first: the triad (or shell) their interval implies.
    Reading twoKeyReading (int lower, int upper) noexcept
    {
        switch (wrap12 (upper - lower))
        {
            case 2: return { lower, (int) S::sus2 };
            case 3: return { lower, (int) S::minor };
            case 5: return { upper, (int) S::major };
            case 6: return { lower, (int) S::diminished };
            case 8: return { upper, (int) S::major };
            case 9: return { upper, (int) S::minor };
            case 10: return { lower, (int) S::seventh };
            case 11: return { lower, (int) S::majorSeventh };
            default: return { lower, (int) S::major };  // a third, a fifth, a semitone
        }
    }

    // A reading of few pitch classes (one or two) from its lowest; otherwise the shapes.
    Reading readPitchClasses (int mask, int lowestPitchClass) noexcept
    {
        const int n = popcount12 (mask);
        if (n == 1)
            return { lowestPitchClass, (int) S::major };
        if (n == 2)
            return twoKeyReading (lowestPitchClass, __builtin_ctz ((unsigned) (mask & ~(1 << lowestPitchClass))));
        return bestReading (mask, lowestPitchClass);
    }

    // The chord's tones as the band plays them: what the hand holds of the shape (or all of
    // it, when the hand only implied it), with a left-out fifth put back.
    FingeredChord makeChord (int root, int shapeIndex, int bass, int heldMask) noexcept
    {
        FingeredChord chord;
        chord.root = root;
        chord.shape = (ChordShape) shapeIndex;
        chord.bass = bass;
        const auto& shape = shapes[shapeIndex];
        for (int i = 0; i < shape.count; ++i)
        {
            const auto& t = shape.tones[(size_t) i];
            const int pc = wrap12 (root + t.semitones);
            const bool held = (heldMask & (1 << pc)) != 0;
            if (held || ! t.optional || t.semitones == 7)
                chord.tones.push (pc);
        }
        return chord;
    }

    // The scale of the mode, and the quality of the triad on each degree (0 major, 1 minor,
    // 2 diminished).
    constexpr std::array<int, 7> majorScale { 0, 2, 4, 5, 7, 9, 11 };
    constexpr std::array<int, 7> minorScale { 0, 2, 3, 5, 7, 8, 10 };
    constexpr std::array<int, 7> majorTriads { 0, 1, 1, 0, 0, 1, 2 };
    constexpr std::array<int, 7> minorTriads { 1, 2, 0, 1, 1, 0, 0 };

    // The degree (0..6) of a pitch so many semitones above the tonic when it is in the scale,
    // else -1.
    int scaleDegree (bool minor, int interval) noexcept
    {
        const auto& scale = minor ? minorScale : majorScale;
        for (int d = 0; d < 7; ++d)
            if (scale[(size_t) d] == wrap12 (interval))
                return d;
        return -1;
    }

    int triadOn (bool minor, int degree) noexcept { return (minor ? minorTriads : majorTriads)[(size_t) degree]; }

    bool isDominantKind (ChordShape s) noexcept
    {
        return s == S::major || s == S::seventh || s == S::ninth || s == S::seventhFlatNine || s == S::seventhSharpNine
               || s == S::thirteenth;
    }

    bool isDiminishedKind (ChordShape s) noexcept
    {
        return s == S::diminished || s == S::halfDiminished || s == S::diminishedSeventh;
    }

    // The chord a secondary dominant leads to, as its root's pitch class, or -1. A major
    // triad or dominant chord a fifth above a major or minor chord of the scale, other than
    // the key's own V, I and the scale's own major triads: D in C is V/V, E V/vi, C7 V7/IV.
    // In minor, the subtonic's chord is not a goal (F in C minor stays IV).
    int secondaryTarget (const FingeredChord& chord, Key key) noexcept
    {
        if (! chord.isChord() || ! isDominantKind (chord.shape))
            return -1;
        const int interval = wrap12 (chord.root - key.tonic);
        if (interval == 7)
            return -1;
        if (chord.shape == S::major)
        {
            const int degree = scaleDegree (key.minor, interval);
            if (interval == 0 || (degree >= 0 && triadOn (key.minor, degree) == 0))
                return -1;
        }
        const int target = wrap12 (chord.root + 5);
        const int targetDegree = scaleDegree (key.minor, target - key.tonic);
        if (targetDegree <= 0 || triadOn (key.minor, targetDegree) == 2 || (key.minor && targetDegree == 6))
            return -1;
        return target;
    }

    const char* romanOf (int degree, bool lowerCase) noexcept
    {
        static constexpr const char* upperRomans[] { "I", "II", "III", "IV", "V", "VI", "VII" };
        static constexpr const char* lowerRomans[] { "i", "ii", "iii", "iv", "v", "vi", "vii" };
        return (lowerCase ? lowerRomans : upperRomans)[degree % 7];
    }
} // namespace

const ChordShapeInfo& chordShapeInfo (ChordShape shape) noexcept
{
    const int s = (int) shape;
    return shapes[s >= 0 && s < numChordShapes ? s : 0];
}

//==============================================================================
int KeySet::lowest() const noexcept
{
    if (words[0] != 0)
        return __builtin_ctzll (words[0]);
    if (words[1] != 0)
        return 64 + __builtin_ctzll (words[1]);
    return -1;
}

int KeySet::pitchClasses() const noexcept
{
    // Folds each word onto its pitch classes twelve keys at a time.
    int mask = 0;
    for (int w = 0; w < 2; ++w)
    {
        uint64_t bits = words[(size_t) w];
        int offset = (w * 64) % 12;  // pitch class of the word's bit 0
        while (bits != 0)
        {
            const int chunk = (int) (bits & 0xfff);
            mask |= rotateDown (chunk, wrap12 (-offset));
            bits >>= 12;
            offset = wrap12 (offset + 12);
        }
    }
    return mask;
}

int KeySet::countOf (int pitchClass) const noexcept
{
    int count = 0;
    for (int note = wrap12 (pitchClass); note < 128; note += 12)
        count += contains (note) ? 1 : 0;
    return count;
}

int FingeredChord::pack() const noexcept
{
    return isChord() ? root | ((int) shape << 4) | (bass << 12) : -1;
}

FingeredChord FingeredChord::unpack (int packed) noexcept
{
    if (packed < 0)
        return {};
    return chordOfShape (packed & 15, (ChordShape) ((packed >> 4) & 255), (packed >> 12) & 15);
}

//==============================================================================
FingeredChord chordOfShape (int root, ChordShape shape, int bass) noexcept
{
    if ((int) shape < 0 || (int) shape >= numChordShapes)
        return {};
    return makeChord (wrap12 (root), (int) shape, wrap12 (bass), 0);
}

FingeredChord recogniseChord (const KeySet& keys) noexcept
{
    const int lowestKey = keys.lowest();
    if (lowestKey < 0)
        return {};
    const int bass = lowestKey % 12;
    const int mask = keys.pitchClasses();

    if (popcount12 (mask) <= 2)
    {
        const auto r = readPitchClasses (mask, bass);
        return makeChord (r.root, r.shape, bass, 0);
    }

    const auto whole = bestReading (mask, bass);
    if (whole.shape >= 0 && whole.rank < 2 * 64)
        return makeChord (whole.root, whole.shape, bass, mask);

    // A bass on its own under the chord: the keys above read by themselves, from their lowest
    // (two of them by their interval).
    if (keys.countOf (bass) == 1)
    {
        const int above = mask & ~(1 << bass);
        int lowestAbove = lowestKey + 1;
        while (lowestAbove < 128 && ! keys.contains (lowestAbove))
            ++lowestAbove;
        const int n = popcount12 (above);
        const int other = n == 2 ? __builtin_ctz ((unsigned) (above & ~(1 << (lowestAbove % 12)))) : 0;
        const auto r = readPitchClasses (above, lowestAbove % 12);
        // Over a bass, two keys are a chord only where they make its third, fourth, fifth or
        // sixth: a second or seventh over a bass is a cluster, not a chord.
        const int interval = wrap12 (other - lowestAbove % 12);
        const bool triadInterval = n != 2 || (interval >= 3 && interval <= 9 && interval != 6);
        if (r.shape >= 0 && n >= 2 && triadInterval)
            return makeChord (r.root, r.shape, bass, popcount12 (above) <= 2 ? 0 : above);
    }

    if (whole.shape >= 0)
        return makeChord (whole.root, whole.shape, bass, mask);
    return {};
}

//==============================================================================
SpelledNote spellFingeredRoot (const FingeredChord& chord, Key key) noexcept
{
    if (const int target = secondaryTarget (chord, key); target >= 0)
        return spellAbove (spellRootInKey (key, target), 7, 4);
    return spellRootInKey (key, chord.root);
}

SpelledNote spellFingeredTone (const FingeredChord& chord, Key key, int pitchClass) noexcept
{
    const auto root = spellFingeredRoot (chord, key);
    const auto& shape = chordShapeInfo (chord.shape);
    for (int i = 0; i < shape.count; ++i)
    {
        const auto& t = shape.tones[(size_t) i];
        if (wrap12 (chord.root + t.semitones) == wrap12 (pitchClass))
            return spellAbove (root, t.semitones, t.letters);
    }
    // A bass under the chord is a note of the key.
    return spellRootInKey (key, pitchClass);
}

void appendFingeredName (ChordText& text, const FingeredChord& chord, Key key) noexcept
{
    if (! chord.isChord())
        return;
    appendNoteName (text, spellFingeredRoot (chord, key));
    text.append (chordShapeInfo (chord.shape).name);
    if (chord.isSlash())
    {
        text.append ("/");
        appendNoteName (text, spellFingeredTone (chord, key, chord.bass));
    }
}

void appendFingeredNumeral (ChordText& text, const FingeredChord& chord, Key key) noexcept
{
    if (! chord.isChord())
        return;
    const auto& shape = chordShapeInfo (chord.shape);
    if (const int target = secondaryTarget (chord, key); target >= 0)
    {
        const int targetInterval = wrap12 (target - key.tonic);
        const int degree = scaleDegree (key.minor, targetInterval);
        // Minor's V is the major dominant, as its strip has it.
        const bool lower = triadOn (key.minor, degree) == 1 && ! (key.minor && degree == 4);
        text.append ("V").append (shape.numeral).append ("/").append (romanOf (degree, lower));
        return;
    }

    const int interval = wrap12 (chord.root - key.tonic);
    const int degree = degreeOfInterval (interval);
    const int scalePitch = (key.minor ? minorScale : majorScale)[(size_t) degree];
    // Minor's leading-tone chords are written as the harmonic minor has them: vii°.
    const bool leadingTone = key.minor && interval == 11 && isDiminishedKind (chord.shape);
    if (interval < scalePitch)
        text.append (flat);
    else if (interval > scalePitch && ! leadingTone)
        text.append (sharp);
    text.append (romanOf (degree, shape.lowerCase)).append (shape.numeral);
}

std::string fingeredChordName (const FingeredChord& chord, Key key)
{
    ChordText text;
    appendFingeredName (text, chord, key);
    return text.str();
}

int stripOfFingeredChord (const FingeredChord& chord, Key key) noexcept
{
    if (! chord.isChord())
        return -1;
    int chordMask = 0;
    for (int pc : chord.tones)
        chordMask |= 1 << pc;
    for (int strip = 0; strip < numStrips; ++strip)
    {
        if (stripChordTones (key, strip)[0] != chord.root)
            continue;
        for (int colour = 0; colour < numChordColours; ++colour)
        {
            int stripMask = 0;
            for (int pc : colouredChord (key, strip, (ChordColour) colour))
                stripMask |= 1 << pc;
            if (stripMask == chordMask)
                return strip;
        }
    }
    return -1;
}

std::string fingeredNumeral (const FingeredChord& chord, Key key)
{
    ChordText text;
    appendFingeredNumeral (text, chord, key);
    return text.str();
}

} // namespace tessarel
