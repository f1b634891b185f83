#pragma once

#include "framework/State.h"

#include <atomic>
#include <functional>

namespace la::presets
{

/** Keeps the attribute `dirty` ("edited since the preset was loaded") while a preset browser is
    open, and says when the browser's label must be redrawn.

    It listens to the parameter tree and the "Properties" and "Attributes" trees: a change of a
    parameter or property (or of any tree below them) sets `dirty`; a change of `preset` clears it;
    a change of `dirty` asks for a label refresh; other attributes, such as `colour`, are ignored.

    Reports made on the message thread are acted on at once. A host that saves or restores the
    state on another thread changes the trees there; those reports are only noted (in atomics) and
    acted on later on the message thread, in the order in which their effects would have happened,
    so that the calling thread never waits for the message thread. */
class EditedFlag : private juce::ValueTree::Listener,
                   private juce::AsyncUpdater
{
public:
    explicit EditedFlag (State& state);
    ~EditedFlag() override;

    /** Called on the message thread whenever the label text may have changed. */
    std::function<void()> onRefreshLabel;

    /** The preset browser's label: the current preset's file name without extension, or "Default"
        when no preset is set or its file is missing or a folder; followed by "*" while edited. */
    static juce::String getLabelText (State& state);

    /** Acts now on reports that came from other threads. Message thread only. */
    void handlePendingReports() { handleUpdateNowIfNeeded(); }

private:
    /** What a report asks of `dirty`. Only the latest one counts: each of them decides the flag's
        value on its own, `keep` because the report was of `dirty` itself being written. */
    enum class FlagChange : int
    {
        keep,
        markEdited,
        markLoaded
    };

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void handleAsyncUpdate() override;
    void apply (FlagChange change, bool refresh);

    State& state;
    std::atomic<FlagChange> pendingChange { FlagChange::keep };
    std::atomic<bool> pendingRefresh { false };

    JUCE_DECLARE_NON_COPYABLE (EditedFlag)
};

} // namespace la::presets
