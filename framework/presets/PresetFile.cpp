#include "framework/presets/PresetFile.h"

#include "framework/HostStateGuard.h"

namespace la::presets
{

bool PresetFile::hasPresetExtension (const juce::File& file)
{
    const auto extension = file.getFileExtension();
    return extension.equalsIgnoreCase (".preset") || extension.equalsIgnoreCase (".vantle");
}

juce::String PresetFile::nameFromText (const juce::String& text, juce::Time now)
{
    static const juce::String allowed = "1234567890qwertyuiopasdfghjklzxcvbnmQWERTYUIOPASDFGHJKLZXCVBNM_- ";

    auto name = text.retainCharacters (allowed).trim().substring (0, maxNameLength).trimEnd();

    if (name.isNotEmpty())
        return name;

    return juce::String (now.getDayOfMonth()) + "-" + now.getMonthName (true) + "-" + juce::String (now.getYear())
           + "-" + juce::String (now.getHours()) + "-" + juce::String (now.getMinutes()) + "-" + juce::String (now.getSeconds());
}

juce::ValueTree PresetFile::read (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() > maxFileBytes)
        return {};

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return {};

    // The size is checked again on what was read, in case the file grew after it was measured.
    juce::MemoryBlock data;
    in.readIntoMemoryBlock (data, (ssize_t) maxFileBytes + 1);

    if ((juce::int64) data.getSize() > maxFileBytes)
        return {};

    const auto text = juce::String::createStringFromData (data.getData(), (int) data.getSize());

    // Parsing from a string gives the parser no way to open files; refusing document types
    // keeps internal entities from blowing the text up as well.
    if (text.containsIgnoreCase ("<!DOCTYPE"))
        return {};

    // A damaged file in the folder must not hang the host in JUCE's reader.
    if (! hasNoStrayProcessingInstruction (text.toRawUTF8()))
        return {};

    const auto xml = juce::XmlDocument::parse (text);

    if (xml == nullptr)
        return {};

    return juce::ValueTree::fromXml (*xml);
}

bool PresetFile::write (const juce::XmlElement& xml, const juce::File& target)
{
    if (target.getParentDirectory().createDirectory().failed())
        return false;

    const auto text = xml.toString();
    const auto numBytes = text.getNumBytesAsUTF8();

    // Hidden, so that no listing shows it while it is written or if it is ever left behind.
    const juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temporary.getFile(), 16384);

        if (! out.openedOk() || ! out.write (text.toRawUTF8(), numBytes))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    // A short last write through the stream's buffer leaves no error status, only a short file.
    if (temporary.getFile().getSize() != (juce::int64) numBytes)
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}

} // namespace la::presets
