#!/usr/bin/env python3
"""Board ANSI art for the benchmark and the byte comparison, generated, seeded, the same on
every run.

  bench/arts.py scroll MB FILE   art that scrolls: rows of colour and CP437 blocks, CR LF each
  bench/arts.py rows MB FILE     art that places every row with a cursor move, frame by frame
  bench/arts.py set DIR          the comparison's set of board texts (codes, cuts, long lines)
"""
import random
import sys

ESC = b"\x1b"
BLOCKS = bytes([0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDF, 0xDD, 0xDE, 0xC4, 0xCD, 0xBA, 0xB3, 0xFE, 0xF9])
HEX = b"0123456789ABCDEF"


def sgr(rng):
    """A colour sequence as drawing programs write them."""
    parts = [b"0"] if rng.random() < 0.3 else []
    if rng.random() < 0.5:
        parts.append(b"1")
    parts.append(b"%d" % (30 + rng.randrange(8)))
    if rng.random() < 0.5:
        parts.append(b"%d" % (40 + rng.randrange(8)))
    return ESC + b"[" + b";".join(parts) + b"m"


def art_row(rng, width=79):
    """One row of art: runs of blocks and words, each behind a colour sequence or an @X code."""
    row = bytearray()
    col = 0
    while col < width:
        kind = rng.random()
        if kind < 0.55:
            row += sgr(rng)
        elif kind < 0.7:
            row += b"@X" + bytes([HEX[rng.randrange(16)], HEX[rng.randrange(16)]])
        run = min(width - col, 1 + rng.randrange(9))
        if rng.random() < 0.8:
            row += bytes(rng.choice(BLOCKS) for _ in range(run))
        else:
            row += bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz ") for _ in range(run))
        col += run
    return bytes(row)


def scroll_art(size, seed=1):
    """Rows one after the other, CR LF each: the screen scrolls at almost every row."""
    rng = random.Random(seed)
    out = bytearray(b"@PAUSEOFF@")
    while len(out) < size:
        out += art_row(rng) + b"\r\n"
    return bytes(out)


def rows_art(size, seed=2):
    """Frames of 24 rows, each row placed by a cursor move and cleared to its end."""
    rng = random.Random(seed)
    out = bytearray(b"@PAUSEOFF@")
    while len(out) < size:
        out += ESC + b"[2J" + ESC + b"[H"
        for y in range(1, 25):
            x = 1 + rng.randrange(4)
            out += ESC + b"[%d;%dH" % (y, x) + ESC + b"[K" + art_row(rng, 76)
        out += b"\r\n"
    return bytes(out)


def codes_text():
    """The board's colour and information codes, the width modifiers, pauses and paging."""
    lines = [
        b"@CLS@@X1FWelcome, @USERNAME@, to @BOARDNAME@!@X07",
        b"@X0AYou are on node @NODE@ and have called @CALLS@ times; security @SECURITY@.",
        b"Name padded |@USERNAME:A30@| cut |@BOARDNAME:A8@| right |@CALLS:B8@|",
        b"Modifiers that are not: :A :B12 :A123456@ @NODE:Ax@ @@ @ @X @X0 @x1e lower",
        b"Location @LOCATION@, computer @COMPUTER@, phone @PHONE@, real @REALNAME@.",
        b"Ratio @RATIOTYPE@ @RATIO@, bytes @BYTESAVAIL@, up @UPBYTES@ @UPFILES@, down @DLBYTES@ @DLFILES@.",
        b"Messages left @MSGLEFT@ read @MSGREAD@, last on @LASTDATEON@, who @WHO1@, proto @PROTOCOL@.",
        b"@GOTOXY:10,5@Placed at ten five.@GOTOXY:1,7@@UP@@DOWN@@LEFT@@RIGHT@ moved",
        b"Conference @CONFNUM@ @CONFNAME@ @SYSOP@ @LOCATED@ @BAUDSTR@ @ONLINEBAUD@ @NETNAME@ @SENTBY@",
        b"A pause here:\x01 and after it, then a code pause @PAUSE@ done.",
        b"@ENTER@ an enter code, @TIMELEFT@ minutes left",
        b"@PAUSEOFF@no paging from here",
    ]
    lines += [b"@X%c%cline %d of the paging test" % (HEX[i % 16], HEX[(i * 7) % 16], i) for i in range(30)]
    lines += [b"@PAUSEON@paging again"]
    lines += [b"@X0%cpaged line %d" % (HEX[1 + i % 15], i) for i in range(60)]
    return b"\r\n".join(lines) + b"\r\n"


def cuts_text():
    """Escape sequences and codes cut by the 255-character pieces at every position, long lines,
    lone LFs, controls, and text after the end-of-file character."""
    seqs = [ESC + b"[1;33;44m", ESC + b"[12;40H", ESC + b"[K", ESC + b"[0m", b"@X1E", b"@USERNAME@", b"@NODE:A5@"]
    lines = []
    for seq in seqs:
        for offset in range(240, 256):
            lines.append(b"." * offset + seq + b"tail" + b"=" * 300 + seq + b"end")
    lines.append(b"x" * 1000)
    lines.append(b"lone\nlf\nin a line" + b"\n" * 3 + b"and more")
    lines.append(b"tab\there bs\x08x bell\x07 ff\x0c esc-not-csi " + ESC + b"7" + ESC + b"8 " + ESC + b"(B")
    lines.append(ESC + b"[s" + ESC + b"[5;5Hsaved" + ESC + b"[u" + ESC + b"[7mreverse" + ESC + b"[27m" + ESC + b"[J")
    lines.append(ESC + b"[999;999Hfar" + ESC + b"[0;0H" + ESC + b"[;H" + ESC + b"[?25l" + ESC + b"[?7h" + ESC + b"[=7h")
    lines.append(ESC + b"[1;5;37;41mblink" + ESC + b"[m" + ESC + b"[30C" + ESC + b"[3D" + ESC + b"[2A" + ESC + b"[40B")
    lines.append(ESC + ESC + ESC + b"[" + ESC + b"[1" + ESC + b"[1;" + b"cut sequences one after another")
    lines.append(bytes(range(0x80, 0x100)))
    lines.append(bytes(range(0x20, 0x7F)))
    body = b"\r\n".join(lines) + b"\r\n\r\n\r\r\n\n\r\nlast line\x1aafter the end of file\r\n"
    return b"@PAUSEOFF@" + body


def write_set(directory):
    """The comparison's board texts: name -> bytes, written into directory."""
    texts = {
        "SCROLL.ANS": scroll_art(40 * 1024, seed=11),
        "ROWS.ANS": rows_art(30 * 1024, seed=12),
        "CODES.PCB": codes_text(),
        "CUTS.ANS": cuts_text(),
        # Paged: no @PAUSEOFF@, so the page prompt comes every screen.
        "PAGED.ANS": scroll_art(12 * 1024, seed=13)[len(b"@PAUSEOFF@"):],
    }
    for name, data in texts.items():
        with open(f"{directory}/{name}", "wb") as f:
            f.write(data)
    return sorted(texts)


def main(argv):
    if len(argv) == 4 and argv[1] in ("scroll", "rows"):
        size = int(float(argv[2]) * 1000 * 1000)
        data = scroll_art(size) if argv[1] == "scroll" else rows_art(size)
        with open(argv[3], "wb") as f:
            f.write(data)
        return 0
    if len(argv) == 3 and argv[1] == "set":
        print("\n".join(write_set(argv[2])))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
