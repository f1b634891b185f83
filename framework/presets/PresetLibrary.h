#pragma once

#include "framework/State.h"
#include "framework/presets/PresetFolders.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace la::presets
{

/** Everything a preset browser does with files, without drawing anything: the list of preset
    files, the presets menu, naming and saving, loading, deleting to the Trash and stepping through
    the list. The current preset is the state's attribute `preset` (its full path); a load clears
    the attribute `dirty`.

    The menus it builds hold actions that refer to it weakly: an action chosen after the library
    is gone does nothing. Message thread only. */
class PresetLibrary
{
public:
    /** Builds the file list once, as the presets menu would. */
    explicit PresetLibrary (State& state, PresetFolders folders = PresetFolders::forThisPlugin());
    ~PresetLibrary();

    /** Hooks around every load, for products that adapt presets: the parsed tree (which may be
        changed), then just before it is applied, then after the load. */
    std::function<void (juce::ValueTree&)> onPresetParsed;
    std::function<void()> onBeforePresetLoad;
    std::function<void()> onPresetLoaded;

    /** Called after a load, when the label must show the new preset. */
    std::function<void()> onRefreshLabel;

    /** The "Save" item was chosen: the browser lets the user type a name, then calls save. */
    std::function<void()> onStartNaming;

    /** A confirmation menu (overwrite, delete) is to be shown, with the browser's look and place. */
    std::function<void (juce::PopupMenu)> onShowMenu;

    /** Draws the random picks; seeded once, with the time. */
    juce::Random random { juce::Time::currentTimeMillis() };

    const PresetFolders& getFolders() const { return folders; }

    /** The preset files in menu order, as the last getMenu call found them: the factory folder's
        own files, those of each factory sub-folder in turn, then the user folder's. */
    const std::vector<juce::File>& getFiles() const { return files; }

    /** Rebuilds the file list and returns the presets menu: factory files, each factory sub-folder
        as a sub-menu, "User" as a sub-menu, then "Save" and "Delete". Sub-menus without files
        show disabled; "Delete" is enabled only while the current preset lies in the user folder;
        the current preset is ticked. Creates the user folder when it is missing. */
    juce::PopupMenu getMenu();

    /** Applies a preset file and makes it the current, unedited preset. Returns false, changing
        nothing, when the file cannot be read as a preset. */
    bool loadPreset (const juce::File& file);

    /** Writes the current state to `file` and loads it. When the write fails nothing is loaded,
        so the edited sound stays. Returns whether the file was written. */
    bool savePreset (const juce::File& file);

    /** Where a typed name saves to. */
    struct SaveTarget
    {
        juce::String name;
        juce::File file;
        bool replacesExistingFile = false;
    };

    SaveTarget getSaveTarget (const juce::String& typedText, juce::Time now = juce::Time::getCurrentTime()) const;

    /** The naming flow once the name editor has closed, with whatever text the label holds then:
        saves at once, or asks onShowMenu to confirm replacing an existing file. */
    void save (const juce::String& typedText);

    /** "Preset Already Exists: <name>" with "Overwrite" (saves) and "Cancel". */
    juce::PopupMenu getOverwriteConfirmation (const SaveTarget& target);

    /** "Confirm Delete: <name>" with "Delete" (deletes `file`) and "Cancel". */
    juce::PopupMenu getDeleteConfirmation (const juce::File& file);

    /** Moves a preset to the Trash. When it was the current preset, the file that followed it is
        loaded (the one before it when it was last, nothing when none is left). A file that could
        not be moved stays listed and current. Returns whether the file was moved. */
    bool deletePreset (const juce::File& file);

    /** Steps through the file list, wrapping around at both ends. When the current preset is not
        in the list, previous starts from the first file and next from the last. */
    bool loadPrevious();
    bool loadNext();

    /** Loads a file drawn at random (possibly the current one again). */
    bool loadRandom();

private:
    bool addFolderToMenu (const juce::File& folder, juce::PopupMenu& menu);
    int indexOfCurrent();
    bool loadAt (int index);

    /** An action that calls `body` only while this library still exists. */
    std::function<void()> whileAlive (std::function<void (PresetLibrary&)> body);

    State& state;
    const PresetFolders folders;
    std::vector<juce::File> files;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetLibrary)
    JUCE_DECLARE_NON_COPYABLE (PresetLibrary)
};

} // namespace la::presets
