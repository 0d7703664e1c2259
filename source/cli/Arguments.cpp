/*
 * Shared helpers for the command-line commands: a number check that refuses non-finite and
 * out-of-range values, parsing that turns --help and parse errors into a result, the parameter
 * names for help texts, and file names taken relative to the working folder.
 */
#include "cli/Arguments.h"

#include "instrument/ParameterTable.h"

#include <cmath>
#include <iostream>

namespace tessarel
{

CLI::Validator numberIn (double low, double high, bool lowExcluded)
{
    const auto check = [=] (std::string& text) -> std::string
    {
        double value = 0.0;
        if (! CLI::detail::lexical_cast (text, value) || ! std::isfinite (value))
            return "not a number: " + text;
        // With lowExcluded, a value equal to low fails on the last test, so numberIn (0.0, 999.0,
        // true) refuses --tempo 0 but takes 0.5.
        if (value < low || value > high || (lowExcluded && ! (value > low)))
            return text + " is out of range";
        return {};
    };
    return CLI::Validator (check, {});
}

void parseArguments (CLI::App& command, const juce::StringArray& args, int first)
{
    std::vector<std::string> reversed;
    // CLI11 takes the vector from its back, so it is filled last first; with first = 1 and args
    // {render, --midi, a.mid} it holds {a.mid, --midi}.
    for (int i = args.size(); --i >= first;)
        reversed.push_back (args[i].toStdString());
    command.parse (reversed);
}

Parsed parseCommand (CLI::App& command, const juce::StringArray& args, juce::String& error, int first)
{
    try
    {
        parseArguments (command, args, first);
        return Parsed::ok;
    }
    catch (const CLI::CallForHelp&)
    {
        std::cout << command.help();
        return Parsed::helped;
    }
    catch (const CLI::ParseError& e)
    {
        error = e.what();
        return Parsed::failed;
    }
}

std::string parameterNames()
{
    juce::StringArray ids;
    for (const auto& info : parameterTable())
        ids.add (info.id);
    return ids.joinIntoString (" ").toStdString();
}

juce::File fileArgument (const std::string& name)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (name.c_str()));
}

} // namespace tessarel
