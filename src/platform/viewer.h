// What a viewer of a running door's local screen draws with (boardtool attach): the video model
// it fills from the console socket's frames and the presenter that draws it on the viewer's own
// terminal, as the door draws its screen on the sysop's. The door kit never includes this.
#pragma once

#include "platform/devices/video_model.h"
#include "platform/host/presenter.h"
