#pragma once

#include "framework/AudioParameter.h"
#include "framework/State.h"
#include "framework/ui/Button.h"
#include "framework/ui/Slider.h"
#include "framework/ui/Timer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace la::ui
{

/** A time set either freely in milliseconds or as a note value synced to the host tempo: a slider
    on each of the time group's two views, of which the sync flag shows one, and a small button
    that toggles the flag. A click on it carries the shown slider's normalised position over to the
    other one.

    The sync parameter may change on any thread (under LV2 host changes arrive in the render call),
    so its listener only stores the new flag; a message-thread timer switches the sliders. */
template <typename SliderType, typename TimeParameterType>
class BPMSyncedSlider : public juce::Component,
                        public juce::AudioProcessorValueTreeState::Listener
{
public:
    BPMSyncedSlider (State& state, TimeParameterType& timeParameter);
    ~BPMSyncedSlider() override;

    void resized() override;

    /** Any thread: hands the new sync flag to the message thread without allocating or locking. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    std::function<void (juce::Graphics&, SliderType&)> sliderPaintFunction;
    std::function<void (juce::Graphics&, Button&, bool)> syncPaintFunction;
    std::function<juce::Rectangle<int> (juce::Rectangle<int>)> syncBoundsFunction;
    TimeParameterType& timeParameter;
    SliderType msSlider;
    SliderType beatSlider;
    Button syncButton;

    /** How often the message thread looks for a sync change handed over by the listener. */
    static constexpr int syncPollHz = 30;

private:
    bool isSynced() const;
    void showSlider (bool synced);
    void syncClick();
    void applyHandedOverSync();

    static constexpr int nothingHandedOver = -1;

    State& state;
    std::atomic<int> handedOverSync { nothingHandedOver };
    ::Timer syncPoll;

    JUCE_DECLARE_NON_COPYABLE (BPMSyncedSlider)
};

// Built once, in the framework library.
extern template class BPMSyncedSlider<Slider, TimeParameter>;

} // namespace la::ui
