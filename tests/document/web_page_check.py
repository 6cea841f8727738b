#!/usr/bin/env python3
"""Opens an exported web page in headless Chromium and checks it through the DevTools protocol.

Usage: web_page_check.py CHROMIUM PAGE EXPECTED_JSON SCREENSHOT
EXPECTED_JSON holds "duration", "videoWidth", "text" (what the links show, in order), "styles" ([link,
{property: value}] pairs: the styles the reader sees on the link's character, "face" the PostScript name
of the face it is drawn in), "positions" ([link, points] pairs: how far the character stands from its
paragraph's left edge), "jumps" (links a script brings into view, deep in the notes), "clicks" ([link,
time] pairs), "playUntil", "underlined" (the first and last link that may be underlined then) and
"slideAt" (the slide shown).
Prints one line per check; exits 1 when one fails.
"""
import base64
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

import websocket


class Browser:
    def __init__(self, chromium, profile):
        self.process = subprocess.Popen(
            [chromium, "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--remote-debugging-port=0", "--user-data-dir=" + profile, "--mute-audio",
             "--autoplay-policy=no-user-gesture-required", "--allow-file-access-from-files",
             "--window-size=1000,700", "about:blank"],
            # Its own temporary files (the single-instance socket) go into the profile, which is
            # removed with everything in it.
            env=dict(os.environ, TMPDIR=profile),
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, start_new_session=True)
        port = None
        deadline = time.time() + 30
        while port is None and time.time() < deadline:
            line = self.process.stderr.readline()
            if not line and self.process.poll() is not None:
                break
            found = re.search(r"DevTools listening on ws://[^:]+:(\d+)/", line)
            if found:
                port = found.group(1)
        if port is None:
            raise RuntimeError("chromium did not open its DevTools port")
        targets = json.load(urllib.request.urlopen("http://127.0.0.1:%s/json/list" % port))
        page = next(t for t in targets if t["type"] == "page")
        self.socket = websocket.create_connection(page["webSocketDebuggerUrl"], timeout=30)
        self.next_id = 0
        self.events = []

    def call(self, method, **params):
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise RuntimeError("%s: %s" % (method, message["error"]))
                return message["result"]
            self.events.append(message)

    def wait_for_event(self, method, limit=30):
        deadline = time.time() + limit
        while time.time() < deadline:
            for event in self.events:
                if event.get("method") == method:
                    self.events.remove(event)
                    return event
            self.events.append(json.loads(self.socket.recv()))
        raise RuntimeError("no " + method)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, awaitPromise=True,
                           returnByValue=True)
        if "exceptionDetails" in result:
            raise RuntimeError("%s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def open(self, url):
        self.call("Page.enable")
        started = time.time()
        self.call("Page.navigate", url=url)
        self.wait_for_event("Page.loadEventFired", limit=60)
        return time.time() - started

    def click(self, element_id):
        box = self.evaluate("(() => { const e = document.getElementById('%s'); "
                            "e.scrollIntoView({block: 'nearest'}); "
                            "const r = e.getBoundingClientRect(); return [r.x + r.width / 2, "
                            "r.y + r.height / 2]; })()" % element_id)
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=box[0], y=box[1],
                      button="left", clickCount=1)

    def platform_face(self, element_id):
        """The PostScript name of the face the element's text is drawn in."""
        root = self.call("DOM.getDocument")["root"]["nodeId"]
        node = self.call("DOM.querySelector", nodeId=root, selector="#" + element_id)["nodeId"]
        fonts = self.call("CSS.getPlatformFontsForNode", nodeId=node)["fonts"]
        return fonts[0].get("postScriptName") if fonts else None

    def close(self):
        """Ends the browser with every process it started, so that its profile can go."""
        self.socket.close()
        group = os.getpgid(self.process.pid)
        os.killpg(group, signal.SIGTERM)
        self.process.wait(10)
        for _ in range(200):
            try:
                os.killpg(group, 0)
                time.sleep(0.05)
            except ProcessLookupError:
                return


WAIT_FOR_MEDIA = """new Promise((done) => {
    const media = document.getElementById('movie');
    if (media.readyState >= 1) done(media.duration);
    media.addEventListener('loadedmetadata', () => done(media.duration));
    media.addEventListener('error', () => done(-1));
})"""

SEEKED = """new Promise((done) => {
    const media = document.getElementById('movie');
    if (!media.seeking) done(media.currentTime);
    media.addEventListener('seeked', () => done(media.currentTime), {once: true});
})"""

PLAY_UNTIL = """new Promise((done) => {
    const media = document.getElementById('movie');
    media.currentTime = 0;
    media.play();
    const look = () => {
        if (media.currentTime >= %f) {
            media.pause();
            done([underlined, document.getElementById('slides').getAttribute('src'),
                  document.querySelectorAll('span.played').length]);
        } else {
            setTimeout(look, 20);
        }
    };
    look();
})"""


# The styles a character shows: its own font and colour, the background of the nearest element that
# paints one and the underline of the nearest that draws one.
SHOWN_STYLE = """((link) => {
    const span = document.getElementById('char' + link);
    const own = getComputedStyle(span);
    const shown = {'font-family': own.fontFamily, 'font-size': own.fontSize,
                   'font-weight': own.fontWeight, 'font-style': own.fontStyle,
                   'color': own.color};
    for (let e = span; e.id !== 'notes'; e = e.parentElement) {
        const style = getComputedStyle(e);
        if (!('background-color' in shown) && style.backgroundColor !== 'rgba(0, 0, 0, 0)')
            shown['background-color'] = style.backgroundColor;
        if (!('text-decoration-line' in shown) && style.textDecorationLine !== 'none') {
            shown['text-decoration-line'] = style.textDecorationLine;
            shown['text-decoration-style'] = style.textDecorationStyle;
            shown['text-decoration-color'] = style.textDecorationColor;
        }
    }
    return shown;
})(%d)"""

# How far a character stands from its paragraph's left edge, in points.
POSITION = """((link) => {
    const span = document.getElementById('char' + link);
    return (span.getBoundingClientRect().left -
            span.closest('p').getBoundingClientRect().left) * 72 / 96;
})(%d)"""

# A jump to a character as a page's script makes it (a smooth scroll), and where the character is
# once the page is still again: [top, bottom, window height].
SMOOTH_JUMP = """new Promise((done) => {
    const span = document.getElementById('char%d');
    span.scrollIntoView({block: 'center', behavior: 'smooth'});
    let still = 0, last = -1;
    const look = () => {
        still = window.scrollY === last ? still + 1 : 0;
        last = window.scrollY;
        if (still < 10) { requestAnimationFrame(look); return; }
        const r = span.getBoundingClientRect();
        done([r.top, r.bottom, window.innerHeight]);
    };
    requestAnimationFrame(look);
})"""

# Where the player and the slides are after scrolling to the end of the notes.
AT_THE_END = """new Promise((done) => {
    window.scrollTo(0, document.documentElement.scrollHeight);
    requestAnimationFrame(() => requestAnimationFrame(() => {
        const inView = (id) => {
            const r = document.getElementById(id).getBoundingClientRect();
            return r.top >= 0 && r.bottom <= window.innerHeight && r.height > 0;
        };
        done([window.scrollY, inView('movie'), inView('slides')]);
    }));
})"""

# The slide's drawn size against its own shape, once it has loaded.
SLIDE_SHAPE = """new Promise((done) => {
    const image = document.getElementById('slides');
    const measure = () => {
        const r = image.getBoundingClientRect();
        done([r.width, r.height, image.naturalWidth / image.naturalHeight]);
    };
    if (image.complete) measure(); else image.addEventListener('load', measure, {once: true});
})"""


def main():
    chromium, page, expected_path, screenshot = sys.argv[1:5]
    expected = json.load(open(expected_path, encoding="utf-8"))
    failures = []

    def check(name, ok, detail):
        print("%s %s: %s" % ("ok  " if ok else "FAIL", name, detail))
        if not ok:
            failures.append(name)

    with tempfile.TemporaryDirectory() as profile:
        browser = Browser(chromium, profile)
        try:
            seconds = browser.open("file://" + os.path.abspath(page))
            print("page opened in %.3f s" % seconds)
            if "duration" not in expected:
                return 0
            # The first jumps deep into the notes, before anything else is scrolled to.
            for link in expected.get("jumps", []):
                top, bottom, height = browser.evaluate(SMOOTH_JUMP % link)
                check("jump to character %d" % link, top >= 0 and bottom <= height,
                      "at %.0f to %.0f px in a window %d px high" % (top, bottom, height))
                browser.evaluate("window.scrollTo(0, 0)")
            duration = browser.evaluate(WAIT_FOR_MEDIA)
            check("duration", abs(duration - expected["duration"]) < 0.3,
                  "%s, expected about %s" % (duration, expected["duration"]))
            width = browser.evaluate("document.getElementById('movie').videoWidth")
            check("pictures", width == expected["videoWidth"],
                  "%s wide, expected %s" % (width, expected["videoWidth"]))
            shown = browser.evaluate("Array.from(document.querySelectorAll("
                                     "'#notes span[id^=char]'), s => s.textContent).join('')")
            check("text", shown == expected["text"], repr(shown))
            check("nothing ran", browser.evaluate("typeof window.pwned") == "undefined",
                  "window.pwned stays undefined")
            browser.call("DOM.enable")
            browser.call("CSS.enable")
            for link, wanted in expected.get("styles", []):
                seen = browser.evaluate(SHOWN_STYLE % link)
                if "face" in wanted:
                    seen["face"] = browser.platform_face("char%d" % link)
                differ = {k: seen.get(k) for k, v in wanted.items() if seen.get(k) != v}
                check("style of character %d" % link, not differ,
                      "%s, expected %s" % (differ or wanted, wanted))
            for link, points in expected.get("positions", []):
                seen = browser.evaluate(POSITION % link)
                check("position of character %d" % link, abs(seen - points) < 0.75,
                      "%.2f pt from the paragraph's left edge, expected %.2f" % (seen, points))
            for link, moment in expected["clicks"]:
                browser.click("char%d" % link)
                time.sleep(0.05)
                now = browser.evaluate(SEEKED)
                check("click on character %d" % link, abs(now - moment) <= 0.005,
                      "media at %.3f s, typed at %.3f s" % (now, moment))
            scrolled, movie_seen, slides_seen = browser.evaluate(AT_THE_END)
            check("player in view at the end", scrolled > 0 and movie_seen and slides_seen,
                  "scrolled %d px, movie %s, slides %s" % (scrolled, movie_seen, slides_seen))
            underlined, slide, played = browser.evaluate(PLAY_UNTIL % expected["playUntil"])
            low, high = expected["underlined"]
            check("underline", low <= underlined <= high and played > 0,
                  "link %s underlined (%d played), expected %s to %s" %
                  (underlined, played, low, high))
            check("slide", slide == "slides/%d.png" % expected["slideAt"], slide)
            width, height, shape = browser.evaluate(SLIDE_SHAPE)
            check("slide shape", width <= 243 and height <= 183 and
                  abs(width / height - shape) < 0.02 and max(width / 243, height / 183) > 0.99,
                  "%.1f x %.1f px, the slide %.3f wide to 1 high" % (width, height, shape))
            check("nothing ran", browser.evaluate("typeof window.pwned") == "undefined",
                  "still")
            shot = browser.call("Page.captureScreenshot", format="png")
            with open(screenshot, "wb") as out:
                out.write(base64.b64decode(shot["data"]))
        finally:
            browser.close()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
