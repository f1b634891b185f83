#pragma once

#include "MessageLoop.h"
#include "TestHost.h"

#include "product/editor/OrvaneAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace orvane::test
{

/** The four tape styles with their letters and accents, in the order of the style parameter. */
struct StyleCase
{
    TapeProcessor::Style style;
    const char* letter;
    juce::uint32 accent;
    const char* attribute;
};

inline constexpr StyleCase styleCases[] = {
    { TapeProcessor::A, "A", 0xffe65a00, "ffe65a00" },
    { TapeProcessor::B, "B", 0xfffc035e, "fffc035e" },
    { TapeProcessor::C, "C", 0xfffcbe03, "fffcbe03" },
    { TapeProcessor::D, "D", 0xff5a00e6, "ff5a00e6" },
};

inline OrvaneAudioProcessor& orvaneOf (TestHost& host)
{
    return static_cast<OrvaneAudioProcessor&> (host.processor());
}

/** Opens the host's editor (message thread) and returns it as what it is. */
inline OrvaneAudioProcessorEditor& openOrvaneEditor (TestHost& host)
{
    auto* editor = dynamic_cast<OrvaneAudioProcessorEditor*> (host.openEditor());
    EXPECT_NE (editor, nullptr) << "the processor makes the Orvane editor";
    return *editor;
}

/** What the component draws, at scale 1, children included, as the window shows it. */
inline juce::Image snapshot (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

/** True when each channel of `actual` is within `tolerance` of `expected`'s (blending rounds). */
inline bool sameColour (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    return std::abs (actual.getRed() - expected.getRed()) <= tolerance && std::abs (actual.getGreen() - expected.getGreen()) <= tolerance
           && std::abs (actual.getBlue() - expected.getBlue()) <= tolerance && std::abs (actual.getAlpha() - expected.getAlpha()) <= tolerance;
}

/** A gtest check of one pixel against a colour, with the point and both colours in the message. */
inline ::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 2)
{
    const auto actual = image.getPixelAt (x, y);

    if (sameColour (actual, expected, tolerance))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << actual.toString() << ", expected "
                                         << expected.toString();
}

/** Renders `blocks` host blocks of a 1 kHz sine at half scale through the processor, continuing
    the sine's phase from `sample`. */
inline void renderSine (TestHost& host, int blocks, int blockSize, double sampleRate, juce::int64& sample)
{
    auto buffer = host.makeHostBuffer (blockSize);

    for (int block = 0; block < blocks; ++block)
    {
        buffer.clear();

        for (int i = 0; i < blockSize; ++i, ++sample)
        {
            const auto value = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (double) sample / sampleRate);

            for (int ch = 0; ch < juce::jmin (2, buffer.getNumChannels()); ++ch)
                buffer.setSample (ch, i, value);
        }

        host.render (buffer);
    }
}

/** Feeds the sine through a prepared host with its editor open and paints the editor after each
    few blocks, as its repaint would, until the display's curve has settled on the spectrum. */
inline juce::Image paintWithLiveSpectrum (TestHost& host, OrvaneAudioProcessorEditor& editor, double sampleRate, int blockSize)
{
    juce::int64 sample = 0;
    juce::Image image;

    auto& analyser = orvaneOf (host).display;

    for (int paint = 0; paint < 40; ++paint)
    {
        renderSine (host, 2, blockSize, sampleRate, sample);

        // The analyser works on its own thread, slowly in sanitizer builds: each paint waits for
        // the spectrum of the blocks just rendered, so the curve settles the same way everywhere.
        for (int wait = 0; wait < 2000; ++wait)
        {
            {
                const juce::SpinLock::ScopedLockType lock (analyser.bufferLock);

                if (analyser.swapPending)
                    break;
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        image = snapshot (editor);
    }

    return image;
}

} // namespace orvane::test
