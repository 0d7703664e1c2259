/*
 * Dispatches on the first command-line word to the render, snapshot or instances command, passing
 * it the remaining words without that word. render and instances gather their errors in a memory
 * stream that is printed to stderr afterwards, while snapshot prints its own. -h or --help prints
 * the full usage to stdout with status 0; no word or an unknown one prints it to stderr with
 * status 1.
 */
#include "cli/Instances.h"
#include "cli/Render.h"
#include "cli/Snapshot.h"

#include <CLI/CLI.hpp>
#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
// Both commands in full, each as its own --help gives it.
std::string usage()
{
    // The app and the argument structs exist only so the three commands can describe themselves;
    // nothing is parsed.
    CLI::App app ("Orevan Tessarel from the command line: renders and pictures without a host or a display.",
                  "tessarel-cli");
    app.set_help_flag ("-h,--help", "prints this, every command in full");
    tessarel::RenderArguments render;
    tessarel::SnapshotArguments snapshot;
    tessarel::InstancesArguments instances;
    tessarel::describeRenderCommand (*app.add_subcommand ("render"), render);
    tessarel::describeSnapshotCommand (*app.add_subcommand ("snapshot"), snapshot);
    tessarel::describeInstancesCommand (*app.add_subcommand ("instances"), instances);
    return app.help ("", CLI::AppFormatMode::All);
}
} // namespace

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    // Starting at 2 skips the program name and the command word.
    for (int i = 2; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    const juce::String command = argc > 1 ? juce::String::fromUTF8 (argv[1]) : juce::String();

    if (command == "render")
    {
        juce::MemoryOutputStream errors;
        const int status = tessarel::runRenderCommand (args, errors);
        std::cerr << errors.toString();
        return status;
    }
    if (command == "snapshot")
        return tessarel::runSnapshotCommand (args);
    if (command == "instances")
    {
        juce::MemoryOutputStream errors;
        const int status = tessarel::runInstancesCommand (args, errors);
        std::cerr << errors.toString();
        return status;
    }
    if (command == "--help" || command == "-h")
    {
        std::cout << usage();
        return 0;
    }
    std::cerr << usage();
    return 1;
}
