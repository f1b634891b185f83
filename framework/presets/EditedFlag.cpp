#include "framework/presets/EditedFlag.h"

#include "framework/presets/PresetAttributes.h"

namespace la::presets
{

EditedFlag::EditedFlag (State& stateToUse)
    : state (stateToUse)
{
    // Through the state: a host may save (and so write the parameter tree) on another thread
    // while this runs, and the state's list of parameter tree listeners has a lock of its own.
    state.addParameterTreeListener (this);

    const juce::ScopedLock lock (state.treesLock);
    state.properties.addListener (this);
    state.attributes.addListener (this);
}

EditedFlag::~EditedFlag()
{
    // Each removal waits for a report under way on another thread: the state's list holds its
    // lock while it reports, and host state calls change the free trees under treesLock.
    state.removeParameterTreeListener (this);

    {
        const juce::ScopedLock lock (state.treesLock);
        state.properties.removeListener (this);
        state.attributes.removeListener (this);
    }

    cancelPendingUpdate();
}

juce::String EditedFlag::getLabelText (State& state)
{
    const auto file = PresetAttributes::getCurrentFile (state);
    const auto name = file.existsAsFile() ? file.getFileNameWithoutExtension() : juce::String ("Default");
    return PresetAttributes::isEdited (state) ? name + "*" : name;
}

void EditedFlag::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    auto change = FlagChange::keep;
    auto refresh = false;

    if (! tree.hasType (State::attributesID))
        change = FlagChange::markEdited;
    else if (property == State::Attributes::dirty)
        refresh = true;
    else if (property == State::Attributes::preset)
        change = FlagChange::markLoaded;
    else
        return;

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // Anything noted from another thread happened before this report.
        handleUpdateNowIfNeeded();
        apply (change, refresh);
        return;
    }

    // A later report decides the flag on its own, so only the latest is kept; a report of
    // `dirty` itself (keep) overrides an earlier edit, as the write it reports came after it.
    pendingChange.store (change);

    if (refresh)
        pendingRefresh.store (true);

    triggerAsyncUpdate();
}

void EditedFlag::handleAsyncUpdate()
{
    // Host state calls change the trees under this lock, so taking the noted reports under it
    // never splits those of one restore, and no report of a later restore is overtaken.
    const juce::ScopedLock lock (state.treesLock);
    apply (pendingChange.exchange (FlagChange::keep), pendingRefresh.exchange (false));
}

void EditedFlag::apply (FlagChange change, bool refresh)
{
    // Each write reports back here with `dirty`, and so refreshes the label when the flag changed.
    if (change == FlagChange::markEdited)
        PresetAttributes::set (state, State::Attributes::dirty, true);
    else if (change == FlagChange::markLoaded)
        PresetAttributes::set (state, State::Attributes::dirty, false);

    if (refresh && onRefreshLabel != nullptr)
        onRefreshLabel();
}

} // namespace la::presets
