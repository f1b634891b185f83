#include "framework/presets/Trash.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace la::presets
{
namespace
{
/** Makes `folder` when it is missing, with access for the owner only, as the Trash's folders
    must be. */
bool makePrivateFolder (const juce::File& folder)
{
    if (::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0)
        return true;

    return errno == EEXIST && folder.isDirectory();
}

bool writeAll (int fd, const juce::String& text)
{
    const auto* data = text.toRawUTF8();
    auto remaining = text.getNumBytesAsUTF8();

    while (remaining > 0)
    {
        const auto written = ::write (fd, data, remaining);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
            return false;

        data += written;
        remaining -= (size_t) written;
    }

    return true;
}

/** The record's name for the n-th try: "x.preset", then "x 2.preset", "x 3.preset", ... */
juce::String candidateName (const juce::File& file, int attempt)
{
    if (attempt == 1)
        return file.getFileName();

    return file.getFileNameWithoutExtension() + " " + juce::String (attempt) + file.getFileExtension();
}
} // namespace

juce::File Trash::getFolder()
{
    const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});

    if (juce::File::isAbsolutePath (dataHome))
        return juce::File (dataHome).getChildFile ("Trash");

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share/Trash");
}

juce::String Trash::encodePath (const juce::String& absolutePath)
{
    static const char* const hexDigits = "0123456789ABCDEF";
    juce::String encoded;

    for (const auto* p = absolutePath.toRawUTF8(); *p != 0; ++p)
    {
        const auto byte = (unsigned char) *p;

        const auto keep = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
                          || byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/';

        if (keep)
            encoded << (char) byte;
        else
            encoded << '%' << hexDigits[byte >> 4] << hexDigits[byte & 15];
    }

    return encoded;
}

bool Trash::moveToTrash (const juce::File& file)
{
    if (! file.exists())
        return false;

    const auto trash = getFolder();
    const auto files = trash.getChildFile ("files");
    const auto info = trash.getChildFile ("info");

    if (trash.getParentDirectory().createDirectory().failed() || ! makePrivateFolder (trash)
        || ! makePrivateFolder (files) || ! makePrivateFolder (info))
        return false;

    const auto record = "[Trash Info]\nPath=" + encodePath (file.getFullPathName())
                        + "\nDeletionDate=" + juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S") + "\n";

    for (int attempt = 1; attempt <= 10000; ++attempt)
    {
        const auto name = candidateName (file, attempt);
        const auto infoFile = info.getChildFile (name + ".trashinfo");
        const auto trashed = files.getChildFile (name);

        // Creating the record exclusively reserves the name against other programs trashing
        // a file of the same name at the same time.
        const auto fd = ::open (infoFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);

        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;

            return false;
        }

        const auto recorded = writeAll (fd, record);
        const auto closed = ::close (fd) == 0;

        // A file left in files/ without its record also holds the name.
        struct stat existing;
        const auto nameTaken = ::lstat (trashed.getFullPathName().toRawUTF8(), &existing) == 0;

        // rename never copies: a file on another file system fails with EXDEV and stays put.
        if (recorded && closed && ! nameTaken
            && ::rename (file.getFullPathName().toRawUTF8(), trashed.getFullPathName().toRawUTF8()) == 0)
            return true;

        ::unlink (infoFile.getFullPathName().toRawUTF8());

        if (! nameTaken)
            return false;
    }

    return false;
}

} // namespace la::presets
