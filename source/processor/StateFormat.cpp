#include "processor/StateFormat.h"

#include "harmony/StyleTable.h"
#include "instrument/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <charconv>
#include <cmath>

namespace tessarel::StateFormat
{
namespace
{
    // Well-formed UTF-8 up to the first zero byte (where the text ends for the framework):
    // no broken or overlong sequences, no surrogates, nothing beyond U+10FFFF. The
    // framework's own check lets overlong forms through, and its strings then miscount
    // their bytes.
    bool isWellFormedUtf8 (const uint8_t* text, int size)
    {
        for (int i = 0; i < size;)
        {
            const uint8_t lead = text[i];
            if (lead == 0)
                return true;
            if (lead < 0x80)
            {
                ++i;
                continue;
            }

            int extra = 0;
            uint32_t code = 0, smallest = 0;
            if ((lead & 0xe0) == 0xc0)      { extra = 1; code = lead & 0x1fu; smallest = 0x80; }
            else if ((lead & 0xf0) == 0xe0) { extra = 2; code = lead & 0x0fu; smallest = 0x800; }
            else if ((lead & 0xf8) == 0xf0) { extra = 3; code = lead & 0x07u; smallest = 0x10000; }
            else return false;

            if (i + extra >= size)
                return false;
            for (int k = 1; k <= extra; ++k)
            {
                if ((text[i + k] & 0xc0) != 0x80)
                    return false;
                code = (code << 6) | (text[i + k] & 0x3fu);
            }
            if (code < smallest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                return false;
            i += extra + 1;
        }
        return true;
    }

    // What the framework's XML parser cannot be trusted with, found by fuzzing it: its
    // descent takes one call per nested element, so a few hundred kilobytes of opening
    // tags overflow the stack; a processing instruction inside an element sends it round
    // in an endless loop; and an entity cut short ("&#x" at the end) sends it reading past
    // the end of the text. Our own state is a declaration and twelve elements; a text that
    // could open more than a thousand elements, that holds a processing instruction
    // anywhere but at its start or a document type, or an entity that is not a short name
    // or a character number (of a character that exists) closed by ';', is refused
    // unread. Every '<' counts as opening an element unless it closes one or starts a
    // comment or CDATA section, so nothing the parser could nest goes uncounted.
    constexpr int mostStateElements = 1000;

    bool isWellFormedEntity (const char* text, int size, int at)
    {
        int i = at + 1;
        int length = 0;
        if (i < size && text[i] == '#')
        {
            const bool hex = i + 1 < size && (text[i + 1] == 'x' || text[i + 1] == 'X');
            i += hex ? 2 : 1;
            uint32_t code = 0;
            for (; i < size && length <= 8; ++i, ++length)
            {
                const int digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (uint8_t) text[i]);
                if (digit < 0 || (! hex && digit > 9))
                    break;
                code = code * (hex ? 16u : 10u) + (uint32_t) digit;
            }
            if (code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                return false;
        }
        else
        {
            for (; i < size && length <= 8 && juce::CharacterFunctions::isLetter ((char) text[i]); ++i)
                ++length;
        }
        return length > 0 && length <= 8 && i < size && text[i] == ';';
    }

    bool parserCanTake (const char* text, int size)
    {
        const auto startsWith = [&] (int at, const char* prefix)
        {
            for (int k = 0; prefix[k] != 0; ++k)
                if (at + k >= size || text[at + k] != prefix[k])
                    return false;
            return true;
        };

        int opened = 0;
        bool firstTag = true;
        for (int i = 0; i < size && text[i] != 0; ++i)
        {
            if (text[i] == '&' && ! isWellFormedEntity (text, size, i))
                return false;
            if (text[i] != '<')
                continue;
            if (startsWith (i + 1, "?"))
            {
                if (! firstTag)
                    return false;
            }
            else if (startsWith (i + 1, "!"))
            {
                if (! startsWith (i + 1, "!--") && ! startsWith (i + 1, "![CDATA["))
                    return false;
            }
            else if (! startsWith (i + 1, "/") && ++opened > mostStateElements)
            {
                return false;
            }
            firstTag = false;
        }
        return true;
    }

    // XML forbids an attribute twice in one element. The framework's parser keeps both, and
    // its value tree then reads the first and writes the last, so such a state would not
    // save as it was restored.
    bool repeatsAnAttribute (const juce::XmlElement& element)
    {
        const int count = element.getNumAttributes();
        for (int i = 0; i < count; ++i)
            for (int j = i + 1; j < count; ++j)
                if (element.getAttributeName (i) == element.getAttributeName (j))
                    return true;
        for (const auto* child : element.getChildIterator())
            if (repeatsAnAttribute (*child))
                return true;
        return false;
    }

    // The framework's block layout: magic, text length, the XML text as UTF-8. The
    // framework's own reader hands any bytes to its XML parser, and that parser walks a
    // broken multi-byte sequence past the end of the text; a block whose text is not
    // well-formed UTF-8 was not written by us and is ignored like any other malformed state.
    std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
    {
        constexpr uint32_t magic = 0x21324356;
        if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
            return {};

        const auto* text = static_cast<const char*> (data) + 8;
        const auto length = (int) juce::ByteOrder::littleEndianInt (text - 4);
        if (length <= 0)
            return {};

        const int textBytes = std::min (sizeInBytes - 8, length);
        if (! isWellFormedUtf8 (reinterpret_cast<const uint8_t*> (text), textBytes)
            || ! parserCanTake (text, textBytes))
            return {};

        auto xml = juce::parseXML (juce::String::fromUTF8 (text, textBytes));
        if (xml != nullptr && repeatsAnAttribute (*xml))
            return {};
        return xml;
    }

    // The pattern's Off moved to the top of its reserve of steps, so that cards can be
    // appended under it; a state from before kept Off on the step after the last card.
    void movePatternOffToTheTop (juce::ValueTree& tree)
    {
        for (auto child : tree)
            if (child.getProperty ("id").toString() == ParamIDs::pattern && child.hasProperty ("value")
                && (double) child.getProperty ("value") >= (double) noPattern)
                child.setProperty ("value", (double) patternOff, nullptr);
    }

    // Step n brings a tree of version n to version n + 1. A parameter a state lacks needs no
    // step: loading fills it in from its declaration.
    // Versions that only added parameters need none: 1 → 2 made key, style and pattern named
    // choices with the same raw values; 2 → 3 added the chord colour.
    struct MigrationStep
    {
        int toVersion;
        void (*apply) (juce::ValueTree&);
    };
    constexpr std::array<MigrationStep, 1> migrationSteps { {
        { 4, movePatternOffToTheTop },  // the lists that grow keep a reserve of steps
    } };

    // Every parameter the state does not hold: what a state of its version played with (a
    // parameter newer than the state takes the value that keeps its old sound), else the
    // parameter's default. Without this a host restoring the state would keep whatever value
    // the parameter has now. (A PARAM whose stored value was unreadable stays without one:
    // that parameter keeps its value, as with any damaged entry.)
    void fillMissingParameters (juce::ValueTree& tree, int version)
    {
        for (const auto& info : parameterTable())
        {
            if (tree.getChildWithProperty ("id", info.id).isValid())
                continue;
            juce::ValueTree child ("PARAM");
            child.setProperty ("id", info.id, nullptr);
            child.setProperty ("value", (double) (version < info.since ? info.before : info.defaultValue), nullptr);
            tree.appendChild (child, nullptr);
        }
    }
} // namespace

// Leading spaces and a plus sign are allowed and trailing text is ignored, as the framework's
// parser does.
std::optional<double> parseStoredNumber (const juce::String& text)
{
    const auto utf8 = text.trimStart().toStdString();
    const char* begin = utf8.c_str();
    const char* end = begin + utf8.size();
    if (begin != end && *begin == '+')
        ++begin;
    double value = 0.0;
    const auto result = std::from_chars (begin, end, value);
    if (result.ec != std::errc() || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

int versionOf (const juce::XmlElement& root)
{
    const auto stored = parseStoredNumber (root.getStringAttribute (versionAttribute));
    if (! stored.has_value() || *stored < 1.0 || *stored > 1.0e6)
        return 1;
    return (int) *stored;
}

void migrate (juce::ValueTree& tree, int fromVersion)
{
    // A state from a newer instrument is read as far as this one understands it: its
    // parameters keep their identifiers and meaning across versions.
    for (const auto& step : migrationSteps)
        if (std::max (fromVersion, 1) < step.toVersion)
            step.apply (tree);
}

void write (const juce::ValueTree& parameters, juce::MemoryBlock& destination)
{
    if (const auto xml = parameters.createXml())
    {
        xml->setAttribute (versionAttribute, currentVersion);
        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
    }
}

std::optional<juce::ValueTree> read (const void* data, int sizeInBytes)
{
    const auto xml = readStateXml (data, sizeInBytes);
    if (xml == nullptr)
        return std::nullopt;

    const int version = versionOf (*xml);
    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return std::nullopt;
    tree.removeProperty (versionAttribute, nullptr);

    // The text is read here, once, into a number: the framework's own string-to-number
    // conversion overflows an int on an exponent of ten digits or more, and a value that
    // is not a finite number would poison its parameter and every sample computed from it.
    for (auto child : tree)
    {
        if (! child.hasProperty ("value"))
            continue;
        if (const auto value = parseStoredNumber (child.getProperty ("value").toString()))
            child.setProperty ("value", *value, nullptr);
        else
            child.removeProperty ("value", nullptr);
    }

    migrate (tree, version);
    fillMissingParameters (tree, version);
    return tree;
}

} // namespace tessarel::StateFormat
