// Writes the board's binary files from readable text and prints them back.
// FIXME: the helper building boardtool fills this in.
#pragma once
