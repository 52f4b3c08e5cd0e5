"""Drives the real Vantu application against the workspace emulator under Xvfb, or on a Wayland
compositor (weston, its output on Xvfb) for the journeys that need no person's input.

Every session gets its own X display (or Wayland compositor), session bus, HOME and XDG directories, emulator and
configuration. The application is read and driven through its development-only test actions,
asked over one session-bus connection that the session holds; each answer is the method's reply.

Every deadline is one of the named waits of `WAIT`: its length on a quiet machine times one
factor for the machine the journeys run on (see `time_scale`).
"""

import json
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest
import urllib.request
import ssl

import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

from waits import WAIT  # noqa: E402,F401 (the journeys take it from here too)

BUILD_DIR = os.environ.get("VANTU_BUILD_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
APP = os.environ.get("VANTU_APP", os.path.join(BUILD_DIR, "src", "app", "vantu"))
# The emulator's page of every link and window the journeys follow.
DEVELOPER_PAGE = "/__dev/"
EMULATOR = os.environ.get("VANTU_EMULATOR", os.path.join(BUILD_DIR, "src", "emulator", "vantu-emulator"))
ARTIFACTS = os.environ.get("VANTU_E2E_ARTIFACTS", os.path.join(BUILD_DIR, "e2e-artifacts"))
APP_ID = "org.vantu.Vantu"
OBJECT_PATH = "/org/vantu/Vantu"
# How long the review of unsaved work waits for a page's answer: the application's own eight
# seconds, stretched like every wait so that steps meant to fit inside it do on a slow machine.
EDITOR_ANSWER_WAIT = WAIT.stretched(8)
# How long a web view keeps a frame's window-open tag: its own ten seconds, stretched likewise.
WINDOW_TAG_LIFETIME = WAIT.stretched(10)
# The workspace load's own 45 s, stretched like the emulator's holds that must fit inside it.
WORKSPACE_LOAD_TIMEOUT = WAIT.stretched(45)
# The development-only test channel: one method whose reply is a test action's answer.
TEST_CHANNEL_PATH = "/org/vantu/Vantu/Testing"
TEST_CHANNEL = "org.vantu.Vantu.Testing"


class HarnessError(AssertionError):
    pass


# The engine's web process, reaching for the accessibility bus while a session's fresh bus is still
# starting it, may say so; those lines are the engine's and the test bus's, not the application's.
ENGINE_A11Y_NOTE = re.compile(r"^\*\* \(process:\d+\): WARNING \*\*: [\d:.]+: "
                              r"(Failed to connect to bus: .*|Can't connect to a11y bus: .*"
                              r"|Failed to connect to atspi registry: .*)$")
# A sandboxed web process gives its bus name back through the sandbox's bus proxy; when the
# application has quit first, the proxy has gone with it and the engine says so as it ends.
ENGINE_EXIT_NOTE = re.compile(r"^\(process:\d+\): GLib-GIO-WARNING \*\*: [\d:.]+: Error releasing name "
                              r"[\w.]+\.Sandboxed\.WebProcess-[\w-]+: The connection is closed$")


def meaningful_lines(text):
    """The non-empty lines of an output, without the engine's accessibility-bus and exit notes."""
    return [line for line in text.splitlines()
            if line and not ENGINE_A11Y_NOTE.match(line) and not ENGINE_EXIT_NOTE.match(line)]


def toolkit_version():
    """The GTK version the build uses, as a tuple of numbers."""
    result = subprocess.run(["pkg-config", "--modversion", "gtk4"], capture_output=True, text=True,
                            timeout=WAIT.tool)
    return tuple(int(part) for part in result.stdout.strip().split(".")[:2] if part.isdigit())


def build_setting(name):
    """A value of the build's CMake cache ("" when it has none)."""
    with open(os.path.join(BUILD_DIR, "CMakeCache.txt")) as f:
        match = re.search(rf"^{name}:\w+=(.*)$", f.read(), re.MULTILINE)
    return match.group(1) if match else ""


def resident_kib(pid):
    """The resident memory of process `pid`, in KiB."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no resident size for the application")


def wait_for(predicate, timeout=None, interval=0.1, what="condition"):
    """Polls `predicate` until it answers something truthy; fails after `timeout` seconds (one of
    `WAIT`'s, `WAIT.ui` when none is given)."""
    deadline = time.monotonic() + (WAIT.ui if timeout is None else timeout)
    last = None
    while time.monotonic() < deadline:
        try:
            last = predicate()
        except HarnessError:
            last = None
        if last:
            return last
        time.sleep(interval)
    raise HarnessError(f"timed out waiting for {what} (last answer: {last!r})")


def start_xvfb(screen="1400x1000x24"):
    """Starts an X server on a free display; answers the process and the display name."""
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", screen, "-nolisten", "tcp"],
                            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as pipe:
        number = pipe.readline().strip()
    if not number:
        xvfb.kill()
        raise HarnessError("Xvfb did not start")
    return xvfb, ":" + number


# The socket a session's own compositor listens on, inside the session's runtime folder.
WAYLAND_SOCKET = "wayland-vantu"


def weston_major():
    """The major version of the installed weston (0 when there is none)."""
    weston = shutil.which("weston")
    if not weston:
        return 0
    out = subprocess.run([weston, "--version"], capture_output=True, text=True, timeout=WAIT.tool).stdout
    match = re.search(r"(\d+)\.", out)
    return int(match.group(1)) if match else 0


def start_weston(runtime, x_display):
    """Starts weston with its socket in `runtime`, its output a window on the private X server
    `x_display`; answers the process. Where none can start, the journey is skipped and says why.

    Its headless backend offers no seat, and a desktop without one is none the application meets:
    the engine asks for the seat's keyboard and the toolkit fails it. On an X server, weston has a
    seat with a keyboard and a pointer, and hands the keyboard focus to the window it activates."""
    major = weston_major()
    if not major:
        raise unittest.SkipTest("no Wayland compositor: weston is not installed (scripts/setup.sh installs it)")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "WAYLAND", "DISPLAY"))}
    env.update({"XDG_RUNTIME_DIR": runtime, "DISPLAY": x_display})
    log_path = os.path.join(os.path.dirname(runtime), "weston.log")
    # The CPU renderer: the X server has no GPU. Weston 12 renamed its switch.
    renderer = "--renderer=pixman" if major >= 12 else "--use-pixman"
    with open(log_path, "wb") as log:
        weston_process = subprocess.Popen(["weston", "--backend=x11-backend.so", renderer, f"--socket={WAYLAND_SOCKET}",
                                           "--idle-time=0", "--no-config", "--width=1400", "--height=1000"],
                                          env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
    socket = os.path.join(runtime, WAYLAND_SOCKET)
    try:
        wait_for(lambda: os.path.exists(socket) or weston_process.poll() is not None, WAIT.launch,
                 what="the Wayland compositor's socket")
    except HarnessError:
        stop_process(weston_process)
        raise
    if weston_process.poll() is not None:
        with open(log_path, errors="replace") as f:
            said = f.read().strip().splitlines()[-3:]
        raise unittest.SkipTest("the Wayland compositor did not start: " + " / ".join(said))
    return weston_process


def start_session_bus():
    """Starts a private session bus; answers the process and its address."""
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    address = bus.stdout.readline().strip()
    bus.stdout.close()
    if not address:
        bus.kill()
        raise HarnessError("the session bus did not start")
    return bus, address


def private_env(home, runtime, display, bus_address, drop=(), wayland=None):
    """The environment of an application with its own HOME, XDG directories, display and bus: the X
    display `display`, or the Wayland socket `wayland` (in `runtime`) and no X display at all."""
    env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "DBUS_", "WAYLAND", *drop))}
    env.update({
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_RUNTIME_DIR": runtime,
        "DISPLAY": display,
        "DBUS_SESSION_BUS_ADDRESS": bus_address,
        "GDK_BACKEND": "x11",
        "GTK_A11Y": "none",
        "NO_AT_BRIDGE": "1",
        "GSETTINGS_BACKEND": "memory",
        # A toolkit critical is a bug of the application's: it ends the run where it happens.
        "G_DEBUG": "fatal-criticals",
    })
    if wayland:
        del env["DISPLAY"]
        env.update({"WAYLAND_DISPLAY": wayland, "GDK_BACKEND": "wayland"})
    for directory in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
        os.makedirs(env[directory], mode=0o700, exist_ok=True)
    return env


def stop_process(process):
    """Asks `process` to end and waits for it; one that does not end in time is killed."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(WAIT.exit)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class Emulator:
    def __init__(self, root, extra_args=()):
        self.state_dir = os.path.join(root, "emulator")
        os.makedirs(self.state_dir, exist_ok=True)
        with open(os.path.join(root, "emulator.log"), "wb") as log:
            self.process = subprocess.Popen(
                [EMULATOR, "--port", "0", "--state-dir", self.state_dir, *extra_args],
                stdout=subprocess.PIPE, stderr=log, text=True)
        line = self.process.stdout.readline()
        self.process.stdout.close()
        match = re.search(r"READY origin=(\S+) cert=(\S+) token=(\S+)", line or "")
        if not match:
            self.stop()
            raise HarnessError(f"the emulator did not start: {line!r}")
        self.origin, self.cert, self.token = match.groups()
        self.context = ssl.create_default_context(cafile=self.cert)

    def url(self, path):
        return self.origin.rstrip("/") + path

    def studio_url(self, query=""):
        """The studio in its developer face: the message buttons, the logs and the two frames."""
        extra = query.lstrip("?")
        return self.url("/studio?developer=1" + ("&" + extra if extra else ""))

    def control(self, control_path, **query):
        query["token"] = self.token
        text = "&".join(f"{k}={urllib.request.quote(str(v), safe='')}" for k, v in query.items())
        with urllib.request.urlopen(self.url(control_path) + ("&" if "?" in control_path else "?") + text,
                                    context=self.context, timeout=WAIT.reply) as reply:
            body = reply.read().decode()
        try:
            return json.loads(body)
        except ValueError:
            return body

    def control_bytes(self, control_path, **query):
        """A control's answer as bytes (for the PNG of an uploaded reference)."""
        query["token"] = self.token
        text = "&".join(f"{k}={urllib.request.quote(str(v), safe='')}" for k, v in query.items())
        with urllib.request.urlopen(self.url(control_path) + "?" + text, context=self.context,
                                    timeout=WAIT.reply) as reply:
            return reply.read()

    def stop(self):
        stop_process(self.process)



def fake_agent_kit(root, node_source):
    """A kit folder with its bridge script and a stand-in `node` running `node_source`, under
    `root`; answers the paths of the stand-in and of the script."""
    kit, runtime = os.path.join(root, "kit"), os.path.join(root, "runtime-bin")
    os.makedirs(kit)
    os.makedirs(runtime)
    node = os.path.join(runtime, "node")
    with open(node, "w") as f:
        f.write(node_source)
    os.chmod(node, 0o700)
    script = os.path.join(kit, "mcp-http.mjs")
    with open(script, "w") as f:
        f.write("// the kit\n")
    return node, script


class Session:
    """One running application with its own display, bus and emulator; on a Wayland compositor of
    its own when `wayland` is given, else on an X server."""

    def __init__(self, name, emulator_args=(), config_extra=None, program=None, wayland=False):
        self.name = name
        self.wayland = wayland
        self.display = None
        # The application's executable: the build tree's unless an installed one is given.
        self.program = program or APP
        self.root = tempfile.mkdtemp(prefix="vantu-e2e-")
        self.processes = []
        self.app = None
        self.app_log = None
        self.bus = None
        try:
            self._start_display()
            self._start_bus()
            self.emulator = Emulator(self.root, emulator_args)
            self.hooks = os.path.join(self.root, "hooks")
            self.opened_log = os.path.join(self.root, "opened.log")
            self.config = os.path.join(self.root, "vantu.ini")
            lines = ["[Workspace]", f"origin={self.emulator.origin}",
                     f"update-feed={self.emulator.url('/updates/feed.json')}", "[Development]",
                     f"trusted-certificate={self.emulator.cert}", f"opened-urls-log={self.opened_log}",
                     f"test-hooks-directory={self.hooks}",
                     # Only the checks a journey asks for read the feed, so each can be told apart.
                     "automatic-update-checks=false",
                     f"editor-answer-wait={EDITOR_ANSWER_WAIT:.1f}",
                     f"window-tag-lifetime={WINDOW_TAG_LIFETIME:.1f}",
                     f"workspace-load-timeout={WORKSPACE_LOAD_TIMEOUT:.1f}"]
            for key, value in (config_extra or {}).items():
                lines.append(f"{key}={value}")
            with open(self.config, "w") as f:
                f.write("\n".join(lines) + "\n")
        except Exception:
            self.close()
            raise

    # Infrastructure

    def _start_display(self):
        xvfb, x_display = start_xvfb()
        self.processes.append(xvfb)
        if self.wayland:
            # The X server holds nothing but the compositor's output; the application never sees it.
            self.processes.append(start_weston(os.path.join(self.root, "runtime"), x_display))
        else:
            self.display = x_display

    def _start_bus(self):
        bus, self.bus_address = start_session_bus()
        self.processes.append(bus)

    # Whether a toolkit critical ends the application (see `private_env`).
    fatal_criticals = True

    def env(self):
        env = private_env(os.path.join(self.root, "home"), os.path.join(self.root, "runtime"), self.display,
                          self.bus_address, wayland=WAYLAND_SOCKET if self.wayland else None)
        if not self.fatal_criticals:
            env.pop("G_DEBUG", None)
        return env

    def launch(self, wait_title=True):
        if self.app_log is None:
            self.app_log = open(os.path.join(self.root, "vantu.log"), "ab")
        self.app = subprocess.Popen([self.program, "--config", self.config], env=self.env(), stdout=self.app_log,
                                    stderr=subprocess.STDOUT)
        if wait_title:
            wait_for(lambda: (self.state().get("window") or {}).get("visible"), WAIT.launch, what="the main window")
        return self

    def quit(self, timeout=None):
        if not self.app or self.app.poll() is not None:
            return self.app.returncode if self.app else None
        self.action("quit")
        try:
            return self.app.wait(WAIT.exit if timeout is None else timeout)
        except subprocess.TimeoutExpired:
            self.app.kill()
            self.app.wait()
            raise HarnessError("the application did not quit")

    def close(self):
        if self.app and self.app.poll() is None:
            self.app.kill()
            self.app.wait()
        if self.bus is not None:
            self.bus.close_sync(None)
            self.bus = None
        if getattr(self, "emulator", None):
            self.emulator.stop()
        for process in reversed(self.processes):
            stop_process(process)
        if self.app_log is not None:
            self.app_log.close()
            self.app_log = None
        shutil.rmtree(self.root, ignore_errors=True)

    # Driving the application

    def connection(self):
        """The session's own connection to its bus, opened on first use and held until it closes."""
        if self.bus is None:
            self.bus = Gio.DBusConnection.new_for_address_sync(
                self.bus_address,
                Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
                None, None)
        return self.bus

    def call(self, path, interface, method, parameters, reply_type, timeout):
        """A method call on the application; answers its reply's values."""
        try:
            reply = self.connection().call_sync(APP_ID, path, interface, method, parameters,
                                                GLib.VariantType.new(reply_type), Gio.DBusCallFlags.NONE,
                                                int(timeout * 1000), None)
        except GLib.Error as error:
            if self.app and self.app.poll() is not None:
                raise AssertionError(f"the application exited with {self.app.returncode}") from None
            raise HarnessError(f"{method} failed: {error.message}") from None
        return reply.unpack()

    def action(self, name, parameter=None):
        args = [] if parameter is None else [GLib.Variant("s", parameter)]
        self.call(OBJECT_PATH, "org.gtk.Actions", "Activate",
                  GLib.Variant("(sava{sv})", (name, args, {})), "()", WAIT.reply)

    def action_enabled(self, name):
        """Whether the application action `name` exists and is enabled."""
        enabled, _, _ = self.call(OBJECT_PATH, "org.gtk.Actions", "Describe", GLib.Variant("(s)", (name,)),
                                  "((bgav))", WAIT.reply)[0]
        return enabled

    def _ask(self, action, payload, timeout=None):
        answer, = self.call(TEST_CHANNEL_PATH, TEST_CHANNEL, "Ask", GLib.Variant("(ss)", (action, json.dumps(payload))),
                            "(s)", WAIT.reply if timeout is None else timeout)
        return json.loads(answer)

    def state(self):
        if self.app and self.app.poll() is not None:
            raise AssertionError(f"the application exited with {self.app.returncode}")
        return self._ask("test-state", {})

    def eval(self, script, person=False, timeout=None):
        """Runs `script` in the workspace's page; `person` makes it stand for a person's action,
        which the app then counts as that person's input (a script opening a window needs one)."""
        answer = self._ask("test-eval", {"script": script, "input": person}, timeout)
        if "error" in answer:
            raise HarnessError(f"script failed: {answer['error']}")
        return answer.get("value")

    def store_valid_session(self):
        """Signed in without the sign-in flow: the emulator's freshly minted session cookies go
        straight into the workspace's store."""
        minted = self.emulator.control("/__control/session", variant="valid", format="json")
        for cookie in minted["cookies"]:
            if cookie["role"] != "expired":
                self.command("set-cookie", cookieName=cookie["name"], value=cookie["value"], domain=cookie["domain"],
                             path=cookie["path"], secure=True, httpOnly=True)

    def command(self, name, **arguments):
        return self._ask("test-command", dict(arguments, name=name), timeout=WAIT.command)

    def respond(self, button, text=None):
        payload = {"button": button}
        if text is not None:
            payload["text"] = text
        self.action("test-respond", json.dumps(payload))

    def workspace_url(self):
        return (self.state().get("workspace") or {}).get("url", "")

    def open_developer_page(self):
        """Loads the emulator's developer page, which holds every link and window the journeys follow."""
        self.wait_url("/desktop")
        self.command("load", url=self.emulator.url(DEVELOPER_PAGE))
        wait_for(lambda: self.eval("document.body && document.body.dataset.page") == "developer" and self.eval("!!window.emu"),
                 what="the developer page")

    def wait_url(self, suffix, timeout=None):
        return wait_for(lambda: self.workspace_url().endswith(suffix), timeout, what=f"the workspace at {suffix}")

    def wait_desktop_script(self):
        """The workspace on its desktop page, with the page's own script (`window.emu`) running."""
        self.wait_url("/desktop")
        wait_for(lambda: self.eval("!!window.emu"), what="the desktop page's script")

    def refused_load(self, script, path, hold=None):
        """Runs `script`, which starts a main-frame load of `path` that the app is to refuse once its
        answer arrives, and returns when that load has ended.

        The emulator holds the answer back for `hold` seconds so that the load is seen in flight;
        its end then shows that the app has decided on the answer."""
        hold = WAIT.stretched(2) if hold is None else hold
        self.emulator.control("/__control/fault", path=path, delay=f"{hold:.2f}", times=1, **{"pass": 1})
        self.eval(script)
        wait_for(lambda: self.state()["workspace"]["loading"], WAIT.extra(hold), 0.05, what=f"the load of {path}")
        wait_for(lambda: not self.state()["workspace"]["loading"], hold + WAIT.load, what=f"the end of the load of {path}")

    def press_return_on(self, heading):
        """A real Return key press on the alert `heading`; answers the button that held the focus."""
        def ready():
            keys = [k for k in self.state()["dialogKeys"] if k["heading"] == heading]
            return keys[0] if keys and keys[0]["window"] and keys[0]["focus"] else None
        keys = wait_for(ready, WAIT.load, what=f"the alert {heading!r} with a focused button")
        self.xdotool("windowfocus", "--sync", str(keys["window"]))
        self.xdotool("key", "Return")
        return keys["focus"]

    def opened_urls(self):
        if not os.path.exists(self.opened_log):
            return []
        with open(self.opened_log) as f:
            return [line.strip() for line in f if line.strip()]

    def click_element(self, selector):
        """A real pointer click at the centre of the page element `selector`."""
        rect = self.eval("(() => { const r = document.querySelector(%s).getBoundingClientRect();"
                         " return {x: r.x + r.width / 2, y: r.y + r.height / 2}; })()" % json.dumps(selector))
        state = self.state()
        origin = state["webViewOrigin"]
        zoom = state["workspace"]["zoom"]
        window = self.x_window()
        x = int(origin["x"] + rect["x"] * zoom)
        y = int(origin["y"] + rect["y"] * zoom)
        self.xdotool("mousemove", "--window", window, str(x), str(y))
        self.xdotool("click", "1")

    def x_window(self):
        out = self.xdotool("search", "--onlyvisible", "--name", "^Vantu$").split()
        if not out:
            raise HarnessError("no X window titled Vantu")
        return out[0]

    def xdotool(self, *args):
        # A search walks every window without a server grab: one that goes away during the walk
        # (a closing dialog) ends it with BadWindow, and only a fresh walk can answer.
        for _ in range(5):
            result = subprocess.run(["xdotool", *args], env=self.env(), capture_output=True, text=True,
                                    timeout=WAIT.tool)
            if result.returncode == 0 or args[0] != "search" or "BadWindow" not in result.stderr:
                break
        if result.returncode != 0:
            raise HarnessError(f"xdotool {' '.join(args)} failed: {result.stderr.strip()}")
        return result.stdout

    def window_png(self, title, path):
        """The window titled `title` as the toolkit draws it, into the PNG `path`; whether it was
        on screen to be drawn."""
        return self.command("window-png", title=title, path=path)["done"]

    def screenshot(self, name):
        os.makedirs(ARTIFACTS, exist_ok=True)
        path = os.path.join(ARTIFACTS, f"{name}.png")
        if self.wayland:
            # No screen to grab on Wayland: the main window as the application draws it.
            if self.app and self.app.poll() is None:
                try:
                    self.window_png("Vantu", path)
                except (HarnessError, AssertionError):
                    pass
            return path
        subprocess.run(["import", "-display", self.display, "-window", "root", path], env=self.env(),
                       capture_output=True, timeout=WAIT.tool)
        return path

    def log(self):
        try:
            with open(os.path.join(self.root, "vantu.log"), "rb") as f:
                return f.read().decode(errors="replace")
        except OSError:
            return ""


class JourneyTest(unittest.TestCase):
    """Starts a fresh session per test and leaves a screenshot and the app's log when one fails."""

    emulator_args = ()
    config_extra = None
    launch_app = True
    fatal_criticals = True
    # On a Wayland compositor rather than an X server.
    wayland = False

    def setUp(self):
        self.session = Session(self.id(), self.emulator_args, self.config_extra, wayland=self.wayland)
        self.session.fatal_criticals = self.fatal_criticals
        self.addCleanup(self.session.close)
        if self.launch_app:
            self.session.launch()

    def _failed(self):
        outcome = getattr(self, "_outcome", None)
        if outcome is None:
            return False
        errors = getattr(outcome, "errors", None) or []
        result = getattr(outcome, "result", None)
        if result is not None and hasattr(result, "failures"):
            return any(test is self for test, _ in result.failures + result.errors)
        return any(exc for _, exc in errors)

    def tearDown(self):
        if self._failed():
            self._leave_artifacts()
            return
        # The app quits as a person would make it, so that a critical on the way out (fatal, so a
        # signal) fails the journey. One held up by a question (unsaved work) is closed by force,
        # as before. Only a signal counts: under the sanitizers the engine's own teardown trips a
        # false vptr report, which ends the app with status 1.
        s = self.session
        if s.app and s.app.poll() is None:
            try:
                code = s.quit()
            except HarnessError:
                return
            if code < 0:
                self._leave_artifacts()
                self.fail(f"the application ended with signal {-code} on quitting:\n"
                          + "\n".join(meaningful_lines(s.log())))

    def _leave_artifacts(self):
        name = re.sub(r"[^A-Za-z0-9_.-]", "_", self.id())
        path = self.session.screenshot(name)
        with open(os.path.join(ARTIFACTS, name + ".log"), "w") as f:
            f.write(self.session.log())
        print(f"\nscreenshot: {path}")
