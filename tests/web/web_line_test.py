#!/usr/bin/python3
"""The web line in a real browser: the demo door on DOOR_COM1=web-listen, Debian's chromium
(headless) driven by selenium as the caller, and the door's local screen read from its console
socket (DOOR_CONSOLE), cell and colour for cell and colour. The sysop's keys come through
DOOR_KEYBOARD=fd:N.

    web_line_test.py BUILD_DIR SOURCE_DIR

Skips (exit code 77) only when chromium, chromium-driver or python3-selenium is missing.
"""
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import http.server

SKIP = 77
CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"
CHROMEDRIVER = shutil.which("chromedriver") or "/usr/bin/chromedriver"
try:
    from selenium import webdriver
    from selenium.common.exceptions import WebDriverException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
except ImportError:
    webdriver = None

BUILD = SOURCE = ""
LINE_CHAT_SHOWS = "The sysop breaks in for a chat."
# The local screen's status line, above the door's window of 23 rows.
STATUS_ROWS = 2
WINDOW_ROWS = range(23)
WAIT_S = 20

# Code page 437's glyphs below the space, as the door's screen shows them.
LOW_GLYPHS = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def glyph(byte):
    if byte < 0x20:
        return LOW_GLYPHS[byte] if byte else " "
    if byte == 0x7F:
        return "⌂"
    return bytes([byte]).decode("cp437")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(what, timeout=WAIT_S, step=0.05):
    end = time.monotonic() + timeout
    while True:
        value = what()
        if value or time.monotonic() >= end:
            return value
        time.sleep(step)


class Console:
    """A raw viewer on the door's console socket: the local screen's latest snapshot."""

    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.sock.setblocking(False)
        self.buffer = b""
        self.rows = None  # [[(char, attribute)] * 80] * rows
        self.blink = 1

    def close(self):
        self.sock.close()

    def pump(self):
        while True:
            try:
                data = self.sock.recv(65536)
            except BlockingIOError:
                break
            if not data:
                break
            self.buffer += data
        while len(self.buffer) >= 5:
            kind = self.buffer[0:1]
            length = struct.unpack("<I", self.buffer[1:5])[0]
            if len(self.buffer) < 5 + length:
                break
            payload = self.buffer[5:5 + length]
            self.buffer = self.buffer[5 + length:]
            if kind == b"S":
                rows = payload[2]
                self.blink = payload[7]
                cells = payload[11:]
                self.rows = [[(cells[(y * 80 + x) * 2], cells[(y * 80 + x) * 2 + 1]) for x in range(80)]
                             for y in range(rows)]

    def text(self, row):
        self.pump()
        if not self.rows:
            return ""
        return "".join(glyph(c) for c, _ in self.rows[row]).rstrip()

    def shows(self, needle):
        self.pump()
        return self.rows is not None and any(needle in self.text(y) for y in range(len(self.rows)))


# The page's terminal, read through the terminal component's own buffer: each cell's character
# and its colours as a PC attribute byte (blink, background, foreground; bold is bright; the
# PC's colour numbers are not ANSI's).
READ_PAGE = """
const t = window.callerTerminal;
if (!t) return null;
const pc = (ansi) => [0, 4, 2, 6, 1, 5, 3, 7][ansi & 7] | (ansi & 8);
const b = t.buffer.active, c = b.getNullCell(), rows = [];
for (let y = 0; y < t.rows; ++y) {
  const line = b.getLine(b.viewportY + y), cells = [];
  for (let x = 0; x < t.cols; ++x) {
    line.getCell(x, c);
    let fg = c.isFgDefault() ? 7 : c.getFgColor(), bg = c.isBgDefault() ? 0 : c.getBgColor();
    if (c.isBold() && fg < 8) fg += 8;
    if (c.isInverse()) { const s = fg; fg = bg; bg = s & 7; }
    cells.push([c.getChars() || " ", pc(fg) | (pc(bg) << 4) | (c.isBlink() ? 0x80 : 0)]);
  }
  rows.push(cells);
}
return rows;
"""


class Call:
    """One run of the demo door on a web line, with its board, console socket and keyboard."""

    def __init__(self, parent, extra_env=None, colours=None):
        self.tmp = tempfile.mkdtemp(prefix="call-", dir=parent)
        tmp = self.tmp
        demo = os.path.join(SOURCE, "demo")
        if colours is not None:
            # The demo with the league's colours of its own (YAKRANK.INI).
            demo = os.path.join(tmp, "demo")
            shutil.copytree(os.path.join(SOURCE, "demo"), demo, ignore=shutil.ignore_patterns("board"))
            with open(os.path.join(demo, "YAKRANK.INI"), "w") as f:
                f.write("\n".join(colours) + "\n")
        self.port = free_port()
        self.board = os.path.join(tmp, "board")
        self.console_path = os.path.join(tmp, "console.sock")
        self.trace_path = os.path.join(tmp, "trace.txt")
        self.keys_read, self.keys_write = os.pipe()
        env = dict(os.environ)
        for name in list(env):
            if name.startswith("DOOR_") or name.startswith("DEMO_"):
                del env[name]
        env.update({
            "DEMO_WEB_PORT": str(self.port),
            "DEMO_BOARD": self.board,
            "DOOR_SCREEN": "dump:" + os.path.join(tmp, "screen.txt"),
            "DOOR_KEYBOARD": "fd:%d" % self.keys_read,
            "DOOR_CONSOLE": "unix:" + self.console_path,
            "DOOR_TRACE": self.trace_path,
        })
        env.update(extra_env or {})
        self.out = open(os.path.join(tmp, "stdout.txt"), "wb")
        self.err_path = os.path.join(tmp, "stderr.txt")
        self.err = open(self.err_path, "wb")
        self.process = subprocess.Popen(
            ["bash", os.path.join(demo, "run-demo"), BUILD], env=env, stdin=subprocess.DEVNULL,
            stdout=self.out, stderr=self.err, pass_fds=(self.keys_read,), start_new_session=True)
        os.close(self.keys_read)
        self.console = None
        if not wait_for(lambda: "Waiting for a caller" in self.stderr() or self.process.poll() is not None):
            raise AssertionError("the door did not wait for a caller:\n" + self.stderr())
        if self.process.poll() is not None:
            raise AssertionError("the door ended before its caller came:\n" + self.stderr())
        self.console = Console(self.console_path)

    @property
    def url(self):
        return "http://127.0.0.1:%d/" % self.port

    def stderr(self):
        with open(self.err_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def stdout(self):
        with open(os.path.join(self.tmp, "stdout.txt"), "rb") as f:
            return f.read().decode("utf-8", "replace")

    def trace(self):
        try:
            with open(self.trace_path, "rb") as f:
                return f.read().decode("latin-1")
        except FileNotFoundError:
            return ""

    def screen(self):
        """The local screen as the door left it (its dump, written at the end)."""
        try:
            with open(os.path.join(self.tmp, "screen.txt"), "rb") as f:
                return f.read().decode("latin-1")
        except FileNotFoundError:
            return ""

    def closed_for(self):
        """The reason the door gave when it closed (its trace)."""
        for line in self.trace().splitlines():
            if " door closes: " in line:
                return line.split(" door closes: ", 1)[1]
        return ""

    def sysop_types(self, names):
        os.write(self.keys_write, names.encode())

    def exit_code(self, timeout=WAIT_S):
        """run-demo's report of the door's exit code, once it has ended."""
        try:
            self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None
        for line in self.stdout().splitlines():
            if line.startswith("run-demo: the door ended with exit code "):
                return int(line.rsplit(" ", 1)[1])
        return None

    def end(self):
        if self.console:
            self.console.close()
        try:
            os.close(self.keys_write)
        except OSError:
            pass
        if self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGTERM)
                self.process.wait(5)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                try:
                    os.killpg(self.process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                self.process.wait()
        self.out.close()
        self.err.close()


def start_browser(tmp):
    options = webdriver.ChromeOptions()
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--window-size=1200,800"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    profile = tempfile.mkdtemp(prefix="profile-", dir=tmp)
    options.add_argument("--user-data-dir=" + profile)
    options.binary_location = CHROMIUM
    return webdriver.Chrome(options=options, service=Service(CHROMEDRIVER))


class WebLineTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="yak-web-")
        self.browsers = []
        self.call = None
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def tearDown(self):
        for browser in self.browsers:
            try:
                browser.quit()
            except Exception:
                pass
        if self.call:
            self.call.end()

    def start(self, extra_env=None, colours=None):
        self.call = Call(self.tmp, extra_env, colours)
        return self.call

    def browser(self, url=None):
        browser = start_browser(self.tmp)
        self.browsers.append(browser)
        if url:
            browser.get(url)
        return browser

    def page(self, browser):
        return browser.execute_script(READ_PAGE)

    def page_text(self, browser, row):
        rows = self.page(browser)
        return "".join(ch for ch, _ in rows[row]).rstrip() if rows else ""

    def page_shows(self, browser, needle):
        rows = self.page(browser)
        return rows is not None and any(needle in "".join(ch for ch, _ in row) for row in rows)

    def status(self, browser):
        return browser.find_element(By.ID, "status").get_attribute("data-state")

    def keys(self, browser, *keys):
        browser.find_element(By.CSS_SELECTOR, ".xterm-helper-textarea").send_keys(*keys)

    def caller_at_the_league(self, colours=None):
        call = self.start(colours=colours)
        browser = self.browser(call.url)
        self.assertTrue(wait_for(lambda: self.page_shows(browser, "Press any key to continue")),
                        "the page never showed the league's pause:\n%s\n%s" % (call.stderr(), call.trace()[-2000:]))
        self.assertTrue(wait_for(lambda: call.console.shows("Press any key to continue")))
        return call, browser

    def differences(self, browser, rows):
        """The cells in which the page and the local screen's door window differ (the door's
        window lies below the two rows of the local status line)."""
        page = self.page(browser)
        console = self.call.console
        console.pump()
        found = []
        for y in rows:
            for x in range(80):
                ch, attr = page[y][x]
                local_byte, local_attr = console.rows[y + STATUS_ROWS][x]
                local = glyph(local_byte)
                if console.blink == 0:
                    local_attr &= 0x7F  # bright backgrounds, not blinking: none here
                blank = local == " " and ch == " "
                same = ch == local and (attr == local_attr or (blank and (attr & 0x70) == (local_attr & 0x70)))
                if not same:
                    found.append("row %d column %d: page %r %02X, local %r %02X" %
                                 (y + 1, x + 1, ch, attr, local, local_attr))
        return found

    def assert_same_as_local(self, browser, rows, what):
        # The local screen's snapshots come a little behind: the two are compared once both
        # have settled.
        found = wait_for(lambda: not self.differences(browser, rows), timeout=5)
        if not found:
            diff = self.differences(browser, rows)
            page = "\n".join(self.page_text(browser, y) for y in rows)
            local = "\n".join(self.call.console.text(y + STATUS_ROWS) for y in rows)
            self.fail("%s: the page differs from the local screen in %d cells, first %s\npage:\n%s\nlocal:\n%s" %
                      (what, len(diff), diff[:5], page, local))

    # --- the tests ---

    def test_page_shows_the_league_as_the_local_screen_does(self):
        call, browser = self.caller_at_the_league()
        # The door's window: every row above the status line.
        self.assert_same_as_local(browser, WINDOW_ROWS, "the league")
        self.assertIn("GRAND TOTAL", "\n".join(self.page_text(browser, y).upper() for y in range(25)))
        # run-demo named the address to open.
        self.assertIn("open " + call.url, call.stdout())
        trace = call.trace()
        self.assertIn("COM1 carrier on: caller at 127.0.0.1", trace)
        self.assertIn("COM1 out: ", trace)
        self.assertEqual(self.status(browser), "connected")

    def test_blinking_text_blinks_on_the_page(self):
        # The place numbers blink (yellow on black, the blink bit set).
        call, browser = self.caller_at_the_league(colours=["@X01", "@X16", "@X13", "@X8E"])
        call.console.pump()
        self.assertEqual(call.console.blink, 1)
        self.assertEqual(call.console.rows[STATUS_ROWS + 3][1][1], 0x8E)
        self.assert_same_as_local(browser, WINDOW_ROWS, "the league with blinking place numbers")
        # Each run of blinking cells is covered by its background every other half second.
        blinking = wait_for(lambda: browser.execute_script(
            "return [...document.querySelectorAll('.caller-blink')]"
            ".filter(e => getComputedStyle(e).animationName === 'caller-blink').length"))
        self.assertEqual(blinking, 20)  # two tables of ten places

    def test_a_key_typed_on_the_page_ends_the_pause(self):
        call, browser = self.caller_at_the_league()
        self.keys(browser, "x")
        self.assertEqual(call.exit_code(), 0, call.stderr())
        self.assertIn("COM1 in: x", call.trace())
        self.assertNotIn("Lost carrier", call.closed_for())

    def test_in_a_line_chat_the_keys_arrive_as_an_ansi_bbs_terminal_sends_them(self):
        call, browser = self.caller_at_the_league()
        # The sysop opens a line chat; the caller types, with Backspace, the cursor keys, Enter.
        call.sysop_types("{F1}")
        self.assertTrue(wait_for(lambda: call.console.shows(LINE_CHAT_SHOWS)))
        self.keys(browser, "Hellp", Keys.BACKSPACE, "o from the browser", Keys.ARROW_UP, Keys.ARROW_LEFT, Keys.ENTER)
        self.assertTrue(wait_for(lambda: call.console.shows("Hello from the browser")),
                        "the caller's text never showed on the local screen:\n" +
                        "\n".join(call.console.text(y) for y in range(25)))
        self.assertTrue(wait_for(lambda: "\\x0D" in call.trace()))
        typed = "".join(line.split(" in: ", 1)[1] for line in call.trace().splitlines() if "COM1 in: " in line)
        self.assertEqual(typed, "Hellp\\x08o from the browser\\x1B[A\\x1B[D\\x0D")
        self.assert_same_as_local(browser, WINDOW_ROWS, "the line chat")
        # The sysop's key ends the chat, and with it the league's pause.
        call.sysop_types("{F1}")
        self.assertEqual(call.exit_code(), 0, call.stderr())
        self.assertNotIn("Lost carrier", call.closed_for())

    def test_split_chat_looks_the_same_on_the_page_and_the_local_screen(self):
        call, browser = self.caller_at_the_league()
        call.sysop_types("{F3}")
        self.assertTrue(wait_for(lambda: call.console.shows("sPLIT cHAT")))
        self.keys(browser, "Hi from the left", Keys.BACKSPACE, Keys.BACKSPACE, "ft", Keys.ENTER,
                  "and a second line that is long enough to wrap at the edge of its half", Keys.ENTER)
        self.assertTrue(wait_for(lambda: call.console.shows("second line")), "\n".join(call.console.text(y) for y in range(25)))
        call.sysop_types("Sysop here, typing a line long enough to wrap in the upper half of the screen{Enter}")
        self.assertTrue(wait_for(lambda: call.console.shows("Sysop here")))
        self.assertTrue(wait_for(lambda: self.page_shows(browser, "Sysop here")))
        self.assert_same_as_local(browser, WINDOW_ROWS, "the split chat")

    def test_closing_the_page_is_a_lost_carrier(self):
        call, browser = self.caller_at_the_league()
        browser.quit()
        self.browsers.remove(browser)
        self.assertEqual(call.exit_code(), 0, call.stderr())
        self.assertIn("Lost carrier", call.closed_for())
        self.assertIn("Lost carrier", call.screen())
        self.assertIn("COM1 carrier lost: the WebSocket closed (the browser left, or went silent)", call.trace())

    def test_the_door_hangs_up_the_page_cleanly_after_its_last_words(self):
        call, browser = self.caller_at_the_league()
        call.sysop_types("{Alt-H}")
        self.assertEqual(call.exit_code(), 0, call.stderr())
        self.assertEqual(wait_for(lambda: self.status(browser) == "ended"), True)
        # Closed as the protocol closes (code 1000), not lost.
        self.assertEqual(browser.find_element(By.ID, "status").text, "The call has ended.")
        trace = call.trace()
        self.assertIn("COM1 carrier lost: hung up by the door", trace)
        # The door's last words before it dropped the line reached the page.
        last = [line for line in trace[:trace.index("COM1 DTR dropped")].splitlines() if "COM1 out: " in line][-1]
        words = last.split("COM1 out: ", 1)[1].split("\\x")[0].strip()
        self.assertTrue(words)
        self.assertTrue(self.page_shows(browser, words), (words, [self.page_text(browser, y) for y in range(25)]))

    def test_a_second_browser_is_refused_while_the_first_is_on(self):
        call, first = self.caller_at_the_league()
        second = self.browser(call.url)
        # The line's own answer, not the page.
        self.assertIn("The line is busy: one caller at a time.", second.find_element(By.TAG_NAME, "body").text)
        self.assertIsNone(second.execute_script("return window.callerTerminal"))
        # Even its own WebSocket, from a page of the same origin, is refused.
        second.get(call.url + "none")
        opened = second.execute_async_script(OPEN_SOCKET, call.url.replace("http:", "ws:") + "caller", 0)
        self.assertEqual(opened, "refused")
        self.assertIn("WebSocket refused: a caller is on already", call.trace())
        # The first caller is still on: a key ends the pause.
        self.keys(first, "x")
        self.assertEqual(call.exit_code(), 0, call.stderr())
        self.assertNotIn("Lost carrier", call.closed_for())

    def test_serves_the_page_and_its_scripts_and_nothing_else(self):
        call = self.start()
        browser = self.browser()
        for path, served in (("xterm.js", True), ("terminal.js", True), ("xterm.css", True),
                             ("LICENSE.xterm", False), ("../CMakeLists.txt", False), ("index.htm", False)):
            browser.get(call.url + path)
            body = browser.find_element(By.TAG_NAME, "body").text
            self.assertEqual("404" not in body and len(body) > 100, served, (path, body[:200]))

    def test_the_websocket_takes_only_the_pages_own_origin_and_small_messages(self):
        other_port = free_port()
        other_origin = "http://127.0.0.1:%d" % other_port
        server = http.server.ThreadingHTTPServer(("127.0.0.1", other_port), BlankPage)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        allowed = ",origin=" + other_origin
        cases = (
            # setting, bytes sent at once, what the page at the other origin sees
            ("", 0, "refused"),
            (allowed, 4000, 1000),  # keys: the first ends the pause; the door hangs up
            (allowed, 5000, 1009),  # above the limit: the line closes it, a lost carrier
        )
        for setting, size, expected in cases:
            with self.subTest(setting=setting, size=size):
                port = free_port()
                call = self.start({"DOOR_COM1": "web-listen:127.0.0.1:%d%s" % (port, setting)})
                browser = self.browser(other_origin + "/")
                result = browser.execute_async_script(OPEN_SOCKET, "ws://127.0.0.1:%d/caller" % port, size)
                self.assertEqual(result, expected, call.trace()[-1500:])
                if expected == "refused":
                    self.assertIn("WebSocket refused: origin " + other_origin, call.trace())
                else:
                    self.assertEqual(call.exit_code(), 0, call.stderr())
                    self.assertEqual("Lost carrier" in call.closed_for(), expected == 1009, call.closed_for())
                if expected == 1009:
                    self.assertIn("longer than 4096 bytes", call.trace())
                    self.assertNotIn("COM1 in: ", call.trace())  # none of it reached the door
                browser.quit()
                self.browsers.remove(browser)
                call.end()
                self.call = None


class BlankPage(http.server.BaseHTTPRequestHandler):
    """A page at another origin than the door's."""

    def do_GET(self):
        body = b"<!DOCTYPE html><title>another site</title><p>another site</p>"
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


# Opens a WebSocket to the door's line from the page the browser is on and, once it is open,
# sends a message of that many bytes; "open" when it opened (and nothing was to be sent), the
# close code when it closed after opening, "refused" when it never opened.
OPEN_SOCKET = """
const [url, size, done] = arguments;
const socket = new WebSocket(url, "yakrank-caller");
let opened = false;
socket.onopen = () => {
  opened = true;
  if (size === 0) done("open"); else socket.send("x".repeat(size));
};
socket.onclose = (event) => done(opened ? event.code : "refused");
"""
if __name__ == "__main__":
    if len(sys.argv) < 3:
        print(__doc__)
        sys.exit(2)
    BUILD, SOURCE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    # A test run that is stopped still ends its doors and browsers (each test's tearDown).
    def stop(signum, frame):
        raise KeyboardInterrupt("stopped by signal %d" % signum)
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGHUP, stop)
    missing = [what for what, there in (("chromium", os.path.exists(CHROMIUM)),
                                        ("chromium-driver", os.path.exists(CHROMEDRIVER)),
                                        ("python3-selenium", webdriver is not None)) if not there]
    if missing:
        print("SKIPPED: the browser tests need %s (scripts/install-deps installs them)" % ", ".join(missing))
        sys.exit(SKIP)
    result = unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[3:], exit=False).result
    sys.exit(0 if result.wasSuccessful() else 1)
