// The output pipeline: every text for the caller reaches the local screen, the capture file and
// the caller's line through these.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pstring.h"

void Print(PString text);
void PrintLn(PString text);
// PrintLn of no text: the line end alone.
void PrintLineEnd();
void PrintFromFile(const PString& text);
// What PrintFromFile does for each of pieces that ExpandsToItself, one after the other, done
// for their n characters at once (at least one piece, of no characters perhaps).
void PrintFromFilePlain(const uint8_t* chars, size_t n);
// What PrintFromFile(text) would print when that is the same characters for the local screen
// and the line and nothing else happens (no capture pass, colour codes alone): written at out
// (room for kExpandedBytes) for PrintFromFilePlain, and their number; else -1 (nothing done).
int ExpandFilePiece(const PString& text, uint8_t* out);
// ExpandFilePiece for a piece of `before` characters that may start no code followed by the n
// characters at chars (of `readable` that may be read there): the expansion of those n (what
// follows the `before` characters, which stand as they are) written at out (room for
// kExpandedBytes) and its length, or -1 where ExpandFilePiece would give -1 or lay the piece out
// in parts.
int ExpandFilePieceRest(const uint8_t* chars, size_t n, size_t readable, size_t before, uint8_t* out);
void PrintRaw(PString text);
void PrintRawLn(PString text);
void EchoLocal(const PString& text);
void EchoLocalLn(const PString& text);
void CaptureWrite(const PString& text);
void CaptureWriteLn(const PString& text);
PString StripColourCodes(const PString& text);
void CursorLeft(int16_t n);
void CursorRight(int16_t n);
void CursorTo(int16_t x, int16_t y);

// The capture file VELCAP.<node>: opened for appending (created when missing) and closed;
// open errors end the door through the run-time error exit.
void OpenCaptureFile();
void CloseCaptureFile();
