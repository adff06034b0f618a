// What a viewer of a running door's local screen draws with (boardtool attach): the video model
// it fills from the console socket's frames and the presenter that draws it on the viewer's own
// terminal, as the door draws its screen on the sysop's. The names below, in platform::viewer,
// are all a viewer uses of the machine. The door kit never includes this.
#pragma once

#include "platform/devices/video_model.h"
#include "platform/host/presenter.h"

namespace platform::viewer {

// The video model the frames fill.
using internal::ActiveVideoBuffer;
using internal::kColumns;
using internal::PowerOnVideo;
using internal::VideoAdapter;
using internal::VideoState;

// The viewer's terminal.
using internal::AskForEscapedAlt;
using internal::ClosePresenter;
using internal::DescribeTerminalKeys;
using internal::EightBitMeta;
using internal::LinuxConsole;
using internal::OpenPresenter;
using internal::PresenterBell;
using internal::PresenterInputFd;
using internal::PresentScreen;
using internal::ReadPresenterInput;
using internal::SetPresenterNote;
using internal::Utf8Input;

}  // namespace platform::viewer
