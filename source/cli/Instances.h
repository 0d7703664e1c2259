#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace CLI
{
class App;
}

namespace tessarel
{

// The instances command's arguments.
struct InstancesArguments
{
    std::string sampleRoot;
    double count = 8.0, sampleRate = 48000.0;
    bool together = false;
};

// Declares the instances command and its options on `command`; its --help prints them.
void describeInstancesCommand (CLI::App& command, InstancesArguments& into);

// Makes instances of the instrument in this one process, as tracks of a song would, and
// prints what each cost: its time to become ready and the process's resident size after it.
// `args` start after the word "instances". Prints to the standard output; returns the
// process exit status: 0, or 1 with the reason in `errors`.
int runInstancesCommand (const juce::StringArray& args, juce::OutputStream& errors);

} // namespace tessarel
