/*
 * Measures what each instance of the instrument costs in one process. The instances command parses
 * its count, rate and options, then makes processors, either all of them before waiting on any or
 * each once the one before is ready. For each it waits until the instance is ready and prints the
 * time since it was made and the resident size read from /proc, with the change since the previous
 * report. At the end it prints the totals and the shared piano's load count, destroys the
 * instances and waits for outstanding loads.
 */
#include "cli/Instances.h"

#include "cli/Arguments.h"
#include "processor/TessarelProcessor.h"
#include "sound/SharedPiano.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <vector>

#if defined(__linux__)
 #include <unistd.h>
#endif

namespace tessarel
{
namespace
{
    // The process's resident size in bytes, from /proc; 0 where there is none.
    double residentBytes()
    {
       #if ! defined(__linux__)
        // Elsewhere it returns here at once, so the reading of the Linux-only file below runs only
        // on Linux.
        return 0.0;
       #endif
        const auto statm = juce::File ("/proc/self/statm").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (statm, " ", {});
        if (fields.size() < 2)
            return 0.0;
       #if defined(__linux__)
        // The second field of statm is resident pages; times the page size gives bytes, with a
        // failing sysconf (-1) raised to 1 by jmax: 25600 pages of 4096 bytes give 104857600
        // bytes, printed as 100.0 MB.
        return fields[1].getDoubleValue() * (double) juce::jmax (1L, sysconf (_SC_PAGESIZE));
       #else
        return 0.0;
       #endif
    }

    juce::String megabytes (double bytes) { return juce::String (bytes / (1024.0 * 1024.0), 1) + " MB"; }

    double now() { return juce::Time::getMillisecondCounterHiRes(); }
}

void describeInstancesCommand (CLI::App& command, InstancesArguments& into)
{
    command.description ("Makes instances of the instrument in one process, as the tracks of a song do, lets\n"
                         "each become ready, and prints the time each took and the resident size after it.");
    command.set_help_flag ("-h,--help", "prints this");
    // An option given more than once keeps its last value.
    command.option_defaults()->multi_option_policy (CLI::MultiOptionPolicy::TakeLast);
    command.add_option ("--count", into.count, "how many instances, from 1 to 64")
        ->type_name ("N")->check (numberIn (1.0, 64.0))->capture_default_str();
    command.add_option ("--sample-rate", into.sampleRate, "every instance's rate, from 8000 to 384000")
        ->type_name ("HZ")->check (numberIn (8000.0, 384000.0))->capture_default_str();
    command.add_flag ("--together", into.together,
                      "make them all at once and then wait, as a project that opens\n"
                      "does; without it each is made once the one before is ready");
    command.add_option ("--sample-root", into.sampleRoot,
                        "the folder that holds piano/ (written there if missing);\n"
                        "by default the user's application data folder")
        ->type_name ("DIR");
}

int runInstancesCommand (const juce::StringArray& args, juce::OutputStream& errors)
{
    auto& out = std::cout;
    InstancesArguments arguments;
    CLI::App command;
    command.name ("tessarel-cli instances");
    describeInstancesCommand (command, arguments);
    juce::String error;
    if (const auto parsed = parseCommand (command, args, error); parsed != Parsed::ok)
    {
        if (parsed == Parsed::failed)
            errors << "tessarel-cli instances: " << error << "\n";
        // An answered --help ends the command with 0 and does nothing else; a parse error ends it
        // with 1.
        return parsed == Parsed::failed ? 1 : 0;
    }

    auto options = TessarelProcessor::Options {};
    if (! arguments.sampleRoot.empty())
        options.sampleRoot = fileArgument (arguments.sampleRoot);
    // The check allows fractions, so a count of 2.5 passes and is cut to 2.
    const int count = (int) arguments.count;
    constexpr int blockSize = 512, readyWithinMs = 120000;

    const double before = residentBytes();
    out << "before any instance: resident " << megabytes (before) << std::endl;

    std::vector<std::unique_ptr<TessarelProcessor>> instances;
    std::vector<double> started;
    const auto make = [&]
    {
        started.push_back (now());
        instances.push_back (std::make_unique<TessarelProcessor> (options));
        instances.back()->prepareToPlay (arguments.sampleRate, blockSize);
    };

    // Resident size at the last report, starting from the size before any instance, so each
    // report's difference is what came since; with --together the first report also holds every
    // instance made before it.
    double previous = before;
    const auto report = [&] (int index)
    {
        auto& instance = *instances[(size_t) index];
        if (! instance.waitUntilReady (readyWithinMs))
        {
            errors << "tessarel-cli instances: instance " << (index + 1) << " was not ready within "
                   << (readyWithinMs / 1000) << " s\n";
            return false;
        }
        // Measured when report reaches this instance, so with --together an instance that was
        // ready early still counts the time spent waiting on those before it.
        const double ready = now() - started[(size_t) index];
        const double resident = residentBytes();
        out << "instance " << (index + 1) << ": ready in " << juce::String (ready, 1) << " ms, resident "
            << megabytes (resident) << " (" << (resident >= previous ? "+" : "") << megabytes (resident - previous) << ")" << std::endl;
        previous = resident;
        return true;
    };

    if (arguments.together)
    {
        for (int i = 0; i < count; ++i)
            make();
        for (int i = 0; i < count; ++i)
            if (! report (i))
                return 1;
    }
    else
    {
        for (int i = 0; i < count; ++i)
        {
            make();
            if (! report (i))
                return 1;
        }
    }

    // The difference from before is what all the instances added together, as previous is the size
    // at the last report.
    out << count << (count == 1 ? " instance" : " instances") << ": resident " << megabytes (previous)
        << ", " << megabytes (previous - before) << " above the process without one; pianos loaded "
        << SharedPiano::getNumLoadsStarted() << std::endl;
    instances.clear();
    SharedPiano::waitForLoads();
    return 0;
}

} // namespace tessarel
