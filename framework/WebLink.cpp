#include "framework/WebLink.h"

#include <mutex>

#if JUCE_LINUX || JUCE_BSD
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace la
{

namespace
{
#if JUCE_LINUX || JUCE_BSD
/** The full path of the executable `program` in the folders of PATH, or nothing. Only absolute
    folders count: an empty or relative entry would run whatever lies in the host's current
    folder. */
juce::String findOnPath (const juce::String& program)
{
    for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", ""))
    {
        if (! juce::File::isAbsolutePath (folder))
            continue;

        const auto candidate = juce::File (folder).getChildFile (program);

        if (candidate.existsAsFile() && access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate.getFullPathName();
    }

    return {};
}

/** Marks every descriptor from 3 up close-on-exec. JUCE opens its files and sockets without that
    flag, and a host may hold anything, so the opener would otherwise inherit them all. Runs
    between fork and exec: system calls only. */
void keepFilesFromTheOpener (int highestToMark)
{
#if defined(SYS_close_range) && defined(CLOSE_RANGE_CLOEXEC)
    if (syscall (SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) == 0)
        return;
#endif

    // Kernels before 5.11: one descriptor at a time, up to the limit taken before the fork.
    for (int fd = 3; fd <= highestToMark; ++fd)
        fcntl (fd, F_SETFD, FD_CLOEXEC);
}

/** Highest descriptor the fallback of keepFilesFromTheOpener marks: the process's limit, cut so
    that a huge limit cannot stall the click. */
int highestDescriptorToMark()
{
    rlimit limit {};
    constexpr rlim_t cap = 1 << 16;

    if (getrlimit (RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > cap)
        return (int) cap;

    return (int) limit.rlim_cur - 1;
}

/** Writes the calling process's errno into `report` (best effort) and ends the process. */
[[noreturn]] void reportFailureAndExit (int report)
{
    const int error = errno;
    [[maybe_unused]] const auto written = write (report, &error, sizeof (error));
    _exit (127);
}

/** Starts `path` with `argv` as a process of its own (see openWebLink) and returns whether it
    was started: the intermediate process forks the opener and ends at once, the opener reports a
    failed exec through a close-on-exec pipe, whose end of file alone means the exec worked. */
bool startDetached (const char* path, char* const argv[])
{
    // Everything the children need is made here: between fork and exec, in a copy of a
    // process with many threads, only async-signal-safe calls are allowed.
    const auto highestToMark = highestDescriptorToMark();
    int report[2];

    if (pipe2 (report, O_CLOEXEC) != 0)
        return false;

    const auto intermediate = fork();

    if (intermediate == 0)
    {
        close (report[0]);
        const auto opener = fork();

        if (opener == 0)
        {
            // Its own session, as JUCE gives the browser, so that it outlives a host started
            // from a terminal; no signal blocked, whatever the host's message thread blocks.
            setsid();
            sigset_t none;
            sigemptyset (&none);
            sigprocmask (SIG_SETMASK, &none, nullptr);
            keepFilesFromTheOpener (highestToMark);
            execve (path, argv, environ);
            reportFailureAndExit (report[1]);
        }

        if (opener < 0)
            reportFailureAndExit (report[1]);

        _exit (0);
    }

    close (report[1]);

    if (intermediate < 0)
    {
        close (report[0]);
        return false;
    }

    // The intermediate ends straight after its fork. A host that reaps every child itself may
    // have taken it already (ECHILD); the pipe still tells how the start went.
    while (waitpid (intermediate, nullptr, 0) < 0 && errno == EINTR)
    {
    }

    int error = 0;
    ssize_t got;

    while ((got = read (report[0], &error, sizeof (error))) < 0 && errno == EINTR)
    {
    }

    close (report[0]);
    return got == 0;
}
#endif

struct Address
{
    std::mutex mutex;
    juce::String text;

    juce::String get()
    {
        const std::lock_guard lock (mutex);
        return text;
    }

    void set (const juce::String& newText)
    {
        const std::lock_guard lock (mutex);
        text = newText;
    }
};

// Made on first use, so no order of static initialisation between files matters.
Address& websiteAddress()
{
    static Address address { {}, ORVANE_WEBSITE_URL };
    return address;
}

Address& chatAddress()
{
    static Address address { {}, ORVANE_CHAT_URL };
    return address;
}
} // namespace

bool openWebLink (const juce::String& address)
{
    if (address.isEmpty())
        return false;

#if JUCE_LINUX || JUCE_BSD
    // JUCE's launchInDefaultBrowser hands the address to /bin/sh inside double quotes and never
    // reaps the shell it forks.
    const auto opener = findOnPath ("xdg-open");

    if (opener.isEmpty())
        return false;

    const juce::String name ("xdg-open");
    char* const argv[] = { const_cast<char*> (name.toRawUTF8()), const_cast<char*> (address.toRawUTF8()), nullptr };
    return startDetached (opener.toRawUTF8(), argv);
#else
    return juce::URL (address).launchInDefaultBrowser();
#endif
}

namespace links
{
juce::String website() { return websiteAddress().get(); }
juce::String chat() { return chatAddress().get(); }
void setWebsite (const juce::String& address) { websiteAddress().set (address); }
void setChat (const juce::String& address) { chatAddress().set (address); }
} // namespace links

} // namespace la
