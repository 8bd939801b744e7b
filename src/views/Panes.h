#pragma once
// The panes and tool windows around the main view: the VU meter, the Fast Edit History, Tasks and
// properties panes, the cursor-position window and the XY display. RegisterViewPanes gives the
// frame their makers and makes the meter hub the transport's feed; call it before the main frame
// is created.
void RegisterViewPanes();
