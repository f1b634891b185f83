#pragma once

#include "framework/AudioParameter.h"

namespace la
{

/** Sets the host parameter behind `view` to `value` (in the parameter's own unit, limited to its
    range) as one complete gesture: begin, set and notify, end. Hosts that record touch
    automation see the change as a touch of its own, and the parameter's listeners run at once on
    the calling thread. The view's cached values follow at once, so a repaint before its next
    refresh already shows the new value; its typed values wait for that refresh. */
void writeAsGesture (AudioParameter& view, float value);

} // namespace la
