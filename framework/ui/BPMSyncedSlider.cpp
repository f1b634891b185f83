/*
 * Builds the tempo-synced time control. Both sliders fill the whole widget and only one is
 * visible, chosen by the sync parameter's value. A sync change from the host reaches
 * parameterChanged on any thread, which stores 1 or 0 in an atomic. A 30 Hz message-thread poll
 * exchanges that back to nothingHandedOver and switches the sliders. A click on the sync button
 * instead writes the flag as a gesture, switches at once and moves the newly shown slider's
 * parameter to the old one's normalised position.
 */
#include "framework/ui/BPMSyncedSlider.h"

namespace la::ui
{

template <typename SliderType, typename TimeParameterType>
BPMSyncedSlider<SliderType, TimeParameterType>::BPMSyncedSlider (State& stateToUse, TimeParameterType& timeParameterToUse)
    : timeParameter (timeParameterToUse),
      msSlider (stateToUse, *timeParameter.msView),
      beatSlider (stateToUse, *timeParameter.beatsView),
      state (stateToUse)
{
    // Both sliders share one paint hook that reads sliderPaintFunction at paint time, so the owner
    // may set it after construction; they are added hidden and showSlider picks one.
    for (auto* slider : { &msSlider, &beatSlider })
    {
        slider->paintFunction = [this] (juce::Graphics& g, SliderType& s) {
            if (sliderPaintFunction)
                sliderPaintFunction (g, s);
        };
        enableWidgetFade (slider->animator);
        addChildComponent (*slider);
    }

    syncButton.paintFunction = [this] (juce::Graphics& g, Button& button) {
        if (syncPaintFunction)
            syncPaintFunction (g, button, isSynced());
    };
    syncButton.onClick = [this] { syncClick(); };
    enableWidgetFade (syncButton.animator);
    addAndMakeVisible (syncButton);

    // No listener call has arrived yet, so the first choice comes from the parameter's current
    // value.
    showSlider (isSynced());

    state.parameters.addParameterListener (timeParameter.sync.id, this);

    syncPoll.callback = [this] { applyHandedOverSync(); };
    syncPoll.startTimerHz (syncPollHz);
}

template <typename SliderType, typename TimeParameterType>
BPMSyncedSlider<SliderType, TimeParameterType>::~BPMSyncedSlider()
{
    // Returns only once a call in progress on another thread has left parameterChanged.
    state.parameters.removeParameterListener (timeParameter.sync.id, this);
}

template <typename SliderType, typename TimeParameterType>
void BPMSyncedSlider<SliderType, TimeParameterType>::resized()
{
    const auto bounds = getLocalBounds();
    msSlider.setBounds (bounds);
    beatSlider.setBounds (bounds);
    // Without a bounds hook the button gets a fixed 8 by 8 square at the top-left corner.
    syncButton.setBounds (syncBoundsFunction ? syncBoundsFunction (bounds) : juce::Rectangle<int> (0, 0, 8, 8));
}

template <typename SliderType, typename TimeParameterType>
void BPMSyncedSlider<SliderType, TimeParameterType>::parameterChanged (const juce::String&, float newValue)
{
    // Only the latest flag is kept: two changes between polls leave just the second.
    handedOverSync.store (newValue != 0.0f ? 1 : 0);
}

template <typename SliderType, typename TimeParameterType>
bool BPMSyncedSlider<SliderType, TimeParameterType>::isSynced() const
{
    // Read from the parameter on each call, not from a stored copy, so the button's paint and
    // syncClick see its current value.
    return timeParameter.sync.read().typedModulated;
}

template <typename SliderType, typename TimeParameterType>
void BPMSyncedSlider<SliderType, TimeParameterType>::showSlider (bool synced)
{
    beatSlider.setVisible (synced);
    msSlider.setVisible (! synced);
}

template <typename SliderType, typename TimeParameterType>
void BPMSyncedSlider<SliderType, TimeParameterType>::applyHandedOverSync()
{
    if (const auto synced = handedOverSync.exchange (nothingHandedOver); synced != nothingHandedOver)
        showSlider (synced == 1);
}

template <typename SliderType, typename TimeParameterType>
void BPMSyncedSlider<SliderType, TimeParameterType>::syncClick()
{
    const auto wasSynced = isSynced();
    const auto synced = ! wasSynced;

    // If this change also comes back through parameterChanged, the poll repeats the same
    // showSlider, which changes nothing.
    timeParameter.sync.setAsGesture (synced ? 1.0f : 0.0f);
    showSlider (synced);

    // The other slider takes over the shown one's normalised position, snapped to its own steps.
    // It goes to the host as a gesture of its own (the attachment would send it without one), and
    // the attachment then moves the inner slider.
    auto& from = wasSynced ? beatSlider : msSlider;
    auto& to = synced ? beatSlider : msSlider;
    // For example, msSlider at 0.25 of its range gives beatSlider the value at 0.25 of its own
    // range, snapped to its nearest legal value.
    to.parameter.setAsGesture (to.range.snapToLegalValue (to.range.convertFrom0to1 (from.getValue0to1())));
}

// Matches the extern template in the header, so other files link to this one instantiation.
template class BPMSyncedSlider<Slider, TimeParameter>;

} // namespace la::ui
