#include "AllocationCounter.h"
#include "MessageLoop.h"
#include "TestHost.h"
#include "WidgetTestSupport.h"

#include "framework/ui/BPMSyncedSlider.h"
#include "product/OrvaneAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using orvane::test::DesktopWindow;
using orvane::test::runMessageLoopUntil;
using orvane::test::ScopedAllocationCount;
using orvane::test::TestHost;

TEST (BPMSyncedSliderThreaded, SyncChangesFromAnotherThreadSwapTheSlidersOnTheMessageThread)
{
    TestHost host;
    auto& time = static_cast<OrvaneAudioProcessor&> (host.processor()).delay.params.time;
    la::ui::BPMSyncedSlider<la::ui::Slider, la::TimeParameter> widget (host.state(), time);
    widget.sliderPaintFunction = [] (juce::Graphics& g, la::ui::Slider& s) {
        g.fillAll (juce::Colours::white.withAlpha (s.getValue0to1()));
    };
    DesktopWindow window (widget, { 100, 100, 120, 60 });
    ASSERT_TRUE (widget.msSlider.isVisible());

    // As under LV2, where the host's changes are applied inside the render call: the sync flag
    // flips on a thread of its own while the message thread paints and runs its timers.
    auto& sync = *host.state().parameters.getParameter ("DelayTimeSync");
    std::atomic<bool> done { false };
    std::atomic<size_t> allocations { 0 };

    std::thread hostThread ([&] {
        const ScopedAllocationCount count;

        for (int change = 0; change < 41; ++change)
        {
            sync.setValueNotifyingHost (change % 2 == 0 ? 1.0f : 0.0f);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        allocations = count.count();
        done = true;
    });

    // the last change switched sync on
    const auto swapped = runMessageLoopUntil ([&] { return done.load() && widget.beatSlider.isVisible() && ! widget.msSlider.isVisible(); });
    hostThread.join();

    EXPECT_TRUE (swapped);
    EXPECT_TRUE (widget.syncButton.isVisible());

    if (ScopedAllocationCount::available())
    {
        EXPECT_EQ (allocations.load(), 0u) << "the listener allocates nothing on the host's thread";
    }
}

} // namespace
