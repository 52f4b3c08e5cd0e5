"""Drives the native browser panel through its development-only test actions.

The panel is shown in a window of its own ("Vantu Browser"), so journeys do not depend on the
workspace page being in its studio. It is asked over the session's test channel, as the
workspace is.
"""

import json
import os
import subprocess
import time

from harness import ARTIFACTS, WAIT, HarnessError, JourneyTest, wait_for

WINDOW_TITLE = "Vantu Browser"


class BrowserPanel:
    def __init__(self, session):
        self.session = session

    # Reading and driving

    def show(self, width=1280, height=800):
        self.session._ask("test-browser-window", {"width": width, "height": height})
        wait_for(lambda: (self.state().get("window") or {}).get("visible"), WAIT.load, what="the browser window")
        wait_for(lambda: self.state().get("loaded") and self.tabs(), WAIT.load, what="the first tab")
        # The landing page's finish clears the status line, so journeys start once it has loaded.
        wait_for(lambda: not any(tab["loading"] for tab in self.tabs()), WAIT.load, what="the landing page")
        self.resize(width, height)
        return self

    def resize(self, width, height=800):
        """Makes the panel, the window's content, `width` points wide.

        The narrow-width rules run in an idle queued by the layout pass that set the width; a
        request to the app sent after the answer showing that width is dispatched after them, so
        the next state read sees the rules applied."""
        self.command("resize", width=width, height=height)
        wait_for(lambda: self.state()["window"]["panelWidth"] == width, WAIT.ui, what=f"a panel {width} points wide")

    def state(self):
        return self.session._ask("test-browser-state", {})

    def tabs(self):
        return self.state().get("tabs") or []

    def command(self, name, **arguments):
        return self.session._ask("test-browser-command", dict(arguments, name=name))

    def eval(self, script, tab=None):
        payload = {"script": script}
        if tab is not None:
            payload["tab"] = tab
        answer = self.session._ask("test-browser-eval", payload)
        if "error" in answer:
            raise HarnessError(f"script failed: {answer['error']}")
        return answer.get("value")

    def type_address(self, text, submit=True):
        return self.command("type-address", text=text, submit=submit)

    def click(self, label):
        """Presses a chrome button by its tooltip, as a click would; false when it cannot be pressed."""
        return self.command("click", label=label)["done"]

    def choose(self, *path):
        """Chooses the entry at `path` of the menu that is open."""
        wait_for(lambda: self.state().get("menu") is not None, what="an open menu")
        return self.command("menu", path=list(path))["done"]

    def open(self, url):
        """Types `url` into the address field and waits until the selected tab shows it."""
        self.type_address(url)
        return wait_for(lambda: self._selected_done(url), WAIT.load, what=f"the page {url}")

    def _selected_done(self, url):
        state = self.state()
        tabs = state.get("tabs") or []
        if not tabs:
            return None
        tab = tabs[state["selected"]]
        return tab if tab["url"] == url and not tab["loading"] else None

    def wait_page_script(self, expression, timeout=None):
        return wait_for(lambda: self.eval(expression), WAIT.ui if timeout is None else timeout, what=expression)

    def wait_status(self, text, timeout=None):
        # A status line mostly follows a page load or a request to the backend.
        return wait_for(lambda: self.state()["status"] == text, WAIT.load if timeout is None else timeout,
                        what=f"the status {text!r}")

    # Real input

    def x_window(self):
        out = self.session.xdotool("search", "--name", f"^{WINDOW_TITLE}$").split()
        if not out:
            raise HarnessError(f"no X window titled {WINDOW_TITLE}")
        return out[0]

    def click_element(self, selector, tab=None):
        """A real pointer click at the centre of the selected page's element `selector`."""
        rect = self.eval("(() => { const e = document.querySelector(%s); e.scrollIntoView({block: 'center'});"
                         " const r = e.getBoundingClientRect();"
                         " return {x: r.x + r.width / 2, y: r.y + r.height / 2}; })()" % json.dumps(selector), tab)
        state = self.state()
        page = state["page"]
        zoom = state["tabs"][state["selected"]]["zoom"]
        window = self.x_window()
        x = int(page["x"] + rect["x"] * zoom)
        y = int(page["y"] + rect["y"] * zoom)
        self.session.xdotool("mousemove", "--window", window, str(x), str(y))
        self.session.xdotool("click", "1")

    def screenshot(self, name):
        """The browser window alone, as a PNG in the artifacts folder."""
        os.makedirs(ARTIFACTS, exist_ok=True)
        path = os.path.join(ARTIFACTS, f"{name}.png")
        time.sleep(0.5)
        # From the screen, so that open menus (their own surfaces) are in the picture too.
        geometry = self.session.xdotool("getwindowgeometry", "--shell", self.x_window())
        values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
        crop = f"{values['WIDTH']}x{values['HEIGHT']}+{values['X']}+{values['Y']}"
        subprocess.run(["import", "-display", self.session.display, "-window", "root", "-crop", crop, path],
                       env=self.session.env(), capture_output=True, timeout=WAIT.tool)
        return path


class BrowserJourneyTest(JourneyTest):
    """A fresh session per test with the browser panel shown in its own window."""

    panel_width = 1280
    panel_height = 800

    def setUp(self):
        super().setUp()
        self.browser = BrowserPanel(self.session).show(self.panel_width, self.panel_height)
