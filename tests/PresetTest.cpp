/*
 * Tests the preset library against real files in the fixture's temporary folders: menu building,
 * loading and its hooks, save naming and writing, overwrite and delete confirmations, moving files
 * to the Trash, navigation and the edited label. The helpers describe, choose and names turn menus
 * and file lists into plain strings, so each expectation is one string comparison. Most tests run
 * a table of cases, each under SCOPED_TRACE so that a failure names its case. Confirmation menus
 * are caught through onShowMenu rather than shown, so a test can pick their items later, even more
 * than once.
 */
#include "MessageLoop.h"
#include "PresetFixture.h"

#include "framework/presets/EditedFlag.h"
#include "framework/presets/PresetFile.h"
#include "framework/presets/PresetLibrary.h"
#include "framework/presets/Trash.h"

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace
{
using la::State;
using la::presets::EditedFlag;
using la::presets::PresetFile;
using la::presets::PresetLibrary;
using la::presets::Trash;
using Presets = orvane::test::PresetFixture;

/** A menu as text: items joined by ", ", "-" for a separator, sub-menus in brackets, "+" after
    a ticked and "~" after a disabled item, "#" before a section header. */
std::string describe (const juce::PopupMenu& menu)
{
    // Items of this menu level only; the iterator is made without its recursive flag, and
    // sub-menus are described by calling describe again.
    juce::StringArray items;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        auto text = item.isSeparator ? juce::String ("-") : item.text;

        if (item.isSectionHeader)
            text = "#" + text;

        // An empty sub-menu gets no brackets, so an empty folder shows as its bare name, such as
        // "User~" on a fresh install.
        if (item.subMenu != nullptr && item.subMenu->getNumItems() > 0)
            text << "(" << describe (*item.subMenu) << ")";

        if (item.isTicked)
            text << "+";

        // Separators and section headers are never enabled, so they are left unmarked and "~" only
        // flags real items that cannot be chosen.
        if (! item.isEnabled && ! item.isSeparator && ! item.isSectionHeader)
            text << "~";

        items.add (text);
    }

    return items.joinIntoString (", ").toStdString();
}

/** Runs the action of the item with this text, searching sub-menus too. */
bool choose (const juce::PopupMenu& menu, const juce::String& text)
{
    // The second argument makes the iterator descend into sub-menus, so "Old" inside "User(Old)"
    // is found from the top menu.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        // Items without an action, such as headers, separators and sub-menu parents, are passed
        // over; with duplicate texts the first item that has an action runs.
        if (it.getItem().text == text && it.getItem().action != nullptr)
        {
            it.getItem().action();
            return true;
        }
    }

    return false;
}

// Paths relative to `relativeTo`, so expectations do not depend on where the temporary root lies.
juce::StringArray names (const std::vector<juce::File>& files, const juce::File& relativeTo)
{
    juce::StringArray result;

    for (const auto& file : files)
        result.add (file.getRelativePathFrom (relativeTo));

    return result;
}

TEST_F (Presets, MenuAndListFollowTheFolders)
{
    struct Case
    {
        const char* name;
        juce::StringArray factory, user; // files; a name ending in "/" is an empty folder
        const char* menu;
        const char* files; // relative to the temporary root
    };

    // Expected menus, read through describe: factory files come first, then factory sub-folders,
    // then the User sub-menu, then Save and Delete. "User~" is disabled when the user folder holds
    // no preset, and "Delete~" when no user preset is current. Sorting ignores case and puts upper
    // case first on a tie (A, a, B, b). Only .preset and .vantle in any case count; hidden files,
    // other extensions and files in user sub-folders stay out. Factory sub-folders are read one
    // level deep, so "Nested" is disabled and ".git" is left out.
    const Case cases[] = {
        { "fresh install", {}, {}, "User~, -, Save, Delete~", "" },
        { "factory and user", { "Z.preset", "Keys/K1.preset" }, { "b.preset", "A.preset" }, "Z, -, Keys(K1), -, User(A, b), -, Save, Delete~", "opt/Z, opt/Keys/K1, user/A, user/b" },
        { "order ignores case, ties break by case", {}, { "B.preset", "a.preset", "b.preset", "A.preset" }, "User(A, a, B, b), -, Save, Delete~", "user/A, user/a, user/B, user/b" },
        { "extensions in any case, hidden and other files left out", {}, { "x.vantle", "y.PRESET", ".hidden.preset", "notes.txt", "z.preset.bak", "sub/s.preset" }, "User(x, y), -, Save, Delete~", "user/x, user/y" },
        { "empty and dotted sub-folders", { "Keys.backup/K.preset", "Empty/", "Nested/Deeper/d.preset", ".git/g.preset" }, {}, "Empty~, Keys(K), Nested~, -, User~, -, Save, Delete~", "opt/Keys.backup/K" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Both folders are emptied so that one case's files do not show up in the next case.
        userFolder().deleteRecursively();
        factoryFolder().deleteRecursively();

        // A name ending in "/" makes an empty folder; any other name gets a valid preset file.
        for (const auto& [folder, list] : { std::pair (factoryFolder(), c.factory), std::pair (userFolder(), c.user) })
            for (const auto& name : list)
                name.endsWith ("/") ? (void) folder.getChildFile (name).createDirectory() : (void) write (folder.getChildFile (name), presetText (1.0));

        // A new library per case, built after the files exist.
        PresetLibrary library (host.state());
        EXPECT_EQ (describe (library.getMenu()), c.menu);

        auto listed = names (library.getFiles(), root).joinIntoString (", ");
        // Shortens each path for the table: the factory folder's path relative to root becomes
        // "opt", the user folder's becomes "user", and extensions are dropped, so ".../A.preset"
        // reads "user/A".
        listed = listed.replace (factoryFolder().getRelativePathFrom (root), "opt").replace (userFolder().getRelativePathFrom (root), "user").replace (".preset", "").replace (".vantle", "").replace (".PRESET", "");
        EXPECT_EQ (listed, c.files);
    }

    // The user folder is made on use; the factory folder, a system folder, never is.
    EXPECT_TRUE (userFolder().isDirectory());
    // The factory root lies at "opt" under the temporary root, as the fixture sets it up; after
    // this deletion, building the menu must not make it again.
    root.getChildFile ("opt").deleteRecursively();
    PresetLibrary library (host.state());
    library.getMenu();
    EXPECT_FALSE (root.getChildFile ("opt").exists());
}

TEST_F (Presets, TicksAndDeleteFollowTheCurrentPreset)
{
    const auto factoryPreset = write (factoryFolder().getChildFile ("Z.preset"), presetText (1.0));
    const auto userPreset = write (userFolder().getChildFile ("A.preset"), presetText (2.0));
    write (userFolder().getChildFile ("a.preset"), presetText (3.0));

    struct Case
    {
        const char* name;
        juce::String preset;
        const char* menu;
    };

    // On a case-sensitive file system a path that differs in case names another file and folder.
    const auto otherCaseFolder = userFolder().getParentDirectory().getChildFile ("orvane").getChildFile ("A.preset");

    // Ticks follow the preset attribute only when it is the exact full path of a listed file.
    // Delete is enabled only for a user preset, so a ticked factory preset still shows "Delete~".
    // A path in a folder whose name differs only in case, or a bare relative name, ticks nothing.
    const Case cases[] = {
        { "no preset", {}, "Z, -, User(A, a), -, Save, Delete~" },
        { "user preset", userPreset.getFullPathName(), "Z, -, User(A+, a), -, Save, Delete" },
        { "factory preset", factoryPreset.getFullPathName(), "Z+, -, User(A, a), -, Save, Delete~" },
        { "user folder in other case", otherCaseFolder.getFullPathName(), "Z, -, User(A, a), -, Save, Delete~" },
        { "relative path", "A.preset", "Z, -, User(A, a), -, Save, Delete~" },
    };

    // One library serves every case: getMenu reads the preset attribute on each call, so changing
    // the attribute between calls is enough.
    PresetLibrary library (host.state());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Sets the attribute directly, without a load, so only the menu's view of the current
        // preset changes.
        host.state().attributes.setProperty (State::Attributes::preset, c.preset, nullptr);
        EXPECT_EQ (describe (library.getMenu()), c.menu);
    }
}

TEST_F (Presets, LoadAppliesTheFileAndRunsTheHooksInOrder)
{
    const auto file = write (userFolder().getChildFile ("Old.vantle"), presetText (42.0));
    // Marked dirty first, so the test can show that a load clears the flag.
    host.state().attributes.setProperty (State::Attributes::dirty, true, nullptr);

    PresetLibrary library (host.state());
    juce::StringArray calls;
    // Each hook records itself with the value it sees, which gives their order and the state at
    // each point.
    library.onPresetParsed = [&] (juce::ValueTree& tree) { calls.add ("parsed " + tree.getType().toString()); };
    library.onBeforePresetLoad = [&] { calls.add ("before " + juce::String (drive())); };
    library.onRefreshLabel = [&] { calls.add ("label " + attribute (State::Attributes::preset).toString().fromLastOccurrenceOf ("/", false, false)); };
    library.onPresetLoaded = [&] { calls.add ("loaded " + juce::String (drive())); };

    EXPECT_EQ (describe (library.getMenu()), "User(Old), -, Save, Delete~");
    ASSERT_TRUE (choose (library.getMenu(), "Old"));

    EXPECT_FLOAT_EQ (drive(), 42.0f);
    EXPECT_EQ (attribute (State::Attributes::preset).toString(), file.getFullPathName());
    EXPECT_FALSE ((bool) attribute (State::Attributes::dirty));
    // The order shows that the tree is parsed (root type State) before anything changes. The
    // before-hook still sees the old drive, 10 here. The preset attribute is set before the label
    // hook, and the parameters are applied before the loaded hook sees 42.
    EXPECT_EQ (calls.joinIntoString (", "), "parsed State, before 10, label Old.vantle, loaded 42");
}

TEST_F (Presets, FilesThatAreNotPresetsChangeNothing)
{
    const auto good = presetText (77.0);
    // The text after the XML declaration, so the document-type cases can put their own prolog in
    // front of a valid body.
    const auto body = good.fromFirstOccurrenceOf ("?>", false, false);

    struct Case
    {
        const char* name;
        juce::String text;
    };

    // Every case breaks one rule. "oversized" is valid XML padded with maxFileBytes spaces, so
    // only its size is wrong. The entity cases are rejected whether the entity points at a file or
    // holds text. The last case adds a processing instruction and text inside Parameters.
    const Case cases[] = {
        { "empty", {} },
        { "truncated", good.substring (0, good.length() / 2) },
        { "not XML", "drive = 77" },
        { "text root", "just words" },
        { "oversized", good.replace ("<State>", "<State>" + juce::String::repeatedString (" ", (int) PresetFile::maxFileBytes)) },
        { "document type with a file entity", "<?xml version=\"1.0\"?><!DOCTYPE State [<!ENTITY e SYSTEM \"/etc/hostname\">]>" + body },
        { "document type with an internal entity", "<!DOCTYPE State [<!ENTITY e \"x\">]>" + body },
        { "processing instruction before text", good.replace ("<Parameters>", "<Parameters><?x?>text") },
    };

    const auto folder = userFolder().getChildFile ("Broken");
    folder.createDirectory();
    const auto current = write (userFolder().getChildFile ("Current.preset"), presetText (5.0));

    PresetLibrary library (host.state());
    // A known state to compare against: a loaded preset, then the dirty flag set, so any change to
    // parameters, the preset path or the flag shows in the snapshot.
    ASSERT_TRUE (library.loadPreset (current));
    host.state().attributes.setProperty (State::Attributes::dirty, true, nullptr);
    const auto before = host.state().toPreset().createXml()->toString() + host.state().attributes.toXmlString();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each broken file sits in the user folder with the .preset extension, so it looks like
        // any listed preset.
        const auto file = write (userFolder().getChildFile (juce::String (c.name) + ".preset"), c.text);
        EXPECT_FALSE (library.loadPreset (file));
        EXPECT_EQ (host.state().toPreset().createXml()->toString() + host.state().attributes.toXmlString(), before);
    }

    // A folder and a file that does not exist fail the same way and leave the state as it was.
    EXPECT_FALSE (library.loadPreset (folder));
    EXPECT_FALSE (library.loadPreset (userFolder().getChildFile ("missing.preset")));
    EXPECT_EQ (host.state().toPreset().createXml()->toString() + host.state().attributes.toXmlString(), before);

    // The same text without those problems loads.
    EXPECT_TRUE (library.loadPreset (write (userFolder().getChildFile ("fine.preset"), good)));
    EXPECT_FLOAT_EQ (drive(), 77.0f);
}

TEST_F (Presets, LoadKeepsTheModificationTimeAndSetsTheAccessTime)
{
    const auto file = write (userFolder().getChildFile ("Timed.preset"), presetText (3.0));
    // utimensat takes the access time first and the modification time second; here the access time
    // is 1000000000 s and the modification time is 1000000000 s plus 123456789 ns.
    const struct timespec old[2] = { { 1000000000, 0 }, { 1000000000, 123456789 } };
    // Flags 0: the times are set on the file a symbolic link points to.
    ASSERT_EQ (::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), old, 0), 0);

    PresetLibrary library (host.state());
    ASSERT_TRUE (library.loadPreset (file));

    struct stat info;
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
    // The modification time must survive the load exactly, down to the nanoseconds.
    EXPECT_EQ (info.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ (info.st_mtim.tv_nsec, 123456789);
    // The access time must have moved past the old value, so the load does update it.
    EXPECT_GT (info.st_atim.tv_sec, 1000000000);
}

TEST_F (Presets, TypedNamesBecomeFileNames)
{
    struct Case
    {
        juce::String typed;
        juce::String name;
    };

    // juce::Time counts months from zero, so month 2 is March; this time prints as
    // "5-Mar-2025-14-7-3".
    const juce::Time now (2025, 2, 5, 14, 7, 3, 0, true);

    // Characters outside ASCII letters, digits, spaces, '_' and '-' are dropped, including "Ü" and
    // "ï" and path separators, and outer spaces are trimmed. A name left empty becomes the date
    // stamp, with fields not zero-padded (14-7-3). Long names are cut to maxNameLength; in the
    // last case the z past the limit is dropped and the spaces left before it are trimmed.
    const Case cases[] = {
        { "My Preset!*", "My Preset" },
        { "   Spaced Out  ", "Spaced Out" },
        { "Edited*", "Edited" },
        { juce::CharPointer_UTF8 ("\xc3\x9cn\xc3\xaf"
                                  "code_and-dash"),
          "ncode_and-dash" },
        { "a/b\\c:d", "abcd" },
        { "***", "5-Mar-2025-14-7-3" },
        { "", "5-Mar-2025-14-7-3" },
        { "  ", "5-Mar-2025-14-7-3" },
        { juce::String::repeatedString ("x", 150), juce::String::repeatedString ("x", PresetFile::maxNameLength) },
        { juce::String::repeatedString ("y", 99) + "   z", juce::String::repeatedString ("y", 99) },
    };

    PresetLibrary library (host.state());

    for (const auto& c : cases)
    {
        // The time is passed in, so the date stamp is fixed and the cases do not depend on the
        // clock.
        const auto target = library.getSaveTarget (c.typed, now);
        EXPECT_EQ (target.name, c.name) << c.typed;
        EXPECT_EQ (target.file, userFolder().getChildFile (c.name + ".preset")) << c.typed;
        // The user folder is empty here, so no target can replace a file.
        EXPECT_FALSE (target.replacesExistingFile);
    }

    // Month 11 is December, and midnight prints its hour, minute and second as single zeros.
    const juce::Time midnight (2024, 11, 31, 0, 0, 0, 0, true);
    EXPECT_EQ (library.getSaveTarget ("*", midnight).name, "31-Dec-2024-0-0-0");
}

TEST_F (Presets, SaveWritesJuceXmlTextAndLoadsIt)
{
    PresetLibrary library (host.state());
    auto naming = false;
    // "Save" only calls onStartNaming; the file is written later by save() with the text the name
    // editor returns.
    library.onStartNaming = [&] { naming = true; };
    ASSERT_TRUE (choose (library.getMenu(), "Save"));
    EXPECT_TRUE (naming);

    // The name editor closes with the text typed (or, after Escape, the label's old text).
    host.setParameter ("TapeDrive", 64.0f);
    host.state().properties.setProperty ("marker", "m", nullptr);
    host.state().attributes.setProperty (State::Attributes::dirty, true, nullptr);

    // The trailing "*" is dropped from the name, as with the edited label's marker, so the file is
    // "Fresh Sound.preset".
    library.save ("Fresh Sound*");

    const auto file = userFolder().getChildFile ("Fresh Sound.preset");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (attribute (State::Attributes::preset).toString(), file.getFullPathName());
    EXPECT_FALSE ((bool) attribute (State::Attributes::dirty));
    EXPECT_EQ (names (library.getFiles(), userFolder()).joinIntoString (","), "Fresh Sound.preset");

    // The hidden temporary file is gone and nothing else was left beside the preset.
    EXPECT_EQ (userFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();
    // The layout of juce's XML output: the declaration, a blank line, then the State root with its
    // Parameters child and PARAM elements, indented two spaces per level.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<State>\r\n  <Parameters>\r\n    <PARAM "));
    // Once every CR LF pair is removed, no lone LF or CR may remain.
    EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\n'), -1) << "every line ends with CR LF";
    EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\r'), -1);

    const auto reread = juce::ValueTree::fromXml (text);
    // Reading the file back gives the same tree as toPreset. The properties child and its marker
    // are kept, while the attributes child (current path, dirty flag) is never saved.
    EXPECT_TRUE (reread.isEquivalentTo (host.state().toPreset()));
    EXPECT_EQ (reread.getChildWithName (State::propertiesID).getProperty ("marker").toString(), "m");
    EXPECT_FALSE (reread.getChildWithName (State::attributesID).isValid());
}

TEST_F (Presets, SavingOverAnExistingNameAsksFirst)
{
    const auto file = write (userFolder().getChildFile ("Taken.preset"), presetText (1.0));
    const auto original = file.loadFileAsString();

    PresetLibrary library (host.state());
    std::vector<juce::PopupMenu> shown;
    // The menu is kept instead of shown, so its items can be chosen later, more than once.
    library.onShowMenu = [&] (juce::PopupMenu menu) { shown.push_back (std::move (menu)); };
    host.setParameter ("TapeDrive", 55.0f);

    // Without confirmation a save would replace the existing file, so save() only shows the menu.
    EXPECT_TRUE (library.getSaveTarget ("Taken").replacesExistingFile);
    library.save ("Taken");
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (describe (shown[0]), "#Preset Already Exists: Taken, Overwrite, Cancel");

    // Cancel leaves the file's text as it was and sets no current preset.
    ASSERT_TRUE (choose (shown[0], "Cancel"));
    EXPECT_EQ (file.loadFileAsString(), original);
    EXPECT_TRUE (attribute (State::Attributes::preset).toString().isEmpty());

    // Picking Overwrite from the same kept menu still works after Cancel was picked.
    ASSERT_TRUE (choose (shown[0], "Overwrite"));
    EXPECT_NE (file.loadFileAsString(), original);
    EXPECT_EQ (attribute (State::Attributes::preset).toString(), file.getFullPathName());
    // Saving writes the current sound but does not reload it, so the drive stays 55.
    EXPECT_FLOAT_EQ (drive(), 55.0f);

    // An action chosen after the library is gone does nothing.
    {
        PresetLibrary shortLived (host.state());
        // The copied menu outlives shortLived, so its Overwrite action runs after the library is
        // destroyed and must write nothing.
        const auto lateMenu = shortLived.getOverwriteConfirmation (shortLived.getSaveTarget ("Later"));
        shown.clear();
        shown.push_back (lateMenu);
    }
    ASSERT_TRUE (choose (shown[0], "Overwrite"));
    EXPECT_FALSE (userFolder().getChildFile ("Later.preset").exists());
}

/** Lowers the file-size limit of the process while it lives, so that writes past it fail as on a
    full disk (the signal the kernel sends for it is ignored meanwhile). */
class FileSizeLimit
{
public:
    // Only the soft limit is lowered; the hard limit and the rest of the old values are restored
    // from `previous` on destruction.
    explicit FileSizeLimit (rlim_t bytes)
    {
        ::getrlimit (RLIMIT_FSIZE, &previous);
        auto lowered = previous;
        lowered.rlim_cur = bytes;
        ::setrlimit (RLIMIT_FSIZE, &lowered);
        // By default a write past RLIMIT_FSIZE raises SIGXFSZ, which ends the process; while it is
        // ignored, the write fails with EFBIG instead.
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    }

    // Restores the limit and then the earlier handler, so later writes in the process are not cut
    // short.
    ~FileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    struct rlimit previous;
    void (*previousHandler) (int);
};

TEST_F (Presets, AnInterruptedWriteLeavesThePreviousFile)
{
    PresetLibrary library (host.state());
    const auto oldFile = write (userFolder().getChildFile ("Kept.preset"), presetText (12.0));
    const auto oldText = oldFile.loadFileAsString();
    // The preset text must be well above the 256-byte limit used below, so every full write of a
    // preset fails.
    ASSERT_GT (oldText.length(), 512);
    // Loaded first so it is the current preset and an overwrite would replace it.
    ASSERT_TRUE (library.loadPreset (oldFile));

    host.setParameter ("TapeDrive", 90.0f);
    host.state().attributes.setProperty (State::Attributes::dirty, true, nullptr);

    {
        const FileSizeLimit limit (256);
        // Both replacing an existing preset and writing a new one must fail under the limit.
        EXPECT_FALSE (library.savePreset (oldFile));
        EXPECT_FALSE (library.savePreset (userFolder().getChildFile ("New.preset")));
    }

    EXPECT_EQ (oldFile.loadFileAsString(), oldText);
    EXPECT_FALSE (userFolder().getChildFile ("New.preset").exists());
    // Only Kept.preset remains: the temporary file of the failed write was removed.
    EXPECT_EQ (userFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "no temporary file left";

    // The edited sound was not replaced by the old file.
    EXPECT_FLOAT_EQ (drive(), 90.0f);
    // Nothing was saved, so the sound stays marked as edited.
    EXPECT_TRUE ((bool) attribute (State::Attributes::dirty));

    // With the limit lifted, the same save works and the file changes.
    EXPECT_TRUE (library.savePreset (oldFile));
    EXPECT_NE (oldFile.loadFileAsString(), oldText);
}

TEST_F (Presets, DeleteMovesToTheTrashAndLoadsTheNextFile)
{
    struct Case
    {
        const char* name;
        juce::StringArray files;
        const char* current;
        const char* deleted;
        const char* loaded; // "" when nothing new is loaded
        const char* listed;
    };

    // Deleting the current preset loads the next file, or the previous one when the current one
    // was last. Deleting another file leaves the current preset alone. With a single file nothing
    // is loaded and the preset attribute keeps the deleted path.
    const Case cases[] = {
        { "middle", { "a", "b", "c" }, "b", "b", "c", "a, c" },
        { "last", { "a", "b", "c" }, "c", "c", "b", "a, b" },
        { "first", { "a", "b", "c" }, "a", "a", "b", "b, c" },
        { "not the current one", { "a", "b", "c" }, "a", "c", "", "a, b" },
        { "only one", { "a" }, "a", "a", "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        userFolder().deleteRecursively();

        for (const auto& name : c.files)
            write (userFolder().getChildFile (name + ".preset"), presetText (1.0));

        PresetLibrary library (host.state());
        const auto current = userFolder().getChildFile (juce::String (c.current) + ".preset");
        // Loaded so the menu's Delete item acts on this preset.
        ASSERT_TRUE (library.loadPreset (current));

        std::vector<juce::PopupMenu> shown;
        library.onShowMenu = [&] (juce::PopupMenu menu) { shown.push_back (std::move (menu)); };
        const auto deleted = userFolder().getChildFile (juce::String (c.deleted) + ".preset");

        // The menu's Delete acts on the current preset only, so other files are deleted by path
        // through deletePreset.
        if (deleted == current)
        {
            // Through the menu: "Delete" asks, and the confirmation's "Delete" deletes.
            ASSERT_TRUE (choose (library.getMenu(), "Delete"));
            ASSERT_EQ (shown.size(), 1u);
            EXPECT_EQ (describe (shown[0]), "#Confirm Delete: " + std::string (c.current) + ", Delete, Cancel");
            // Cancel first, then Delete from the same kept confirmation menu.
            ASSERT_TRUE (choose (shown[0], "Cancel"));
            EXPECT_TRUE (deleted.existsAsFile());
            ASSERT_TRUE (choose (shown[0], "Delete"));
        }
        else
        {
            EXPECT_TRUE (library.deletePreset (deleted));
        }

        EXPECT_FALSE (deleted.exists());
        // The file keeps its name in the Trash's files folder.
        EXPECT_TRUE (trashFolder().getChildFile ("files").getChildFile (deleted.getFileName()).existsAsFile());
        EXPECT_EQ (names (library.getFiles(), userFolder()).joinIntoString (", ").replace (".preset", ""), c.listed);

        const auto expectedCurrent = juce::String (c.loaded).isEmpty() ? current : userFolder().getChildFile (juce::String (c.loaded) + ".preset");
        EXPECT_EQ (attribute (State::Attributes::preset).toString(), expectedCurrent.getFullPathName());
        // The Trash is emptied so the next case's file of the same name does not get a numbered
        // name there.
        trashFolder().deleteRecursively();
    }

    // The last case left the preset attribute on the deleted a.preset; a missing file makes the
    // label fall back to "Default".
    EXPECT_EQ (EditedFlag::getLabelText (host.state()), "Default") << "the deleted only preset is gone";
}

TEST_F (Presets, AFailedMoveToTheTrashKeepsThePreset)
{
    const auto userRoot = root.getChildFile ("home/.config");
    // /dev/shm is usually a separate memory file system, so a rename from there into the Trash
    // cannot work. makeUniqueFolder returns an empty File when the folder cannot be made, and that
    // case is skipped below.
    const auto otherFileSystem = makeUniqueFolder (juce::File ("/dev/shm"));

    struct Case
    {
        const char* name;
        const char* blockedTrashFolder; // made a plain file, so the Trash cannot be used
        juce::File userRoot;
    };

    const Case cases[] = {
        { "Trash files folder is a file", "files", userRoot },
        { "Trash info folder is a file", "info", userRoot },
        { "preset on another file system", nullptr, otherFileSystem },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        trashFolder().deleteRecursively();
        trashFolder().createDirectory();

        // A plain file where the Trash expects a folder, so moving into the Trash cannot succeed.
        if (c.blockedTrashFolder != nullptr)
            write (trashFolder().getChildFile (c.blockedTrashFolder), "not a folder");

        if (c.userRoot == otherFileSystem)
        {
            struct stat trashDevice, userDevice;

            // The cross-file-system case is skipped when its folder could not be made or shares a
            // device with the Trash.
            if (! otherFileSystem.isDirectory()
                || ::stat (trashFolder().getFullPathName().toRawUTF8(), &trashDevice) != 0
                || ::stat (otherFileSystem.getFullPathName().toRawUTF8(), &userDevice) != 0
                || trashDevice.st_dev == userDevice.st_dev)
                continue; // no second file system on this machine
        }

        roots.reset();
        // Points the user root at the case's root; the factory root stays at "opt".
        roots.emplace (c.userRoot, root.getChildFile ("opt"));

        const auto a = write (userFolder().getChildFile ("a.preset"), presetText (1.0));
        write (userFolder().getChildFile ("b.preset"), presetText (2.0));
        PresetLibrary library (host.state());
        ASSERT_TRUE (library.loadPreset (a));

        // After the failed move, the file, the list, the current preset and its parameters (drive
        // 1) are all unchanged.
        EXPECT_FALSE (library.deletePreset (a));
        EXPECT_TRUE (a.existsAsFile());
        EXPECT_EQ (names (library.getFiles(), userFolder()).joinIntoString (","), "a.preset,b.preset");
        EXPECT_EQ (attribute (State::Attributes::preset).toString(), a.getFullPathName());
        EXPECT_FLOAT_EQ (drive(), 1.0f);
        EXPECT_EQ (trashFolder().getChildFile ("info").getNumberOfChildFiles (juce::File::findFiles), 0) << "no record left";
    }

    // This folder lies outside the temporary root, so TearDown would not remove it.
    otherFileSystem.deleteRecursively();
}

/** The full path of a program on PATH, or an empty file. */
juce::File findProgram (const juce::String& name)
{
    // PATH is split on ':' with no quote characters; relative entries are skipped and the first
    // folder holding the name wins.
    for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", ""))
        if (juce::File::isAbsolutePath (folder) && juce::File (folder).getChildFile (name).existsAsFile())
            return juce::File (folder).getChildFile (name);

    return {};
}

TEST_F (Presets, TrashRecordsFollowTheFreedesktopFormatAsGioWritesIt)
{
    // A name with every kind of character a path can need escaped, and its escaped form.
    const juce::String name = juce::CharPointer_UTF8 ("a%20b \xc3\xa9#;=+@!$&'()*,:~?[].preset");
    // Each reserved character becomes %XX, including '%' itself ("%20" turns into "%2520"), and
    // "é" becomes its two UTF-8 bytes "%C3%A9", while '~' and '.' are kept.
    const juce::String escapedName = "a%2520b%20%C3%A9%23%3B%3D%2B%40%21%24%26%27%28%29%2A%2C%3A~%3F%5B%5D.preset";
    const auto file = write (userFolder().getChildFile (name), "x");
    const auto info = trashFolder().getChildFile ("info");

    // The deletion date must fall between these two stamps. Both use the record's fixed-width
    // local format, so comparing them as strings orders them by time.
    const auto before = juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S");
    ASSERT_TRUE (Trash::moveToTrash (file));
    const auto after = juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S");
    EXPECT_FALSE (file.exists());
    EXPECT_TRUE (trashFolder().getChildFile ("files").getChildFile (name).existsAsFile());

    const auto record = info.getChildFile (name + ".trashinfo");
    // Splitting on line feeds keeps an empty last token when the text ends with one, so a correct
    // record gives exactly four entries.
    const auto lines = juce::StringArray::fromTokens (record.loadFileAsString(), "\n", "");
    ASSERT_EQ (lines.size(), 4) << record.loadFileAsString();
    EXPECT_EQ (lines[0], "[Trash Info]");
    EXPECT_EQ (lines[1], "Path=" + userFolder().getFullPathName() + "/" + escapedName);
    EXPECT_TRUE (lines[2].startsWith ("DeletionDate="));
    const auto date = lines[2].fromFirstOccurrenceOf ("=", false, false);
    EXPECT_TRUE (date >= before && date <= after) << date;
    EXPECT_EQ (lines[3], "") << "the last line ends with a line feed";

    // The Trash folder and its files and info sub-folders must be readable only by their owner,
    // mode 0700.
    for (const auto& folder : { trashFolder(), trashFolder().getChildFile ("files"), info })
    {
        struct stat mode;
        ASSERT_EQ (::stat (folder.getFullPathName().toRawUTF8(), &mode), 0);
        EXPECT_EQ (mode.st_mode & 0777, 0700u) << folder.getFullPathName();
    }

    // A second file of the same name gets a free name and its own record.
    write (file, "y");
    ASSERT_TRUE (Trash::moveToTrash (file));
    // The second file gets " 2" before its extension, so its name stays free and its record is
    // separate.
    const auto secondName = file.getFileNameWithoutExtension() + " 2.preset";
    EXPECT_EQ (trashFolder().getChildFile ("files").getChildFile (secondName).loadFileAsString(), "y");
    // Its record matches the first one up to the date: same header and same Path, since both came
    // from the same place.
    EXPECT_EQ (info.getChildFile (secondName + ".trashinfo").loadFileAsString().upToFirstOccurrenceOf ("DeletionDate", false, false),
               lines[0] + "\n" + lines[1] + "\n");

    // gio, the desktop's own tool, writes the same record for a third one.
    const auto gio = findProgram ("gio");

    if (gio == juce::File())
        GTEST_SKIP() << "gio is not installed";

    write (file, "z");
    juce::ChildProcess trashing;
    // Runs gio on a third file of the same name and reads its output until it exits, so the exit
    // code is final.
    ASSERT_TRUE (trashing.start (juce::StringArray { gio.getFullPathName(), "trash", file.getFullPathName() }));
    trashing.readAllProcessOutput();
    ASSERT_EQ (trashing.getExitCode(), 0u);

    juce::StringArray gioRecords;

    // gio names its own Trash entry, so its record is the one .trashinfo that is not named after
    // either of ours.
    for (const auto& other : info.findChildFiles (juce::File::findFiles, false, "*.trashinfo"))
        if (other.getFileName() != name + ".trashinfo" && other.getFileName() != secondName + ".trashinfo")
            gioRecords.add (other.loadFileAsString());

    ASSERT_EQ (gioRecords.size(), 1);
    const auto gioLines = juce::StringArray::fromTokens (gioRecords[0], "\n", "");
    ASSERT_EQ (gioLines.size(), 4) << gioRecords[0];
    EXPECT_EQ (gioLines[0], lines[0]);
    EXPECT_EQ (gioLines[1], lines[1]);
    EXPECT_EQ (gioLines[2].upToFirstOccurrenceOf ("=", true, false), "DeletionDate=");
    // The dates differ, but their equal length shows the same date format.
    EXPECT_EQ (gioLines[2].length(), lines[2].length());
    EXPECT_EQ (gioLines[3], "");
}

TEST_F (Presets, NavigationWrapsAroundTheList)
{
    for (const auto* name : { "a", "b", "c" })
        write (userFolder().getChildFile (juce::String (name) + ".preset"), presetText (1.0));

    // A preset outside every preset folder, so it is in no list.
    write (root.getChildFile ("elsewhere/x.preset"), presetText (1.0));

    struct Case
    {
        const char* current; // "" for none; "x" lies outside the folders
        const char* previous;
        const char* next;
    };

    // Navigation wraps: previous from "a" gives "c", and next from "c" gives "a". With no current
    // preset, or one outside the list, previous gives the first file and next the last.
    const Case cases[] = {
        { "a", "c", "b" },
        { "b", "a", "c" },
        { "c", "b", "a" },
        { "", "a", "c" },
        { "x", "a", "c" },
    };

    PresetLibrary library (host.state());
    const auto fileOf = [&] (const juce::String& name) {
        return name == "x" ? root.getChildFile ("elsewhere/x.preset") : userFolder().getChildFile (name + ".preset");
    };
    const auto currentName = [&] { return juce::File (attribute (State::Attributes::preset).toString()).getFileNameWithoutExtension(); };

    for (const auto& c : cases)
    {
        for (const auto step : { 0, 1 })
        {
            // The current preset is reset before each step, so both steps start from the case's
            // current file.
            host.state().attributes.setProperty (State::Attributes::preset, juce::String (c.current).isEmpty() ? juce::String() : fileOf (c.current).getFullPathName(), nullptr);
            EXPECT_TRUE (step == 0 ? library.loadPrevious() : library.loadNext());
            EXPECT_EQ (currentName(), step == 0 ? c.previous : c.next) << "from '" << c.current << "'";
        }
    }

    // A random pick draws from the library's generator...
    auto expected = library.random;
    // The copy made before the call repeats the library's draw: nextInt(3) picks a, b or c by
    // index.
    ASSERT_TRUE (library.loadRandom());
    EXPECT_EQ (currentName(), juce::String::charToString ((juce::juce_wchar) ('a' + expected.nextInt (3))));

    // ...except with a single file, which is loaded again without a draw.
    userFolder().getChildFile ("b.preset").deleteFile();
    userFolder().getChildFile ("c.preset").deleteFile();
    // getMenu is called after the files are deleted so the library's list matches the folder
    // again.
    library.getMenu();
    expected = library.random;
    ASSERT_TRUE (library.loadRandom());
    EXPECT_EQ (currentName(), "a");
    // The copy and the library still give the same next number, so no draw was consumed.
    EXPECT_EQ (library.random.nextInt(), expected.nextInt());

    userFolder().getChildFile ("a.preset").deleteFile();
    library.getMenu();
    EXPECT_FALSE (library.loadPrevious());
    EXPECT_FALSE (library.loadNext());
    // With no file left, all three moves fail.
    EXPECT_FALSE (library.loadRandom());
}

TEST_F (Presets, LabelTextNamesTheCurrentFile)
{
    // The content is not a preset: the label only looks at the file's path and existence.
    const auto file = write (userFolder().getChildFile ("Warm Tape.vantle"), "x");

    struct Case
    {
        juce::var preset; // void: absent
        juce::var dirty;
        const char* label;
    };

    // No preset gives "Default", and a true dirty flag adds "*". The extension is dropped from the
    // name. A path to a missing file, a path to a folder and a bare relative name all give
    // "Default".
    const Case cases[] = {
        { {}, {}, "Default" },
        { {}, true, "Default*" },
        { file.getFullPathName(), {}, "Warm Tape" },
        { file.getFullPathName(), true, "Warm Tape*" },
        { file.getFullPathName(), false, "Warm Tape" },
        { userFolder().getChildFile ("gone.preset").getFullPathName(), {}, "Default" },
        { userFolder().getFullPathName(), {}, "Default" },
        { "Warm Tape.vantle", {}, "Default" },
    };

    auto& attributes = host.state().attributes;

    for (const auto& c : cases)
    {
        // A void value removes the property, so an absent flag is tested apart from an explicit
        // false.
        for (const auto& [id, value] : { std::pair (State::Attributes::preset, c.preset), std::pair (State::Attributes::dirty, c.dirty) })
        {
            if (value.isVoid())
                attributes.removeProperty (id, nullptr);
            else
                attributes.setProperty (id, value, nullptr);
        }

        EXPECT_EQ (EditedFlag::getLabelText (host.state()), c.label) << c.preset.toString() << " " << c.dirty.toString();
    }
}

TEST_F (Presets, EditedFlagFollowsChangesAndLoads)
{
    const auto file = write (userFolder().getChildFile ("Clean.preset"), presetText (15.3));
    const auto other = write (userFolder().getChildFile ("Other.preset"), presetText (20.0));

    // The flag and the library share one label callback, which counts refreshes and keeps the
    // latest label.
    EditedFlag flag (host.state());
    PresetLibrary library (host.state());
    int refreshes = 0;
    juce::String label;
    flag.onRefreshLabel = library.onRefreshLabel = [&] {
        ++refreshes;
        label = EditedFlag::getLabelText (host.state());
    };

    const auto edited = [&] { return (bool) attribute (State::Attributes::dirty); };

    // A parameter change reaches the parameter tree on the tree's timer.
    host.setParameter ("TapeDrive", 30.0f);
    // The parameter reaches the tree only when the tree's timer runs, so the message loop runs
    // until the flag is set.
    EXPECT_TRUE (orvane::test::runMessageLoopUntil (edited));
    EXPECT_EQ (label, "Default*");

    // A load clears the flag, and stays clean after the tree's timer has run, although 15.3 does
    // not survive the parameter's normalise/denormalise round trip.
    ASSERT_TRUE (library.loadPreset (file));
    EXPECT_FALSE (edited());
    EXPECT_EQ (label, "Clean");
    // Runs the tree's timer so the loaded, rounded parameter values are written back, which must
    // not set the flag.
    orvane::test::runMessageLoopFor (1000);
    EXPECT_FALSE (edited());
    EXPECT_EQ (label, "Clean");

    // Other attributes never mark the preset edited.
    host.state().attributes.setProperty (State::Attributes::colour, "ff112233", nullptr);
    host.state().attributes.setProperty (State::Attributes::scale, 2.0, nullptr);
    EXPECT_FALSE (edited());

    const auto refreshesBefore = refreshes;
    // Any change deeper in the properties tree marks it edited and refreshes the label exactly
    // once.
    host.state().properties.getOrCreateChildWithName ("Knob", nullptr).setProperty ("hover", 1, nullptr);
    EXPECT_TRUE (edited());
    EXPECT_EQ (label, "Clean*");
    EXPECT_EQ (refreshes, refreshesBefore + 1);

    // A change of `preset` clears the flag (and the label follows the flag).
    host.state().attributes.setProperty (State::Attributes::preset, other.getFullPathName(), nullptr);
    EXPECT_FALSE (edited());
    EXPECT_EQ (label, "Other");

    // The load above replaced the parameter tree; its parameters still mark the preset edited.
    host.setParameter ("TapeDrive", 35.0f);
    EXPECT_TRUE (orvane::test::runMessageLoopUntil (edited));
    EXPECT_EQ (label, "Other*");
}

} // namespace
