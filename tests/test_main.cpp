#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// The message loop exists for the whole run, so tests can post to and pump it like the
// standalone application does.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
