// The one reset of the whole door. It lives above the subsystems, since it calls each one's
// reset; the board's folder beneath them only resets its own values.
#include "door/reset.h"

#include "bbs/door.h"
#include "chat/chat.h"
#include "comm/uart_driver.h"
#include "console/keys.h"
#include "door/startup.h"
#include "output/ansi_local.h"

void ResetDoor() {
  ResetProgramValues();
  ResetStartUp();
  ResetAnsiLocal();
  ResetKeys();
  ResetChat();
  UartReset();
}
