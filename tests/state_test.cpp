#include "ProcessorHarness.h"
#include "processor/StateFormat.h"

#include <gtest/gtest.h>

using namespace tessarel;
using namespace tessarel::testing;

namespace
{
juce::MemoryBlock stateOf (TessarelProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

juce::MemoryBlock blockWithText (const std::string& text, int32_t lengthField)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt (lengthField);
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

std::string paramXml (const char* root, const std::string& params)
{
    return std::string ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <") + root + ">" + params + "</" + root + ">";
}
} // namespace

TEST (State, FreshBlockLayout)
{
    ProcessorHarness h;
    const auto block = stateOf (h.processor);
    ASSERT_GT (block.getSize(), 9u);
    const auto* bytes = static_cast<const char*> (block.getData());
    EXPECT_EQ (std::string (bytes, 4), "VC2!");
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    EXPECT_EQ (length, block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 (bytes + 8, (int) length);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TQ stateVersion=\"5\">")) << text;
    EXPECT_FALSE (text.containsChar ('\n'));
    for (const char* id : { "volume", "reverb", "tone", "humanize", "style", "pattern", "notes", "sustain", "key", "minor", "voicing", "colour",
                            "chordInput", "split", "hold", "intro", "fill", "ending", "resonance", "tempo" })
        EXPECT_TRUE (text.contains (juce::String ("id=\"") + id + "\"")) << id;
    EXPECT_TRUE (text.contains ("<PARAM id=\"pattern\" value=\"31.0\"/>")) << text;
    EXPECT_TRUE (text.contains ("<PARAM id=\"sustain\" value=\"1.0\"/>")) << text;
}

TEST (State, RoundTripIsExactAndByteIdentical)
{
    ProcessorHarness a;
    a.set ("key", 7);
    a.set ("voicing", 2);
    a.set ("volume", 0.31f);
    a.set ("minor", 1);
    const auto saved = stateOf (a.processor);

    ProcessorHarness b;
    b.processor.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (b.get ("key"), 7.0f);
    EXPECT_EQ (b.get ("voicing"), 2.0f);
    EXPECT_FLOAT_EQ (b.get ("volume"), 0.31f);
    EXPECT_EQ (b.get ("minor"), 1.0f);
    EXPECT_EQ (stateOf (b.processor), saved);
}

TEST (State, MalformedBlocksChangeNothing)
{
    ProcessorHarness h;
    h.set ("key", 4);
    const auto before = stateOf (h.processor);
    const auto valid = paramXml ("TQ", "<PARAM id=\"key\" value=\"9\"/>");

    std::vector<juce::MemoryBlock> bad;
    bad.push_back (juce::MemoryBlock ("VC2!\x05\0\0\0", 8));                       // 8 bytes: too short
    auto wrongMagic = blockWithText (valid, (int32_t) valid.size());
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    bad.push_back (wrongMagic);
    bad.push_back (blockWithText (valid, 0));                                        // zero length
    bad.push_back (blockWithText (valid, -5));                                       // sign bit set
    bad.push_back (blockWithText ("this is not xml at all", 22));
    bad.push_back (juce::MemoryBlock());

    for (const auto& block : bad)
    {
        h.processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (stateOf (h.processor), before);
        EXPECT_EQ (h.get ("key"), 4.0f);
    }
}

// Text that is not well-formed UTF-8 was never written by the instrument. The framework's
// XML parser reads past the end of a broken sequence (found by fuzzing with "<A\xfb"),
// and an overlong one loses a byte of the element name at every save (found by fuzzing
// the round trip): the whole block is ignored, even where the rest of it would parse.
TEST (State, TextThatIsNotUtf8IsIgnored)
{
    const std::string brokenSequences[] {
        "\xfb",              // lead byte of a five-byte sequence
        "\xc3",              // two-byte sequence cut short at the end
        "\xe2\x99",          // three-byte sequence cut short
        "\xc3\x28",          // lead byte followed by a non-continuation byte
        "\x80",              // continuation byte with no lead
        "\xf4\x90\x80\x80",  // beyond U+10FFFF
        "\xc1\x8a",          // "J" in two bytes: overlong
        "\xe0\x80\xaf",      // "/" in three bytes: overlong
        "\xed\xa0\x80",      // a surrogate
    };
    for (const auto& broken : brokenSequences)
    {
        ProcessorHarness h;
        h.set ("key", 4);
        const auto xml = paramXml ("TQ", "<PARAM id=\"key\" value=\"9\"/><X a=\"" + broken + "\"/>");
        const auto block = blockWithText (xml, (int32_t) xml.size());
        h.processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (h.get ("key"), 4.0f) << juce::String::toHexString (broken.data(), (int) broken.size());

        const auto cut = blockWithText ("<A" + broken, (int32_t) broken.size() + 2);
        h.processor.setStateInformation (cut.getData(), (int) cut.getSize());
        EXPECT_EQ (h.get ("key"), 4.0f);
    }

    // Characters beyond ASCII that are well formed are still fine.
    ProcessorHarness h;
    const auto xml = paramXml ("TQ", "<PARAM id=\"key\" value=\"9\"/><X a=\"B\xe2\x99\xad\"/>");
    const auto block = blockWithText (xml, (int32_t) xml.size());
    h.processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (h.get ("key"), 9.0f);
}

// Found by fuzzing: the framework's parser keeps an attribute given twice, its value tree
// reads the first and saves the last, so the state changed at every save. XML forbids the
// repetition, and such a block is ignored as a whole.
TEST (State, AnAttributeGivenTwiceMakesTheBlockMalformed)
{
    ProcessorHarness h;
    h.set ("volume", 0.5f);
    const auto xml = paramXml ("TQ", "<PARAM id=\"key\" value=\"7\"/><PARAM id=\"volume\" value=\"0\" value=\"1.0\"/>");
    const auto block = blockWithText (xml, (int32_t) xml.size());
    h.processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (h.get ("key"), 0.0f);
    EXPECT_FLOAT_EQ (h.get ("volume"), 0.5f);

    const auto nested = paramXml ("TQ", "<PARAM id=\"key\" value=\"7\"/><X><Y a=\"1\" b=\"2\" a=\"3\"/></X>");
    const auto nestedBlock = blockWithText (nested, (int32_t) nested.size());
    h.processor.setStateInformation (nestedBlock.getData(), (int) nestedBlock.getSize());
    EXPECT_EQ (h.get ("key"), 0.0f);
}

// The framework's parser recurses once per nested element: a state of nothing but opening
// tags used to overflow the stack and take the host down. More elements than any state of
// ours could hold are refused before parsing.
TEST (State, ThousandsOfNestedElementsAreRefusedUnread)
{
    for (const int depth : { 1001, 100000, 400000 })
    {
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TQ><PARAM id=\"key\" value=\"7\"/>";
        for (int i = 0; i < depth; ++i)
            text += "<a>";
        ProcessorHarness h;
        const auto block = blockWithText (text, (int32_t) text.size());
        h.processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (h.get ("key"), 0.0f) << depth;
    }

    // A thousand elements are still read.
    std::string params;
    for (int i = 0; i < 998; ++i)
        params += "<PARAM id=\"key\" value=\"3\"/>";
    ProcessorHarness h;
    const auto xml = paramXml ("TQ", params);
    const auto block = blockWithText (xml, (int32_t) xml.size());
    h.processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (h.get ("key"), 3.0f);
}

// Found by fuzzing: the framework's parser goes round forever over a processing
// instruction inside an element. Our state has none but its declaration, nor a document
// type (whose entities the parser would expand); a block with either is ignored.
TEST (State, ProcessingInstructionsAndDocumentTypesAreRefusedUnread)
{
    const std::string texts[] {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TQ><PARAM id=\"key\" value=\"7\"/><a>x<?pi?>y</a></TQ>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TQ><PARAM id=\"key\" value=\"7\"/>h<?xml version=\"1.0\"?>i</TQ>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE TQ [<!ENTITY a \"aaaa\">]> <TQ><PARAM id=\"key\" value=\"7\"/></TQ>",
    };
    for (const auto& text : texts)
    {
        ProcessorHarness h;
        const auto block = blockWithText (text, (int32_t) text.size());
        h.processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (h.get ("key"), 0.0f) << text;
    }

    // Comments and CDATA sections are fine, and so is the declaration at the start.
    ProcessorHarness h;
    const auto xml = paramXml ("TQ", "<!-- a <comment> --><PARAM id=\"key\" value=\"7\"/><X><![CDATA[<y>]]></X>");
    const auto block = blockWithText (xml, (int32_t) xml.size());
    h.processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (h.get ("key"), 7.0f);
}

// Found by fuzzing: the framework's parser reads past the end of the text when it ends in
// an entity cut short. A block with any entity that is not a short name or the number
// of a character, closed by ';', is ignored as a whole.
TEST (State, EntitiesCutShortOrOfNoCharacterAreRefusedUnread)
{
    const std::string broken[] { "&#x", "&#", "&#9", "&am", "&", "&;", "&#x;", "&#xD800;", "&#x110000;", "&#0;",
                                 "&#x123456789;", "&averyverylongname;" };
    for (const auto& entity : broken)
    {
        ProcessorHarness h;
        for (const auto& text : { paramXml ("TQ", "<PARAM id=\"key\" value=\"7\"/><X a=\"" + entity + "\"/>"),
                                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TQ><PARAM id=\"key\" value=\"7\"/>" + entity })
        {
            const auto block = blockWithText (text, (int32_t) text.size());
            h.processor.setStateInformation (block.getData(), (int) block.getSize());
            EXPECT_EQ (h.get ("key"), 0.0f) << entity;
        }
    }

    for (const std::string entity : { "&amp;", "&lt;", "&#65;", "&#x266D;", "&#X1F3B9;" })
    {
        ProcessorHarness h;
        const auto xml = paramXml ("TQ", "<PARAM id=\"key\" value=\"7\"/><X a=\"" + entity + "\"/>");
        const auto block = blockWithText (xml, (int32_t) xml.size());
        h.processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (h.get ("key"), 7.0f) << entity;
    }
}

TEST (State, OverlongLengthIsCutToTheBytesPresent)
{
    ProcessorHarness h;
    const auto xml = paramXml ("TQ", "<PARAM id=\"key\" value=\"9\"/>");
    const auto block = blockWithText (xml, 100000);
    h.processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (h.get ("key"), 9.0f);
}

TEST (State, AnyRootNameIsAdopted)
{
    ProcessorHarness h;
    const auto xml = paramXml ("SomethingElse", "<PARAM id=\"key\" value=\"2\"/><PARAM id=\"pattern\" value=\"1\"/>");
    const auto block = blockWithText (xml, (int32_t) xml.size());
    h.processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (h.get ("key"), 2.0f);
    EXPECT_EQ (h.get ("pattern"), 1.0f);
}

TEST (State, NonFiniteValuesNeverReachAParameterAndRangesClamp)
{
    ProcessorHarness h;
    h.set ("volume", 0.5f);
    h.set ("key", 3);
    const auto xml = paramXml ("TQ",
        "<PARAM id=\"volume\" value=\"nan\"/><PARAM id=\"reverb\" value=\"inf\"/>"
        "<PARAM id=\"tone\" value=\"-inf\"/><PARAM id=\"key\" value=\"40\"/><PARAM id=\"humanize\" value=\"-2\"/>");
    const auto block = blockWithText (xml, (int32_t) xml.size());
    h.processor.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_FLOAT_EQ (h.get ("volume"), 0.5f);
    EXPECT_FLOAT_EQ (h.get ("reverb"), 0.22f);
    EXPECT_FLOAT_EQ (h.get ("tone"), 0.64f);
    EXPECT_EQ (h.get ("key"), 11.0f);
    EXPECT_EQ (h.get ("humanize"), 0.0f);
    for (auto* param : h.processor.getParameters())
        EXPECT_TRUE (std::isfinite (param->getValue()));
}

TEST (State, StoredNumbersAreReadWithoutTheFrameworksParser)
{
    // An exponent of ten digits overflowed the framework's reader; such a value, like any
    // other that is not a finite number, keeps the parameter where it was.
    ProcessorHarness h;
    h.set ("volume", 0.5f);
    h.set ("reverb", 0.3f);
    const auto xml = paramXml ("TQ",
        "<PARAM id=\"volume\" value=\"1e9999999999\"/><PARAM id=\"reverb\" value=\"not a number\"/>"
        "<PARAM id=\"tone\" value=\" +0.25\"/><PARAM id=\"key\" value=\"4.0\"/>");
    const auto block = blockWithText (xml, (int32_t) xml.size());
    h.processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FLOAT_EQ (h.get ("volume"), 0.5f);
    EXPECT_FLOAT_EQ (h.get ("reverb"), 0.3f);
    EXPECT_FLOAT_EQ (h.get ("tone"), 0.25f);
    EXPECT_EQ (h.get ("key"), 4.0f);
}

// A state saved by the first release (1.0.0): eleven PARAM elements under "TQ" and no
// version. It must load to the same parameters for as long as the instrument exists.
TEST (State, AStateSavedByTheFirstReleaseLoadsToTheSameParameters)
{
    juce::MemoryBlock saved;
    ASSERT_TRUE (juce::File (TESSAREL_SOURCE_DIR "/tests/fixtures/state-1.0.0.bin").loadFileAsData (saved));
    ASSERT_FALSE (juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, (int) saved.getSize() - 9)
                      .contains (StateFormat::versionAttribute));

    ProcessorHarness h;
    h.processor.setStateInformation (saved.getData(), (int) saved.getSize());
    const std::pair<const char*, float> expected[] {
        { "volume", 0.31f }, { "reverb", 0.5f }, { "tone", 0.9f }, { "humanize", 0.0f }, { "style", 7.0f }, { "pattern", 2.0f },
        { "notes", 1.0f },   { "sustain", 0.0f }, { "key", 7.0f }, { "minor", 1.0f },    { "voicing", 2.0f },
        { "colour", 0.0f },
    };
    for (const auto& [id, value] : expected)
        EXPECT_FLOAT_EQ (h.get (id), value) << id;

    // Saved again, it is today's format: stamped with the current version, same values.
    const auto resaved = stateOf (h.processor);
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (resaved.getData()) + 8, (int) resaved.getSize() - 9);
    EXPECT_TRUE (text.contains ("<TQ stateVersion=\"" + juce::String (StateFormat::currentVersion) + "\">")) << text;
    ProcessorHarness again;
    again.processor.setStateInformation (resaved.getData(), (int) resaved.getSize());
    for (const auto& [id, value] : expected)
        EXPECT_FLOAT_EQ (again.get (id), value) << id;
}

TEST (State, TheColourIsSavedAndOlderStatesPlayPlain)
{
    // Saved and restored by name, whatever the instrument latched before.
    ProcessorHarness a;
    a.set ("colour", 4);
    const auto saved = stateOf (a.processor);
    ProcessorHarness b;
    b.set ("colour", 1);
    b.processor.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (b.get ("colour"), 4.0f);
    EXPECT_EQ (b.processor.apvts.getParameter ("colour")->getCurrentValueAsText(), "add9");

    // States from before the colours (versions 1 and 2) bring no colour: they play plain.
    for (const char* root : { "TQ", "TQ stateVersion=\"2\"" })
    {
        ProcessorHarness h;
        h.set ("colour", 1);
        const auto xml = std::string ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <") + root + "><PARAM id=\"key\" value=\"2\"/></TQ>";
        const auto block = blockWithText (xml, (int32_t) xml.size());
        h.processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (h.get ("key"), 2.0f) << root;
        EXPECT_EQ (h.get ("colour"), 0.0f) << root;
    }
}

TEST (State, StatesFromBeforeTheChordMemoryLoadWithHoldOff)
{
    // Saved and restored as set.
    ProcessorHarness a;
    a.set ("hold", 1);
    const auto saved = stateOf (a.processor);
    ProcessorHarness b;
    b.processor.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (b.get ("hold"), 1.0f);

    // A state from before (versions 1 to 4) knows nothing of it: the chord goes with the hand.
    for (const char* root : { "TQ", "TQ stateVersion=\"3\"", "TQ stateVersion=\"4\"" })
    {
        ProcessorHarness h;
        h.set ("hold", 1);
        const auto xml = std::string ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <") + root + "><PARAM id=\"key\" value=\"2\"/></TQ>";
        const auto block = blockWithText (xml, (int32_t) xml.size());
        h.processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (h.get ("key"), 2.0f) << root;
        EXPECT_EQ (h.get ("hold"), 0.0f) << root;
    }
}

TEST (State, VersionsAreReadLeniently)
{
    // No version, or one that makes no sense, is the first release's format; a newer one
    // is read as far as this instrument understands it.
    const std::pair<const char*, int> cases[] {
        { "<TQ/>", 1 }, { "<TQ stateVersion=\"1\"/>", 1 }, { "<TQ stateVersion=\"2\"/>", 2 }, { "<TQ stateVersion=\"7\"/>", 7 },
        { "<TQ stateVersion=\"-3\"/>", 1 }, { "<TQ stateVersion=\"abc\"/>", 1 }, { "<TQ stateVersion=\"1e99\"/>", 1 },
        { "<TQ stateVersion=\"nan\"/>", 1 },
    };
    for (const auto& [xml, version] : cases)
    {
        const auto element = juce::parseXML (xml);
        ASSERT_NE (element, nullptr) << xml;
        EXPECT_EQ (StateFormat::versionOf (*element), version) << xml;
    }

    ProcessorHarness h;
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TQ stateVersion=\"9\">"
                            "<PARAM id=\"key\" value=\"5\"/><PARAM id=\"later\" value=\"1\"/></TQ>";
    const auto block = blockWithText (xml, (int32_t) xml.size());
    h.processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (h.get ("key"), 5.0f);
}

TEST (State, TheFormatIsReadableWithoutAProcessor)
{
    const auto xml = paramXml ("TQ", "<PARAM id=\"key\" value=\"3\"/><PARAM id=\"volume\" value=\"inf\"/>");
    const auto block = blockWithText (xml, (int32_t) xml.size());
    const auto tree = StateFormat::read (block.getData(), (int) block.getSize());
    ASSERT_TRUE (tree.has_value());
    // The two stored entries, and every parameter the state lacks at its declared value.
    EXPECT_EQ (tree->getNumChildren(), numParameters);
    EXPECT_EQ ((double) tree->getChild (0).getProperty ("value"), 3.0);
    EXPECT_FALSE (tree->getChild (1).hasProperty ("value"));  // not a finite number: left to the caller
    EXPECT_EQ ((double) tree->getChildWithProperty ("id", "colour").getProperty ("value"), 0.0);
    EXPECT_FLOAT_EQ ((float) (double) tree->getChildWithProperty ("id", "humanize").getProperty ("value"), 0.25f);

    EXPECT_FALSE (StateFormat::read (nullptr, 0).has_value());
    EXPECT_FALSE (StateFormat::read ("VC2!", 4).has_value());
}

// A parameter a state lacks takes its declared value, whatever the instrument plays now: no
// migration step is written for a new parameter. The pattern's Off of states from before the
// reserve of steps moves to the top step.
TEST (State, MissingParametersTakeTheirDeclaredValueAndOffMovesToTheTop)
{
    struct Case { int version; const char* stored; const char* id; float now; float loaded; };
    const Case cases[] {
        { 3, "<PARAM id=\"key\" value=\"2\"/>", "humanize", 0.9f, 0.25f },
        { 4, "<PARAM id=\"key\" value=\"2\"/>", "colour", 4.0f, 0.0f },
        { 4, "<PARAM id=\"key\" value=\"2\"/>", "pattern", 1.0f, (float) patternOff },
        { 3, "<PARAM id=\"pattern\" value=\"5\"/>", "pattern", 1.0f, (float) patternOff },
        { 3, "<PARAM id=\"pattern\" value=\"2\"/>", "pattern", 1.0f, 2.0f },
        { 4, "<PARAM id=\"pattern\" value=\"5\"/>", "pattern", 1.0f, 5.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.version) + " " + c.stored + " " + c.id);
        ProcessorHarness h;
        h.set (c.id, c.now);
        const auto xml = std::string ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TQ stateVersion=\"")
                         + std::to_string (c.version) + "\">" + c.stored + "</TQ>";
        const auto block = blockWithText (xml, (int32_t) xml.size());
        h.processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (h.get (c.id), c.loaded);
    }
}
