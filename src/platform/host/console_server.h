// The console socket (DOOR_CONSOLE=unix:PATH[,group=NAME]): the local screen and keyboard
// served to viewers on a Unix socket, for a sysop who attaches to a headless node. Nothing here
// waits for a viewer: the sockets do not block, each viewer has a bounded buffer, and a viewer
// that falls behind, goes away or sends something unexpected is dropped.
#pragma once

#include <poll.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform::internal {

struct ConsoleSetting {
  std::string path;   // the socket's host path
  std::string group;  // "" or the group whose members may attach as well
};

// Reads the setting's value ("unix:PATH" or "unix:PATH,group=NAME"); false with a message
// naming DOOR_CONSOLE when it is malformed, too long for a socket path or names no group.
bool ParseConsoleSetting(const std::string& value, ConsoleSetting& setting, std::string& error);

// Creates the socket (mode 0600, or 0660 with the group, from the moment it appears at the
// path). A socket of this user's that nobody answers on (left by a crashed run) is replaced;
// anything else at the path (a live console, another user's socket, a file, a link, a
// directory) is left alone and refused with a message naming DOOR_CONSOLE.
bool OpenConsoleServer(const ConsoleSetting& setting, std::string& error);
// Tells every viewer the door is gone, closes them and removes the socket, if the path still
// names the socket the door made; safe to call again.
void CloseConsoleServer();
// Removes the socket file from inside a signal handler (async-signal-safe calls only).
void RemoveConsoleSocketFromSignal();
bool ConsoleServerIsOpen();

// The descriptors an idle wait watches: the listening socket and every viewer (for room to
// write as well, while its output waits). Returns how many were written to fds.
int ConsoleServerFds(pollfd* fds, int max);
constexpr int kMaxViewers = 8;

// Takes new viewers, reads what viewers sent (the keyboard holder's keys are appended to keys)
// and sends what waits.
void ServeViewers(std::vector<uint8_t>& keys);
// Sends the screen to the viewers when it changed and the last one sent is at least
// kSnapshotIntervalMs old (with force: at once, changed or not).
constexpr int kSnapshotIntervalMs = 25;
void PublishScreen(bool force = false);
// Milliseconds until the next thing due: a held-back snapshot, or the moment a connection that
// waits for a place is let in or refused (0 while a viewer is closing); -1 when nothing is.
int ConsoleServerWakeMs();
void ViewersBell();

// The viewers now attached (for the tests).
int ViewerCount();

}  // namespace platform::internal
