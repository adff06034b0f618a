// The chats are not part of this door yet: the chat keys start nothing.
// FIXME: the line chat and the split-screen chat.
#include "chat/chat.h"
void LineChat(uint8_t) {}
void SplitChat() {}
