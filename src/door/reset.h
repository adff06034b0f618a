// The one reset of the whole door.
#pragma once

// Every program-wide value of the door back to its start, so each test starts from a clean door:
// the board's records, the heap blocks forgotten, and each subsystem's reset.
void ResetDoor();
