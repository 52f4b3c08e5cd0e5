"""Helpers for the shell journeys: the studio page, the panel bar and the browser panel on screen."""

import json
import os
import re
import signal
import subprocess

from browser_harness import BrowserPanel
from harness import ARTIFACTS, WAIT, HarnessError, JourneyTest, Session, wait_for


class ShellSession(Session):
    """A session whose web views offer fake camera and microphone devices."""

    def env(self):
        env = super().env()
        env["VANTU_MOCK_CAPTURE_DEVICES"] = "1"
        return env

    # The page

    def open_studio(self, query=""):
        self.command("load", url=self.emulator.studio_url(query))
        wait_for(lambda: self.eval("!!(window.emu && window.emu.post)"), what="the studio page")
        self.wait_state(lambda st: st["shell"]["studio"] and st["shellView"]["panelBar"]["visible"],
                        what="the studio with its panel bar")

    def studio_browser_on(self, url, signed_in=True):
        """The studio, signed in unless told, with its browser panel shown on `url` and ready to capture."""
        self.wait_url("/desktop")
        if signed_in:
            self.store_valid_session()
        self.open_studio()
        self.click_mode("Browser")
        self.wait_state(lambda st: st["shell"]["showingBrowser"] and self.settled(st), what="the browser panel")
        browser = BrowserPanel(self)
        wait_for(lambda: browser.tabs() and not browser.tabs()[0]["loading"], WAIT.load, what="the first tab")
        browser.open(url)
        wait_for(lambda: browser.state()["buttons"]["Screenshot"]["sensitive"], what="capture to be offered")
        return browser

    def canvas_rect(self):
        """The page's story canvas in web view points from the top left."""
        rect = self.eval("(() => { const r = document.querySelector('.story-canvas').getBoundingClientRect();"
                         " return {x: r.x, y: r.y, width: r.width, height: r.height}; })()")
        zoom = self.state()["workspace"]["zoom"]
        return {k: v * zoom for k, v in rect.items()}

    def page_classes(self):
        return (self.eval("document.documentElement.className") or "").split()

    def events(self, kind):
        events = json.loads(self.eval("JSON.stringify(window.emuEvents || [])") or "[]")
        return [e for e in events if e.get("type") == kind]

    # State

    def wait_state(self, predicate, timeout=None, what="the state"):
        def check():
            state = self.state()
            return state if predicate(state) else None
        return wait_for(check, WAIT.ui if timeout is None else timeout, what=what)

    def settled(self, state):
        return not state["shell"]["browserTransitioning"] and not state["shellView"]["browserPanel"]["fading"]

    # The pointer

    def click_at(self, x, y):
        """A real click at (x, y) in web view points from the top left."""
        origin = self.state()["webViewOrigin"]
        window = self.x_window()
        self.xdotool("mousemove", "--window", window, str(int(origin["x"] + x)), str(int(origin["y"] + y)))
        self.xdotool("click", "1")

    def click_mode(self, name, where="centre"):
        """Clicks the "Canvas" or "Browser" mode button: on its centre, its symbol or its name."""
        bar = self.state()["shellView"]["panelBar"]
        bounds = bar["canvasButton" if name == "Canvas" else "browserButton"]["bounds"]
        if where == "symbol":
            x, y = bounds["x"] + 14, bounds["y"] + bounds["height"] / 2
        elif where == "name":
            x, y = bounds["x"] + 26 + 20, bounds["y"] + bounds["height"] / 2
        else:
            x, y = bounds["x"] + bounds["width"] / 2, bounds["y"] + bounds["height"] / 2
        self.click_at(x, y)

    # Screens

    def window_shot(self, name):
        """A screenshot of the main window alone, so that pixels share the web view's origin."""
        os.makedirs(ARTIFACTS, exist_ok=True)
        path = os.path.join(ARTIFACTS, f"{name}.png")
        if self.wayland:
            if not self.window_png("Vantu", path):
                raise HarnessError("the main window is not on screen to be drawn")
            return path
        subprocess.run(["import", "-display", self.display, "-window", self.x_window(), path], env=self.env(),
                       capture_output=True, timeout=WAIT.tool, check=True)
        return path

    def window_shot_when(self, name, drawn, what):
        """A window screenshot once `drawn(path)` holds: the toolkit and the page paint a change
        some frames after the state reports it, and a colour may still be in transition."""
        return wait_for(lambda: (lambda path: path if drawn(path) else None)(self.window_shot(name)),
                        WAIT.load, interval=0.3, what=what)

    def header_extremes(self, path, right=120):
        """The darkest and lightest grey (0 to 255) of the title bar's last `right` points in a
        window screenshot: its window buttons."""
        state = self.state()
        frame, top = state["window"]["frame"], state["webViewOrigin"]["y"]
        width = int(subprocess.run(["identify", "-format", "%w", path], capture_output=True, text=True,
                                   timeout=WAIT.tool, check=True).stdout)
        x0, y0 = width - int(frame["x"]) - right, int(frame["y"])
        crop = f"{right}x{int(top) - y0}+{x0}+{y0}"
        out = subprocess.run(["convert", path, "-crop", crop, "+repage", "-colorspace", "gray", "-format",
                              "%[fx:round(255*minima)] %[fx:round(255*maxima)]", "info:"],
                             capture_output=True, text=True, timeout=WAIT.tool, check=True).stdout
        darkest, lightest = (int(n) for n in out.split())
        return darkest, lightest

    def pixel(self, path, x, y):
        """The (red, green, blue) of a screenshot at a web view point."""
        origin = self.state()["webViewOrigin"]
        px, py = int(origin["x"] + x), int(origin["y"] + y)
        out = subprocess.run(["convert", path, "-format", f"%[pixel:p{{{px},{py}}}]", "info:"],
                             capture_output=True, text=True, timeout=WAIT.tool, check=True).stdout
        numbers = [float(n) for n in re.findall(r"[\d.]+", out)[:3]]
        if "%" in out:
            numbers = [n * 2.55 for n in numbers]
        return tuple(round(n) for n in numbers)

    # Processes

    def web_processes(self):
        """The web content processes this application started."""
        found, frontier = [], [self.app.pid]
        while frontier:
            parent = frontier.pop()
            try:
                out = subprocess.run(["ps", "-o", "pid=,comm=", "--ppid", str(parent)], capture_output=True,
                                     text=True, timeout=WAIT.tool).stdout
            except subprocess.TimeoutExpired:
                continue
            for line in out.splitlines():
                pid, _, comm = line.strip().partition(" ")
                frontier.append(int(pid))
                if comm.strip().startswith("WebKitWebProces"):
                    found.append(int(pid))
        return found

    def kill_web_processes(self):
        pids = self.web_processes()
        for pid in pids:
            os.kill(pid, signal.SIGKILL)
        return pids


class ShellJourney(JourneyTest):
    """A journey in a ShellSession; the studio is opened by each test that needs it."""

    def setUp(self):
        self.session = ShellSession(self.id(), self.emulator_args, self.config_extra, wayland=self.wayland)
        self.addCleanup(self.session.close)
        if self.launch_app:
            self.session.launch()

    def until(self, predicate, timeout=None, what="the condition"):
        return wait_for(predicate, WAIT.ui if timeout is None else timeout, what=what)
