// The caller's terminal: xterm.js set up as an ANSI-BBS screen of 80 x 25 (the PC's sixteen
// colours, bold as bright), joined to the door's line by the page's WebSocket. The door sends
// UTF-8 that already acts as an ANSI-BBS screen does; the keys go back as xterm.js sends them
// (Backspace as DEL, which the door takes as BS; Enter as CR; the cursor keys as ESC [ A..D).
"use strict";
(() => {
  const pc = ["#000000", "#aa0000", "#00aa00", "#aa5500", "#0000aa", "#aa00aa", "#00aaaa", "#aaaaaa",
              "#555555", "#ff5555", "#55ff55", "#ffff55", "#5555ff", "#ff55ff", "#55ffff", "#ffffff"];
  const names = ["black", "red", "green", "yellow", "blue", "magenta", "cyan", "white"];
  const theme = { background: pc[0], foreground: pc[7], cursor: pc[7], cursorAccent: pc[0] };
  names.forEach((name, i) => {
    theme[name] = pc[i];
    theme["bright" + name[0].toUpperCase() + name.slice(1)] = pc[i + 8];
  });
  const term = new Terminal({
    cols: 80,
    rows: 25,
    scrollback: 0,
    theme,
    drawBoldTextInBrightColors: true,
    minimumContrastRatio: 1,
    fontFamily: '"DejaVu Sans Mono", "Liberation Mono", monospace',
    fontSize: 16,
    cursorBlink: true,
    // The decorations that make blinking text blink are still a proposed part of xterm.js.
    allowProposedApi: true,
  });
  term.open(document.getElementById("terminal"));
  // The page's terminal, for a board's own page around this one and for the tests.
  window.callerTerminal = term;

  // Blinking text: xterm.js keeps the attribute but draws it steady, so each run of blinking
  // cells gets a decoration of its background colour that comes and goes.
  let blinking = [];
  let blinkPending = false;
  const colourOf = (cell) => {
    if (cell.isBgDefault()) return pc[0];
    return cell.isBgPalette() ? pc[cell.getBgColor() & 15] : "#" + cell.getBgColor().toString(16).padStart(6, "0");
  };
  const markBlinking = () => {
    blinkPending = false;
    blinking.forEach((d) => d.dispose());
    blinking = [];
    const buffer = term.buffer.active;
    const cell = buffer.getNullCell();
    for (let y = 0; y < term.rows; ++y) {
      const line = buffer.getLine(buffer.viewportY + y);
      if (!line) continue;
      let x = 0;
      while (x < term.cols) {
        if (!line.getCell(x, cell) || !cell.isBlink()) {
          ++x;
          continue;
        }
        const from = x;
        const colour = colourOf(cell);
        while (x < term.cols && line.getCell(x, cell) && cell.isBlink() && colourOf(cell) === colour) ++x;
        const marker = term.registerMarker(buffer.viewportY + y - (buffer.baseY + buffer.cursorY));
        if (!marker) continue;
        const decoration = term.registerDecoration({ marker, x: from, width: x - from, backgroundColor: colour, layer: "top" });
        if (!decoration) {
          marker.dispose();
          continue;
        }
        decoration.onRender((element) => element.classList.add("caller-blink"));
        decoration.onDispose(() => marker.dispose());
        blinking.push(decoration);
      }
    }
  };
  term.onWriteParsed(() => {
    if (blinkPending) return;
    blinkPending = true;
    requestAnimationFrame(markBlinking);
  });

  const status = document.getElementById("status");
  const show = (state, text) => {
    status.dataset.state = state;
    status.textContent = text;
  };
  const url = new URL("caller", location.href);
  url.protocol = location.protocol === "https:" ? "wss:" : "ws:";
  const socket = new WebSocket(url, "yakrank-caller");
  socket.binaryType = "arraybuffer";
  const encoder = new TextEncoder();
  socket.onopen = () => {
    show("connected", "Connected.");
    term.focus();
  };
  socket.onmessage = (event) => term.write(new Uint8Array(event.data));
  socket.onclose = (event) => {
    if (status.dataset.state === "connecting") {
      show("refused", "The door did not take the call (the line may be busy with another caller).");
    } else {
      show("ended", event.code === 1000 ? "The call has ended." : "The connection was lost.");
    }
  };
  term.onData((data) => {
    if (socket.readyState === WebSocket.OPEN) socket.send(encoder.encode(data));
  });
})();
