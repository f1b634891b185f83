/*
 * Builds the preset menu from the factory folder, its direct sub-folders and the user folder.
 * Alongside the menu it keeps files: the presets in the order the menu lists them, which previous,
 * next, random and the load after a delete index into. Loading reads a file through PresetFile,
 * hands the tree to the state, then records the file and clears the edited flag. Saving writes
 * into the user folder and reloads what was written. Menu callbacks go through whileAlive, so a
 * menu still open after the library is gone does nothing, and overwrite and delete are confirmed
 * through onShowMenu.
 */
#include "framework/presets/PresetLibrary.h"

#include "framework/presets/PresetAttributes.h"
#include "framework/presets/PresetFile.h"
#include "framework/presets/Trash.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

namespace la::presets
{
namespace
{
/** Entries of a folder (not hidden, not searched recursively), sorted by path without regard to
    case and, where that ties, with it, so the order never depends on the file system's. */
std::vector<juce::File> findSorted (const juce::File& folder, int whatToLookFor)
{
    const auto found = folder.findChildFiles (whatToLookFor | juce::File::ignoreHiddenFiles, false, "*");
    std::vector<juce::File> result (found.begin(), found.end());

    std::sort (result.begin(), result.end(), [] (const juce::File& a, const juce::File& b) {
        const auto& pathA = a.getFullPathName();
        const auto& pathB = b.getFullPathName();
        const auto order = pathA.compareIgnoreCase (pathB);
        // Example: "a" sorts before "B" by the case-blind order; "A" and "a" tie there and fall
        // back to the plain comparison, which puts "A" first.
        return order != 0 ? order < 0 : pathA.compare (pathB) < 0;
    });

    return result;
}

/** Sets the last access time to now; the modification time stays exactly as it was. */
void touchAccessTime (const juce::File& file)
{
    // UTIME_NOW sets the access time to now and UTIME_OMIT leaves the modification time untouched;
    // flag 0 follows symbolic links.
    const struct timespec times[2] = { { 0, UTIME_NOW }, { 0, UTIME_OMIT } };
    ::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0);
}
} // namespace

PresetLibrary::PresetLibrary (State& stateToUse, PresetFolders foldersToUse)
    : state (stateToUse), folders (std::move (foldersToUse))
{
    // Fills files at once, so navigation works before any menu has been shown.
    getMenu();
}

PresetLibrary::~PresetLibrary() = default;

std::function<void()> PresetLibrary::whileAlive (std::function<void (PresetLibrary&)> body)
{
    // The weak reference turns the callback into a no-op once the library has been destroyed.
    return [library = juce::WeakReference<PresetLibrary> (this), body = std::move (body)] {
        if (auto* alive = library.get())
            body (*alive);
    };
}

bool PresetLibrary::addFolderToMenu (const juce::File& folder, juce::PopupMenu& menu)
{
    std::vector<juce::File> presets;

    for (const auto& file : findSorted (folder, juce::File::findFiles))
        if (PresetFile::hasPresetExtension (file))
            presets.push_back (file);

    const auto current = PresetAttributes::getCurrentFile (state);

    for (const auto& file : presets)
    {
        // Appended in menu order: factory top level, then each factory sub-folder, then the user
        // folder.
        files.push_back (file);
        menu.addItem (file.getFileNameWithoutExtension(), true, file == current,
                      whileAlive ([file] (PresetLibrary& library) { library.loadPreset (file); }));
    }

    // Tells getMenu whether a separator is needed after the top-level factory presets.
    return ! presets.empty();
}

juce::PopupMenu PresetLibrary::getMenu()
{
    files.clear();
    juce::PopupMenu menu;

    // The factory folder belongs to the system: listed when it is there, never created.
    const auto factory = folders.getFactoryFolder();

    if (factory.isDirectory())
    {
        if (addFolderToMenu (factory, menu))
            menu.addSeparator();

        // JUCE shows a sub-menu without items disabled.
        for (const auto& subFolder : findSorted (factory, juce::File::findDirectories))
        {
            juce::PopupMenu subMenu;
            addFolderToMenu (subFolder, subMenu);
            menu.addSubMenu (subFolder.getFileNameWithoutExtension(), subMenu);
        }
    }

    const auto user = folders.getUserFolder();
    user.createDirectory();

    if (user.isDirectory())
    {
        menu.addSeparator();
        juce::PopupMenu subMenu;
        addFolderToMenu (user, subMenu);
        menu.addSubMenu ("User", subMenu);
    }

    menu.addSeparator();
    menu.addItem ("Save", whileAlive ([] (PresetLibrary& library) {
                      if (library.onStartNaming != nullptr)
                          library.onStartNaming();
                  }));

    // Factory presets, and the state with no preset loaded, cannot be deleted.
    const auto current = PresetAttributes::getCurrentFile (state);
    // Enabled only for a preset lying directly in the user folder, which is the only user location
    // the menu lists.
    menu.addItem ("Delete", current.getParentDirectory() == user, false,
                  whileAlive ([current] (PresetLibrary& library) {
                      if (library.onShowMenu != nullptr)
                          library.onShowMenu (library.getDeleteConfirmation (current));
                  }));

    return menu;
}

bool PresetLibrary::loadPreset (const juce::File& file)
{
    auto tree = PresetFile::read (file);

    // An unreadable or refused file returns false before the state or any callback is touched.
    if (! tree.isValid())
        return false;

    if (onPresetParsed != nullptr)
        onPresetParsed (tree);

    if (onBeforePresetLoad != nullptr)
        onBeforePresetLoad();

    state.fromPreset (tree);

    // A value that does not survive its parameter's normalise/denormalise round trip is written
    // back into the parameter tree by the tree's own timer, which would mark the fresh preset as
    // edited. Copying the state flushes those write-backs now, before the flag is cleared.
    state.parameters.copyState();

    // The path is recorded before the flag is cleared, and only after the state is applied and
    // flushed, so nothing later in the load marks the new preset as edited.
    PresetAttributes::set (state, State::Attributes::preset, file.getFullPathName());
    PresetAttributes::set (state, State::Attributes::dirty, false);
    touchAccessTime (file);

    if (onRefreshLabel != nullptr)
        onRefreshLabel();

    if (onPresetLoaded != nullptr)
        onPresetLoaded();

    return true;
}

bool PresetLibrary::savePreset (const juce::File& file)
{
    const auto xml = state.toPreset().createXml();
    const auto written = xml != nullptr && PresetFile::write (*xml, file);

    // Rebuilt whether or not the write succeeded, so files matches the folders again.
    getMenu();

    // After a failed write the file holds its old content or nothing; loading it would throw the
    // unsaved sound away.
    return written && loadPreset (file);
}

PresetLibrary::SaveTarget PresetLibrary::getSaveTarget (const juce::String& typedText, juce::Time now) const
{
    SaveTarget target;
    target.name = PresetFile::nameFromText (typedText, now);
    // Example: typed "My Pad!" keeps "My Pad" and targets "My Pad.preset" in the user folder.
    target.file = folders.getUserFolder().getChildFile (target.name + PresetFile::writtenExtension);
    target.replacesExistingFile = target.file.existsAsFile();
    return target;
}

void PresetLibrary::save (const juce::String& typedText)
{
    const auto target = getSaveTarget (typedText);

    // When the file exists and no onShowMenu is set, nothing is saved.
    if (! target.replacesExistingFile)
        savePreset (target.file);
    else if (onShowMenu != nullptr)
        onShowMenu (getOverwriteConfirmation (target));
}

juce::PopupMenu PresetLibrary::getOverwriteConfirmation (const SaveTarget& target)
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Preset Already Exists: " + target.name);
    menu.addItem ("Overwrite", whileAlive ([file = target.file] (PresetLibrary& library) { library.savePreset (file); }));
    menu.addItem ("Cancel", [] {});
    return menu;
}

juce::PopupMenu PresetLibrary::getDeleteConfirmation (const juce::File& file)
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Confirm Delete: " + file.getFileNameWithoutExtension());
    menu.addItem ("Delete", whileAlive ([file] (PresetLibrary& library) { library.deletePreset (file); }));
    menu.addItem ("Cancel", [] {});
    return menu;
}

bool PresetLibrary::deletePreset (const juce::File& file)
{
    if (! file.existsAsFile() || ! Trash::moveToTrash (file))
        return false;

    const auto position = std::find (files.begin(), files.end(), file);
    // Taken before the erase; a file that is not listed gives files.size().
    const auto index = (size_t) std::distance (files.begin(), position);

    if (position != files.end())
        files.erase (position);

    if (file == PresetAttributes::getCurrentFile (state) && ! files.empty())
        loadPreset (files[std::min (index, files.size() - 1)]);

    return true;
}

int PresetLibrary::indexOfCurrent()
{
    const auto current = PresetAttributes::getCurrentFile (state);
    const auto position = std::find (files.begin(), files.end(), current);
    return position == files.end() ? -1 : (int) std::distance (files.begin(), position);
}

bool PresetLibrary::loadAt (int index)
{
    return index >= 0 && index < (int) files.size() && loadPreset (files[(size_t) index]);
}

bool PresetLibrary::loadPrevious()
{
    const auto size = (int) files.size();
    const auto current = indexOfCurrent();
    // From index 0 of 5 this wraps to (0 + 4) % 5 = 4. With no current preset it loads the first
    // entry. An empty list gives -1, and loadAt(0) then fails, so no modulo by zero occurs.
    return loadAt (current < 0 ? 0 : (current + size - 1) % size);
}

bool PresetLibrary::loadNext()
{
    const auto size = (int) files.size();
    const auto current = indexOfCurrent();
    // With no current preset this loads the last entry; with an empty list, size − 1 = −1 and
    // loadAt fails.
    return loadAt (current < 0 ? size - 1 : (current + 1) % size);
}

bool PresetLibrary::loadRandom()
{
    const auto size = (int) files.size();

    if (size == 1)
        return loadAt (0);

    // nextInt gives 0 to size − 1, which may be the current preset again; an empty list returns
    // false.
    return size > 1 && loadAt (random.nextInt (size));
}

} // namespace la::presets
