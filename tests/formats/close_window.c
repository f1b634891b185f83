/* Closes a top-level X11 window the way a window manager's close button does: it sends the
   window the WM_DELETE_WINDOW message of the WM_PROTOCOLS protocol.

   A bare X server (Xvfb without a window manager) has none of the window-manager atoms, and a
   JUCE program only takes part in the protocol when the atoms exist as it starts. So, before
   starting the program, `orvane_close_window --intern-atoms` makes them, as a window manager
   starting up would, and stays connected until it is stopped: a server left without clients
   resets and forgets its atoms.

   usage: orvane_close_window <window name> | --intern-atoms
   Exit codes: 0 sent, 1 no display or no window of that name. */

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

static Window find (Display* display, Window window, const char* name)
{
    /* the name as stored, whatever its encoding (JUCE stores UTF-8): an ASCII name matches */
    XTextProperty title;

    if (XGetWMName (display, window, &title) && title.value != NULL)
    {
        const int same = title.nitems == strlen (name) && memcmp (title.value, name, title.nitems) == 0;
        XFree (title.value);

        if (same)
            return window;
    }

    Window root, parent, *children = NULL;
    unsigned int count = 0;
    Window found = 0;

    if (XQueryTree (display, window, &root, &parent, &children, &count))
    {
        for (unsigned int k = 0; k < count && found == 0; ++k)
            found = find (display, children[k], name);

        if (children != NULL)
            XFree (children);
    }

    return found;
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf (stderr, "usage: %s <window name>\n", argv[0]);
        return 2;
    }

    Display* display = XOpenDisplay (NULL);

    if (display == NULL)
    {
        fprintf (stderr, "no display\n");
        return 1;
    }

    if (strcmp (argv[1], "--intern-atoms") == 0)
    {
        static const char* const names[] = { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING" };

        for (unsigned k = 0; k < sizeof (names) / sizeof (names[0]); ++k)
            XInternAtom (display, names[k], False);

        XSync (display, False);
        printf ("atoms made\n");
        fflush (stdout);
        pause();
        return 0;
    }

    const Window window = find (display, DefaultRootWindow (display), argv[1]);

    if (window == 0)
    {
        fprintf (stderr, "no window named '%s'\n", argv[1]);
        XCloseDisplay (display);
        return 1;
    }

    XEvent event;
    memset (&event, 0, sizeof (event));
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, window, False, NoEventMask, &event);
    XFlush (display);
    XCloseDisplay (display);
    return 0;
}
