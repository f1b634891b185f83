/*
 * Builds the host's parameter layout in the order the host sees it. First come the tape controls,
 * then a speed for each of two channels with a link switch, and then the delay's mix, time and
 * feedback. Every ID carries version 1. The delay prefixes DelayMix, DelayTime and DelayFeedback
 * match the names that DelayProcessor's parameters are built with.
 */
#include "framework/AudioParameter.h"
#include "product/OrvaneAudioProcessor.h"

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

void addFloat (Layout& layout, const juce::String& id, const juce::String& name, float start, float end, float defaultValue)
{
    // The range is linear, with no skew or step, and the default is given in plain units.
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                             juce::NormalisableRange<float> (start, end), defaultValue));
}

void addBool (Layout& layout, const juce::String& id, const juce::String& name, bool defaultValue)
{
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultValue));
}

void addChoice (Layout& layout, const juce::String& id, const juce::String& name, const juce::StringArray& choices, int defaultIndex)
{
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices, defaultIndex));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout OrvaneAudioProcessor::generateLayout()
{
    Layout layout;

    const juce::String tape = "Tape";
    addFloat (layout, tape + "Drive", tape + "Drive", 0.0f, 100.0f, 10.0f);
    addFloat (layout, tape + "Warble", tape + "Warble", 0.0f, 100.0f, 1.0f);
    addFloat (layout, tape + "Smear", tape + "Smear", 0.0f, 100.0f, 5.0f);
    addFloat (layout, tape + "Fuzz", tape + "Fuzz", -80.0f, -12.0f, -60.0f);
    addBool (layout, tape + "FuzzSmooth", tape + "FuzzSmooth", true);
    addChoice (layout, tape + "Style", tape + "Style", { "A", "B", "C", "D" }, 0);

    const juce::String speed = tape + "Speed";
    for (int channel = 0; channel < 2; ++channel)
        addFloat (layout, speed + juce::String (channel), speed + " " + juce::String (channel), 0.0f, 100.0f, 30.0f);
    addBool (layout, speed + "Link", speed + " Link", true);

    const juce::String mix = "DelayMix";
    addBool (layout, mix + "Enabled", mix + " Enabled", true);
    addFloat (layout, mix + "Amount", mix + " Amount", 0.0f, 100.0f, 50.0f);

    const juce::String time = "DelayTime";
    // The 1000 ms end of this range also bounds the line length that DelayProcessor::prepare sets
    // aside.
    addFloat (layout, time + "Ms", time + " Miliseconds", 0.0f, 1000.0f, 40.0f);
    // The default is index 8 of la::TimeParameter::beatNames.
    addChoice (layout, time + "Bt", time + " Beats", la::TimeParameter::beatNames, 8);
    addBool (layout, time + "Sync", time + " Sync", false);

    // The delay reads this parameter normalised, so 100 maps to 1.0, which is then capped at
    // 0.999.
    addFloat (layout, "DelayFeedback", "Delay Feedback", 0.0f, 100.0f, 10.0f);

    return layout;
}
