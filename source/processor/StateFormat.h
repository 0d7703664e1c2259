#pragma once

#include "instrument/ParameterTable.h"

#include <juce_data_structures/juce_data_structures.h>

#include <algorithm>

#include <memory>
#include <optional>

namespace tessarel
{

// The saved state: the framework's XML-in-binary block ("VC2!", text length, the XML text,
// a zero byte) holding the parameter tree, one PARAM element per parameter. The root
// element carries the format's version; states saved before there was one (1.0.0) are
// version 1. A newer reader brings an older state up to date one version at a time.
namespace StateFormat
{
    inline constexpr const char* versionAttribute = "stateVersion";
    // The newest version a parameter declares, and never less than the version that gave the
    // lists that grow their reserve of steps: a new parameter's version is the state's.
    inline constexpr int currentVersion = std::max (4, latestParameterVersion);

    // The block for a parameter tree, stamped with the current version.
    void write (const juce::ValueTree& parameters, juce::MemoryBlock& destination);

    // The parameter tree a block holds, brought to the current version, or nothing when the
    // block is not a state (too short, another magic, no text, text the XML parser cannot be
    // trusted with). Any root element name is accepted. A stored value that is not a finite
    // number is removed from its PARAM element, so the caller keeps that parameter as it is.
    std::optional<juce::ValueTree> read (const void* data, int sizeInBytes);

    // The version a parsed root element declares: 1 when it declares none or nothing usable.
    int versionOf (const juce::XmlElement& root);

    // Brings a tree of the given version up to the current one, through every step after it.
    void migrate (juce::ValueTree& tree, int fromVersion);

    // A number as the XML writer stores it ("0.800000011920929", "5.0"), read without the
    // framework's parser; nothing when it is not a finite number.
    std::optional<double> parseStoredNumber (const juce::String& text);
} // namespace StateFormat

} // namespace tessarel
