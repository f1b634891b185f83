# Helpers for tests that look at the plug-in's own editor in a real LV2 host, as a person sees it.
# Source this file from a bash script; it defines functions and GUI_* variables only.
#
# gui_host_start LV2_DIR PLUGIN_URI [jalv.gtk3 option...] starts, private to the calling script:
#   - an Xvfb server on a display number of its own (the caller's DISPLAY is never used),
#   - a JACK server on the dummy backend (no audio hardware, no realtime scheduling, no D-Bus
#     device reservation) under one of a few names that these tests share, locked while in use,
#   - jack_simple_client, whose sine is connected to the plug-in's main inputs,
#   - jalv.gtk3 with the plug-in, whose main outputs go to the dummy playback ports,
# and, when GUI_WINDOW_MANAGER names one (openbox, say), a window manager on that display, as on a
# desktop: it frames jalv's window and takes part in the keyboard focus; by default there is none,
# and X gives the focus to whichever window asks for it;
# and returns once the window that the plug-in embeds into jalv's window is mapped. It fails (see
# gui_fail) when jalv shows its own generic controls instead of the plug-in's editor. Every wait has
# a time-out, every process runs under `timeout` as a last resort, and an EXIT trap ends them all.
#
# After gui_host_start:
#   GUI_WINDOW         X id of the plug-in's own window (a child of jalv's window)
#   GUI_X, GUI_Y       its position on the screen
#   GUI_W, GUI_H       its size
#   GUI_HINT_W/H       the size the plug-in asked for on that window (its WM_NORMAL_HINTS)
#   GUI_WORK           a private folder for the caller's files; removed on exit
#   GUI_JALV_LOG       what jalv printed
#   GUI_FAILURE_SHOT   where gui_fail keeps a screenshot of the whole screen (empty: nowhere)
#
# Coordinates given to the helpers below are in the plug-in window's own space, which is the
# editor's pixel space (plug-in windows get scale 1 on X11).
#   gui_capture FILE.png [X Y W H]     screenshot of the window, or of a region of it
#   gui_region_hash [X Y W H]          a hash of the pixels of the window or a region
#   gui_wait_still TENTHS [X Y W H]    waits until two captures 0.3 s apart are equal
#   gui_wait_changed HASH TENTHS [X Y W H]   waits until the pixels differ from HASH
#   gui_click X Y                      moves the pointer there and clicks the left button
#   gui_click_screen X Y               the same at a point of the screen (a popup menu, say)
#   gui_pointer_to_screen X Y          moves the pointer there without clicking
#   gui_popups                         prints "id x y w h" for each popup window on the screen
#   gui_wait_popups COUNT TENTHS       waits until COUNT popup windows show; prints them
#   gui_capture_screen FILE.png X Y W H    screenshot of a region of the screen
#   gui_screen_hash X Y W H            a hash of the pixels of a region of the screen
#   gui_wait_screen_still TENTHS X Y W H   as gui_wait_still, for a region of the screen
#   gui_keys KEY...                    presses keys by X keysym name (Return, Down, ctrl+a)
#   gui_type TEXT                      types TEXT as key presses
#   gui_click_and_type X Y TEXT [RX RY RW RH]   clicks, waits until the field in the region has
#                                      opened, types TEXT and presses Return
#   gui_check_pixels IMAGE CHECKS STYLE   compares an image with a checks table (see
#                                      jalv_gui_test.sh); prints each mismatch
#   gui_jalv_stop                      closes jalv as a user would and returns its exit status
#   gui_fail MESSAGE                   prints MESSAGE and the logs, keeps a screenshot, exits 1
#
# Keys go through the XTEST extension, as from a real keyboard, to the window that has the X input
# focus; a click into the plug-in's window gives it that focus.
#
# Popup windows are the override-redirect windows at the top of the screen's window stack that a
# menu opens: the window manager does not place them, and they lie over the host's window.

# shellcheck shell=bash
# The GUI_* variables are read by the scripts that source this file.
# shellcheck disable=SC2034

GUI_WORK=
GUI_JALV_LOG=
GUI_FAILURE_SHOT=
GUI_WINDOW=
GUI_X=0 GUI_Y=0 GUI_W=0 GUI_H=0 GUI_HINT_W=0 GUI_HINT_H=0
_gui_xvfb_pid=
_gui_jackd_pid=
_gui_sine_pid=
_gui_jalv_pid=
_gui_wm_pid=
_gui_server=
_gui_client=
_gui_lock_fd=

# Runs an X client with a time-out, so a wedged server fails the test instead of hanging it.
_gui_x() { timeout -k 2 10 "$@"; }

# Polls up to TENTHS tenths of a second for the command in the remaining arguments to succeed.
gui_wait_for() {
    local tenths=$1
    shift
    local _
    for _ in $(seq "$tenths"); do
        "$@" && return 0
        sleep 0.1
    done
    "$@"
}

gui_fail() {
    echo "FAIL: $*" >&2
    if [ -n "$GUI_FAILURE_SHOT" ] && [ -n "${DISPLAY:-}" ] && [ -n "$_gui_xvfb_pid" ]; then
        mkdir -p "$(dirname "$GUI_FAILURE_SHOT")"
        if _gui_x xwd -root -silent 2>/dev/null | _gui_x convert xwd:- "png:$GUI_FAILURE_SHOT" 2>/dev/null; then
            echo "screenshot of the whole screen: $GUI_FAILURE_SHOT" >&2
        fi
        echo "---- windows ----" >&2
        _gui_x xwininfo -root -tree 2>&1 | grep -v ' 1x1+' >&2
    fi
    # The dummy JACK driver reports every late cycle of a loaded machine; count those lines
    # instead of printing them.
    local log xruns
    for log in "$GUI_WORK"/*.log; do
        if [ -f "$log" ]; then
            echo "---- $(basename "$log") ----" >&2
            xruns=$(grep -Ec 'XRun|Process error' "$log")
            grep -Ev 'XRun|Process error' "$log" | tail -n 60 >&2
            [ "$xruns" -eq 0 ] || echo "($xruns lines about late cycles left out)" >&2
        fi
    done
    exit 1
}

# Ends a process we started under `timeout`: TERM, which timeout passes on, then after GRACE
# tenths of a second KILL for its whole process group (timeout leads a group of its own).
_gui_end() {
    local pid=$1 name=$2 grace=$3
    [ -n "$pid" ] || return 0
    if kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null
        local _
        for _ in $(seq "$grace"); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        if kill -0 "$pid" 2>/dev/null; then
            echo "$name did not quit within $((grace / 10)) s of SIGTERM; killed" >&2
            kill -KILL -- "-$pid" 2>/dev/null || kill -KILL "$pid" 2>/dev/null
        fi
    fi
    { wait "$pid"; } 2>/dev/null
    return 0
}

gui_host_stop() {
    _gui_end "$_gui_jalv_pid" jalv.gtk3 100
    # jack_simple_client closes its JACK client from its signal handler, where it can hang; a
    # test tone needs no long grace.
    _gui_end "$_gui_sine_pid" jack_simple_client 20
    _gui_end "$_gui_jackd_pid" jackd 100
    _gui_end "$_gui_wm_pid" "${GUI_WINDOW_MANAGER:-window manager}" 20
    _gui_end "$_gui_xvfb_pid" Xvfb 50
    _gui_jalv_pid='' _gui_sine_pid='' _gui_jackd_pid='' _gui_wm_pid='' _gui_xvfb_pid=''
    if [ -n "$GUI_WORK" ]; then
        rm -rf "$GUI_WORK"
    fi
    GUI_WORK=
}

# Closes jalv as a user would (jalv quits on SIGTERM) and returns its exit status; a status from a
# crash while the editor is torn down is reported, not hidden.
gui_jalv_stop() {
    local pid=$_gui_jalv_pid status=0
    [ -n "$pid" ] || return 0
    kill -TERM "$pid" 2>/dev/null
    local _
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then
        kill -KILL -- "-$pid" 2>/dev/null || kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        _gui_jalv_pid=
        echo "jalv did not quit within 10 s of SIGTERM" >&2
        return 124
    fi
    wait "$pid" || status=$?
    _gui_jalv_pid=
    return "$status"
}

# JACK keeps a table of 8 servers in shared memory and frees the entry of a server that did not
# shut down cleanly only when a server of the same name starts, so unique names would use the
# table up over time. The tests share a few names instead, each held with a lock while in use.
_gui_pick_server() {
    local slot
    for slot in 0 1 2 3; do
        exec {_gui_lock_fd}>"${TMPDIR:-/tmp}/orvane-gui-jack-$slot.lock" || continue
        if flock -n "$_gui_lock_fd"; then
            _gui_server="orvane_gui_$slot"
            return 0
        fi
        exec {_gui_lock_fd}>&-
    done
    return 1
}

_gui_port_exists() { timeout 5 jack_lsp -s "$_gui_server" 2>/dev/null | grep -qx "$1"; }
# A loaded server can refuse a new client for a moment ("Cannot open jack_connect client"), so a
# connection is tried a few times.
_gui_connect() {
    local attempt
    for attempt in 1 2 3 4 5; do
        timeout 5 jack_connect -s "$_gui_server" "$1" "$2" >>"$GUI_WORK/jack_connect.log" 2>&1 && return 0
        _gui_connected "$2" "$1" && return 0
        sleep 0.5
    done
    return 1
}
_gui_connected() { timeout 5 jack_lsp -s "$_gui_server" -c "$1" 2>/dev/null | grep -qx "   $2"; }

# Prints "id" of the first viewable window, below a top-level window, that belongs to another X
# client than its parent: the plug-in's own window, which JUCE creates on its own connection and
# suil reparents into jalv's. jalv's generic controls are GTK widgets on jalv's own connection.
_gui_find_embedded() {
    # The low bits of an X id count a client's resources, the high bits name the client: with
    # the 256 clients Xvfb is started for, the server gives each client 21 bits of ids.
    # A window manager's frames belong to another client than the windows they hold, so only
    # children of jalv's own windows count.
    local mask=0x1fffff line id depth stack=() ours=()
    while IFS= read -r line; do
        # xwininfo indents the root's children by 5 spaces and each level below by 3 more.
        [[ $line =~ ^(\ +)(0x[0-9a-f]+)\  ]] || continue
        id=${BASH_REMATCH[2]}
        depth=$(((${#BASH_REMATCH[1]} - 5) / 3))
        stack[depth]=$id
        ours[depth]=0
        [[ $line == *'("jalv.gtk3" '* ]] && ours[depth]=1
        if [ "$depth" -ge 1 ] && [ "${ours[depth - 1]}" -eq 1 ] && (((id & ~mask) != (stack[depth - 1] & ~mask))); then
            echo "$id"
            return 0
        fi
    done < <(_gui_x xwininfo -root -tree 2>/dev/null)
    return 1
}

# Reads the window geometry and map state of GUI_WINDOW into GUI_X/Y/W/H; true when viewable.
_gui_read_geometry() {
    local info
    info=$(_gui_x xwininfo -id "$GUI_WINDOW" 2>/dev/null) || return 1
    GUI_X=$(sed -n 's/^ *Absolute upper-left X: *\(-\?[0-9]*\)$/\1/p' <<<"$info")
    GUI_Y=$(sed -n 's/^ *Absolute upper-left Y: *\(-\?[0-9]*\)$/\1/p' <<<"$info")
    GUI_W=$(sed -n 's/^ *Width: *\([0-9]*\)$/\1/p' <<<"$info")
    GUI_H=$(sed -n 's/^ *Height: *\([0-9]*\)$/\1/p' <<<"$info")
    grep -q 'Map State: IsViewable' <<<"$info"
}

_gui_editor_mapped() {
    [ -n "$GUI_WINDOW" ] || GUI_WINDOW=$(_gui_find_embedded)
    [ -n "$GUI_WINDOW" ] && _gui_read_geometry
}

# An EWMH window manager names its check window on the root window.
_gui_wm_running() { _gui_x xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

_gui_jalv_window_mapped() {
    _gui_x xwininfo -root -tree 2>/dev/null | grep -q '("jalv.gtk3" "Jalv.gtk3")'
}

_gui_jalv_alive() { kill -0 "$_gui_jalv_pid" 2>/dev/null; }

# As gui_wait_for, but gives up as soon as jalv has exited.
_gui_wait_jalv() {
    local tenths=$1
    shift
    gui_wait_for "$tenths" _gui_or_jalv_gone "$@"
    "$@"
}
_gui_or_jalv_gone() { "$@" || ! _gui_jalv_alive; }

gui_host_start() {
    local lv2_dir uri=$2
    # lilv wants an absolute search path; jalv crashes on a relative one.
    lv2_dir=$(cd "$1" 2>/dev/null && pwd) || gui_fail "no folder $1"
    shift 2

    local tool
    for tool in Xvfb xwd xwininfo xprop xdotool convert jackd jack_wait jack_lsp \
        jack_connect jack_simple_client jalv.gtk3 timeout stdbuf flock; do
        command -v "$tool" >/dev/null || gui_fail "$tool is not installed"
    done
    # The suil module that puts an X11 plug-in window into a GTK 3 host.
    local module found=0
    for module in /usr/lib/*/suil-0/libsuil_x11_in_gtk3.so /usr/lib/suil-0/libsuil_x11_in_gtk3.so; do
        [ -e "$module" ] && found=1
    done
    [ "$found" -eq 1 ] || gui_fail "suil's X11-in-GTK3 module (libsuil_x11_in_gtk3.so) is not installed"

    GUI_WORK=$(mktemp -d)
    GUI_JALV_LOG=$GUI_WORK/jalv.log
    trap gui_host_stop EXIT
    trap 'exit 1' INT TERM HUP
    trap '' PIPE

    # Nothing of the caller's session is used: a home and runtime folder of our own, no
    # session bus, no accessibility bus, and the X display we start below.
    export HOME=$GUI_WORK/home
    export XDG_RUNTIME_DIR=$GUI_WORK/runtime
    export XDG_CONFIG_HOME=$HOME/.config
    export XDG_DATA_HOME=$HOME/.local/share
    export XDG_CACHE_HOME=$HOME/.cache
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    unset XAUTHORITY DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER WAYLAND_DISPLAY
    export NO_AT_BRIDGE=1 GTK_A11Y=none GDK_BACKEND=x11 GSETTINGS_BACKEND=memory

    # Xvfb picks a free display number itself and writes it to the pipe once it listens. The
    # helper processes are disowned, so that bash does not report those killed at the end.
    mkfifo "$GUI_WORK/displayfd"
    timeout -k 5 600 Xvfb -displayfd 3 -maxclients 256 -screen 0 1280x1024x24 -nolisten tcp -noreset \
        3>"$GUI_WORK/displayfd" >"$GUI_WORK/xvfb.log" 2>&1 &
    _gui_xvfb_pid=$!
    disown "$_gui_xvfb_pid"
    local display=
    read -r -t 20 display <>"$GUI_WORK/displayfd" || gui_fail "Xvfb did not come up within 20 s"
    export DISPLAY=":$display"

    if [ -n "${GUI_WINDOW_MANAGER:-}" ]; then
        timeout -k 5 600 "$GUI_WINDOW_MANAGER" >"$GUI_WORK/wm.log" 2>&1 &
        _gui_wm_pid=$!
        disown "$_gui_wm_pid"
        gui_wait_for 100 _gui_wm_running || gui_fail "$GUI_WINDOW_MANAGER did not come up within 10 s"
    fi

    _gui_pick_server || gui_fail "all JACK server names of the GUI tests are in use"
    _gui_client="orvane_gui_jalv_$$"
    export JACK_DEFAULT_SERVER=$_gui_server
    export JACK_NO_AUDIO_RESERVATION=1
    export JACK_NO_START_SERVER=1
    export LV2_PATH=$lv2_dir

    timeout -k 5 600 jackd --no-realtime -n "$_gui_server" -d dummy -r 48000 -p 512 \
        >"$GUI_WORK/jackd.log" 2>&1 &
    _gui_jackd_pid=$!
    disown "$_gui_jackd_pid"
    timeout 20 jack_wait -s "$_gui_server" -w -t 15 >/dev/null 2>&1 || gui_fail "jackd did not come up"

    local sine="orvane_gui_sine_$$"
    timeout -k 5 600 jack_simple_client "$sine" "$_gui_server" >"$GUI_WORK/sine.log" 2>&1 &
    _gui_sine_pid=$!
    disown "$_gui_sine_pid"
    gui_wait_for 100 _gui_port_exists "$sine:output2" || gui_fail "jack_simple_client did not register its ports"

    timeout -k 5 600 stdbuf -oL -eL jalv.gtk3 -x --jack-name "$_gui_client" "$@" "$uri" \
        </dev/null >"$GUI_JALV_LOG" 2>&1 &
    _gui_jalv_pid=$!
    _gui_wait_jalv 300 _gui_port_exists "$_gui_client:audio_out_2" ||
        gui_fail "jalv did not register the plug-in's ports"

    # The sine into the main inputs (the sidechain ports stay open), the outputs to the dummy
    # playback. The analyser reads the plug-in's output, so audio reaches the display either way.
    local i
    for i in 1 2; do
        _gui_connect "$sine:output$i" "$_gui_client:audio_in_$i" ||
            gui_fail "could not connect $sine:output$i to $_gui_client:audio_in_$i"
        _gui_connect "$_gui_client:audio_out_$i" "system:playback_$i" ||
            gui_fail "could not connect $_gui_client:audio_out_$i to system:playback_$i"
        _gui_connected "$_gui_client:audio_in_$i" "$sine:output$i" ||
            gui_fail "$_gui_client:audio_in_$i is not connected"
    done

    _gui_wait_jalv 300 _gui_jalv_window_mapped || gui_fail "jalv.gtk3 showed no window"
    if ! _gui_wait_jalv 200 _gui_editor_mapped; then
        _gui_jalv_alive || gui_fail "jalv.gtk3 exited while opening the plug-in's editor"
        if grep -Eq '^UI: +[a-z]+:' "$GUI_JALV_LOG"; then
            gui_fail "jalv.gtk3 chose the plug-in's UI but no plug-in window appeared in it"
        fi
        gui_fail "jalv.gtk3 shows its own generic controls, not the plug-in's editor (it chose no plug-in UI)"
    fi

    local hints
    hints=$(_gui_x xprop -id "$GUI_WINDOW" WM_NORMAL_HINTS 2>/dev/null)
    GUI_HINT_W=$(sed -n 's/.*specified size: *\([0-9]*\) by \([0-9]*\).*/\1/p' <<<"$hints" | head -n 1)
    GUI_HINT_H=$(sed -n 's/.*specified size: *\([0-9]*\) by \([0-9]*\).*/\2/p' <<<"$hints" | head -n 1)
}

# gui_capture FILE.png [X Y W H]
gui_capture() {
    local out=$1
    shift
    local crop=()
    if [ $# -eq 4 ]; then crop=(-crop "$3x$4+$1+$2" +repage); fi
    _gui_x xwd -id "$GUI_WINDOW" -silent >"$GUI_WORK/capture.xwd" 2>>"$GUI_WORK/x.log" &&
        _gui_x convert "xwd:$GUI_WORK/capture.xwd" "${crop[@]}" -alpha off "png:$out" 2>>"$GUI_WORK/x.log"
}

# gui_region_hash [X Y W H]: prints a hash of the window's pixels, or of a region of them.
gui_region_hash() {
    local crop=()
    if [ $# -eq 4 ]; then crop=(-crop "$3x$4+$1+$2" +repage); fi
    _gui_x xwd -id "$GUI_WINDOW" -silent 2>>"$GUI_WORK/x.log" |
        _gui_x convert xwd:- "${crop[@]}" -alpha off rgb:- 2>>"$GUI_WORK/x.log" | md5sum | cut -d' ' -f1
}

# _gui_wait_same HASHER TENTHS ARGS...: true once two hashes by HASHER of ARGS 0.3 s apart agree.
_gui_wait_same() {
    local hasher=$1 tenths=$2
    shift 2
    local before after waited=0
    before=$("$hasher" "$@")
    while [ "$waited" -lt "$tenths" ]; do
        sleep 0.3
        waited=$((waited + 3))
        after=$("$hasher" "$@")
        [ "$after" = "$before" ] && return 0
        before=$after
    done
    return 1
}

# gui_wait_still TENTHS [X Y W H]: true once two captures 0.3 s apart show the same pixels.
gui_wait_still() { _gui_wait_same gui_region_hash "$@"; }

# gui_wait_screen_still TENTHS X Y W H: as gui_wait_still, for a region of the screen.
gui_wait_screen_still() { _gui_wait_same gui_screen_hash "$@"; }

# gui_wait_changed HASH TENTHS [X Y W H]: true once the pixels differ from HASH.
gui_wait_changed() {
    local hash=$1 tenths=$2
    shift 2
    local waited=0
    while [ "$waited" -lt "$tenths" ]; do
        [ "$(gui_region_hash "$@")" != "$hash" ] && return 0
        sleep 0.2
        waited=$((waited + 2))
    done
    [ "$(gui_region_hash "$@")" != "$hash" ]
}

# Clicks as a hand does, in one xdotool run so that the pauses are kept on a loaded machine. The
# pointer arrives with a move: JUCE finds the component under the pointer on motion, and a press
# without motion after the component there was replaced (a text field that closed) goes nowhere.
# It rests before the press, and the button is held for 120 ms: JUCE's popup menus poll the
# pointer 20 times a second from timers that the host's idle calls drive, and see no instant
# click, while JUCE takes a press held longer than 300 ms for a long press, not a click.
gui_click_screen() {
    local x=$1 y=$2
    _gui_x xdotool mousemove --sync $((x > 0 ? x - 1 : x + 1)) $((y > 0 ? y - 1 : y + 1)) sleep 0.05 \
        mousemove --sync "$x" "$y" sleep 0.2 mousedown 1 sleep 0.12 mouseup 1
}

gui_click() { gui_click_screen $((GUI_X + $1)) $((GUI_Y + $2)); }

gui_pointer_to_screen() { _gui_x xdotool mousemove --sync "$1" "$2"; }

# Prints "id x y w h" for each viewable override-redirect child of the root window larger than 1 x 1
# (a popup menu), bottom of the stack first.
gui_popups() {
    local id info
    while read -r id; do
        info=$(_gui_x xwininfo -id "$id" 2>/dev/null) || continue
        grep -q 'Map State: IsViewable' <<<"$info" || continue
        grep -q 'Override Redirect State: yes' <<<"$info" || continue
        # Window managers keep 1 x 1 helper windows of their own.
        grep -Eq '^ *(Width|Height): *1$' <<<"$info" && continue
        echo "$id $(sed -n 's/^ *Absolute upper-left X: *\(-\?[0-9]*\)$/\1/p' <<<"$info")" \
            "$(sed -n 's/^ *Absolute upper-left Y: *\(-\?[0-9]*\)$/\1/p' <<<"$info")" \
            "$(sed -n 's/^ *Width: *\([0-9]*\)$/\1/p' <<<"$info")" \
            "$(sed -n 's/^ *Height: *\([0-9]*\)$/\1/p' <<<"$info")"
    done < <(_gui_x xwininfo -root -children 2>/dev/null | sed -n 's/^ \{5\}\(0x[0-9a-f]*\) .*/\1/p' | tac)
}

_gui_popup_count_is() { [ "$(gui_popups | wc -l)" -eq "$1" ]; }

# gui_wait_popups COUNT TENTHS: true once exactly COUNT popup windows show; prints them as
# gui_popups does.
gui_wait_popups() {
    gui_wait_for "$2" _gui_popup_count_is "$1" || return 1
    gui_popups
}

# gui_capture_screen FILE.png X Y W H: screenshot of a region of the screen (popups included).
gui_capture_screen() {
    _gui_x xwd -root -silent >"$GUI_WORK/screen.xwd" 2>>"$GUI_WORK/x.log" &&
        _gui_x convert "xwd:$GUI_WORK/screen.xwd" -crop "$4x$5+$2+$3" +repage -alpha off "png:$1" 2>>"$GUI_WORK/x.log"
}

# gui_screen_hash X Y W H: prints a hash of the pixels of a region of the screen.
gui_screen_hash() {
    _gui_x xwd -root -silent 2>>"$GUI_WORK/x.log" |
        _gui_x convert xwd:- -crop "$3x$4+$1+$2" +repage -alpha off rgb:- 2>>"$GUI_WORK/x.log" | md5sum | cut -d' ' -f1
}

gui_keys() { _gui_x xdotool key --clearmodifiers --delay 40 "$@"; }

gui_type() { _gui_x xdotool type --clearmodifiers --delay 40 -- "$1"; }

# gui_click_and_type X Y TEXT [RX RY RW RH]: clicks at (X, Y), gives the click time to take effect
# (a menu item acts, a text field opens and takes the keyboard focus), types TEXT and presses
# Return. Keys typed before the field has the focus are lost, so given the region of the field it
# waits until the field's picture has changed and then stopped changing (its focused outline is
# drawn); without one it waits half a second.
gui_click_and_type() {
    local x=$1 y=$2 text=$3
    shift 3
    local before=''
    if [ $# -eq 4 ]; then
        # What the field showed last (a closing editor, say) must have settled first.
        gui_wait_still 30 "$@" || return 1
        before=$(gui_region_hash "$@")
    fi
    gui_click "$x" "$y" || return 1
    if [ $# -eq 4 ]; then
        gui_wait_changed "$before" 100 "$@" || return 1
        gui_wait_still 50 "$@" || return 1
    else
        sleep 0.5
    fi
    gui_type "$text" && gui_keys Return
}

# gui_check_pixels IMAGE CHECKS STYLE: checks the image against the `colours` and `pixel` rows of a
# checks table (see jalv_gui_test.sh); `accent` in a pixel row stands for the colour of STYLE.
# Prints one line per mismatch and returns non-zero when there is any.
gui_check_pixels() {
    local image=$1 table=$2 style=$3
    local accent='' kind a b c d rest failures=0
    accent=$(awk -v s="$style" '$1 == "accent" && $2 == s { print tolower($3) }' "$table")

    local points=() wanted=() tolerances=() min_colours=0
    while read -r kind a b c d rest; do
        case "$kind" in
            colours) min_colours=$a ;;
            pixel)
                if [ "$c" = accent ]; then
                    [ -n "$accent" ] || { echo "the checks name no accent for style '$style'"; return 1; }
                    c=$accent
                fi
                [[ $d =~ ^[0-9]+$ ]] || d=2
                points+=("$a,$b")
                wanted+=("$(tr 'A-F' 'a-f' <<<"$c")")
                tolerances+=("$d")
                ;;
        esac
    done < <(sed 's/#.*//' "$table")

    local format='%k' point
    for point in "${points[@]}"; do format+=" %[hex:p{$point}]"; done
    local got
    read -r -a got < <(_gui_x convert "$image" -alpha off -format "$format\n" info: 2>&1) || true
    if ! [[ ${got[0]:-} =~ ^[0-9]+$ ]]; then
        echo "cannot read $image: ${got[*]}"
        return 1
    fi

    if [ "${got[0]}" -lt "$min_colours" ]; then
        echo "the window shows ${got[0]} colour(s), fewer than $min_colours: nothing was drawn"
        failures=$((failures + 1))
    fi
    local i
    for i in "${!points[@]}"; do
        local have=${got[$((i + 1))],,}
        have=${have:0:6}
        local want=${wanted[$i]} tol=${tolerances[$i]} k off=0
        for k in 0 2 4; do
            local dv=$(( 16#${have:$k:2} - 16#${want:$k:2} ))
            [ "${dv#-}" -le "$tol" ] || off=1
        done
        if [ "$off" -ne 0 ]; then
            echo "pixel (${points[$i]}) is $have, expected $want (tolerance $tol)"
            failures=$((failures + 1))
        fi
    done
    [ "$failures" -eq 0 ]
}
