#pragma once

#include <CLI/CLI.hpp>
#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace tessarel
{

// A number from `low` to `high` (above `low` when `lowExcluded`), for an option's check.
// CLI11's own range lets not-a-number and infinity through, which no option here takes.
CLI::Validator numberIn (double low, double high, bool lowExcluded = false);

// Parses a command's arguments (from `first` on); CLI11 reads them last first.
void parseArguments (CLI::App& command, const juce::StringArray& args, int first = 0);

// The same, answering --help itself: `helped` once the command's help is printed, `failed`
// with CLI11's message in `error` for arguments it cannot take, `ok` to go on.
enum class Parsed { ok, helped, failed };
Parsed parseCommand (CLI::App& command, const juce::StringArray& args, juce::String& error, int first = 0);

// The parameters' names, for --set and --automate, as the parameter table lists them.
std::string parameterNames();

// A file named on the command line, relative to the working folder.
juce::File fileArgument (const std::string& name);

} // namespace tessarel
