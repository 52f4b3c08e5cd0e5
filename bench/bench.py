#!/usr/bin/env python3
"""Side-by-side benchmark of Vantu, the floor (a bare WebKitGTK 6.0 window) and Chromium's app mode.

Run it through bench/run.sh, which installs and builds what it needs. Everything runs under one
Xvfb display and one session bus, against the workspace emulator's benchmark studio
(/bench/studio, about 1,900 elements and a 200 KB script). Every host loads the workspace's
landing address, /desktop, which the emulator redirects to the studio for the benchmark, so each
host pays for the same requests. See bench/README.md for what each figure means.
"""

import argparse
import base64
import ctypes
import datetime
import hashlib
import http.client
import json
import os
import platform
import re
import shutil
import signal
import ssl
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse
import uuid

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import HarnessError, private_env, start_session_bus, start_xvfb  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
APP_ID = "org.vantu.Vantu"
OBJECT_PATH = "/org/vantu/Vantu"
WINDOW = (1280, 840)
CLOCK_TICK = os.sysconf("SC_CLK_TCK")

# name: (label, kind, options)
HOSTS = {
    "vantu": ("Vantu", "vantu", {}),
    "floor": ("floor: WebKitGTK window, Vantu's rendering policy", "floor", {"cpu": True, "classic": True}),
    "chromium": ("Chromium --app", "chromium", {}),
    # For the rendering and start-up questions; run only when asked for.
    "floor-overlay": ("floor, CPU rendering, overlay scrollbars", "floor", {"cpu": True}),
    "floor-defaults": ("floor, engine defaults", "floor", {}),
    # What the web-process sandbox's own start costs; Vantu always keeps the sandbox on.
    "floor-nosandbox": ("floor, web-process sandbox off (measurement only)", "floor",
                        {"cpu": True, "classic": True, "env": {"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS": "1"}}),
    "vantu-overlay": ("Vantu, desktop asks for overlay scrollbars", "vantu", {"gtk_overlay": True}),
    "vantu-gpu": ("Vantu, VANTU_RENDERING=gpu", "vantu", {"env": {"VANTU_RENDERING": "gpu"}}),
    "vantu-nogl": ("Vantu, GDK_DEBUG=gl-disable", "vantu", {"env": {"GDK_DEBUG": "gl-disable"}}),
    "vantu-alt": ("Vantu, the build given by --alt-build", "vantu", {"alt": True}),
}
DEFAULT_HOSTS = ["vantu", "floor", "chromium"]

METRICS = [
    ("load_ms", "launch → workspace load finished", "ms"),
    ("nav_ms", "launch → navigation start", "ms"),
    ("paint_ms", "launch → first contentful paint", "ms"),
    ("pss_mb", "whole-tree PSS at load + 5 s", "MB"),
    ("uss_mb", "whole-tree private memory at load + 5 s", "MB"),
    ("cpu_after_s", "tree CPU in the 10 s after load", "s"),
    ("cpu_idle_s", "tree CPU in the following idle 10 s", "s"),
]
BRIDGE_METRICS = [
    ("burst_messages", "layout messages for 1,000 DOM mutations in one task", ""),
    ("idle_messages", "layout messages over the idle period", ""),
    ("idle_page_changes", "the page's own changes over the idle period", ""),
]


class BenchError(RuntimeError):
    pass


def log(*parts):
    print(*parts, file=sys.stderr, flush=True)


# Process trees

def proc_stat(pid):
    """(ppid, starttime, utime+stime ticks, comm) of a live process, or None."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            text = f.read()
    except OSError:
        return None
    close = text.rfind(")")
    comm = text[text.find("(") + 1:close]
    fields = text[close + 2:].split()
    # fields[0] is state (field 3); utime and stime are fields 14 and 15, starttime is 22.
    return int(fields[1]), int(fields[19]), int(fields[11]) + int(fields[12]), comm


# The harness adopts orphans (PR_SET_CHILD_SUBREAPER): a helper that a host double-forks away,
# such as Chromium's crash handlers, stays in the host's tree instead of going to init.
SESSION_PIDS = set()


def executable(pid):
    try:
        return os.readlink(f"/proc/{pid}/exe")
    except OSError:
        return ""


def become_subreaper():
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(36, 1, 0, 0, 0) != 0:  # PR_SET_CHILD_SUBREAPER
        log("could not adopt orphaned processes; double-forked helpers will be missed")


def reap_orphans():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


class Tree:
    """The descendants of one process, with the CPU time of members that have gone since."""

    def __init__(self, root, adopt=None):
        self.root = root
        self.adopt = adopt  # directory of the host's programs
        self.seen = {}  # (pid, starttime) -> (ticks, comm)
        self.live = []

    def refresh(self):
        children = {}
        stats = {}
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            stat = proc_stat(int(entry))
            if stat:
                stats[int(entry)] = stat
                children.setdefault(stat[0], []).append(int(entry))
        live, queue = [], [self.root] if self.root in stats else []
        # Orphans this harness adopted that run the host's own programs belong to the host;
        # services the session bus started for it do not.
        if self.adopt:
            queue += [pid for pid in children.get(os.getpid(), [])
                      if pid != self.root and pid not in SESSION_PIDS and executable(pid).startswith(self.adopt)]
        while queue:
            pid = queue.pop()
            live.append(pid)
            queue.extend(children.get(pid, []))
        for pid in live:
            ppid, start, ticks, comm = stats[pid]
            self.seen[(pid, start)] = (ticks, comm)
        self.live = live
        return live

    def cpu_seconds(self):
        self.refresh()
        return sum(ticks for ticks, _ in self.seen.values()) / CLOCK_TICK

    def cpu_by_name(self):
        self.refresh()
        names = {}
        for ticks, comm in self.seen.values():
            names[comm] = names.get(comm, 0) + ticks / CLOCK_TICK
        return names

    def memory(self):
        """Whole-tree PSS and private memory (USS) in kB, and PSS per process name."""
        pss, uss, by_name = 0, 0, {}
        for pid in self.refresh():
            try:
                with open(f"/proc/{pid}/smaps_rollup") as f:
                    rollup = f.read()
                with open(f"/proc/{pid}/comm") as f:
                    name = f.read().strip()
            except OSError:
                continue
            fields = dict((k, int(v)) for k, v in re.findall(r"^(\w+):\s+(\d+) kB", rollup, re.M))
            pss += fields.get("Pss", 0)
            uss += fields.get("Private_Clean", 0) + fields.get("Private_Dirty", 0)
            by_name[name] = by_name.get(name, 0) + fields.get("Pss", 0)
        return pss, uss, by_name

    def foreign_sharers(self, library):
        """Processes outside the tree that map `library`: they take a share of its pages' PSS."""
        mine = set(self.live)
        count = 0
        for entry in os.listdir("/proc"):
            if not entry.isdigit() or int(entry) in mine:
                continue
            try:
                with open(f"/proc/{entry}/maps") as f:
                    if library in f.read():
                        count += 1
            except OSError:
                continue
        return count

    def stop(self, timeout=8.0):
        members = self.refresh()
        try:
            os.kill(self.root, signal.SIGTERM)
        except ProcessLookupError:
            pass
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            reap_orphans()
            if not any(proc_stat(pid) for pid in members):
                return
            time.sleep(0.1)
        for pid in members:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        time.sleep(0.2)
        reap_orphans()


def wait_while_sampling(tree, until, step=0.25):
    """Sleeps until the monotonic time `until`, sampling the tree so short-lived members count."""
    while True:
        left = until - time.monotonic()
        if left <= 0:
            return
        time.sleep(min(step, left))
        tree.refresh()


class LaunchWatch:
    """Watches a launch closely (every 2 ms) for the steps a page cannot report: when the host
    connects to the display (a new client of the X server) and when its web and network processes
    appear. Times are milliseconds after `launched` (wall time)."""

    def __init__(self, root, kind, launched, timeout=20.0):
        import threading
        self.root, self.kind, self.launched = root, kind, launched
        self.display_ms = self.web_ms = self.network_ms = None
        self._xvfb_fds = self._fds(XVFB_PID[0]) if XVFB_PID else None
        self._done = threading.Event()
        self._deadline = time.monotonic() + timeout
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    @staticmethod
    def _fds(pid):
        try:
            return set(os.listdir(f"/proc/{pid}/fd"))
        except OSError:
            return set()

    def _descendants(self):
        found, queue = [], [self.root]
        while queue:
            pid = queue.pop()
            found.append(pid)
            try:
                for task in os.listdir(f"/proc/{pid}/task"):
                    with open(f"/proc/{pid}/task/{task}/children") as f:
                        queue.extend(int(c) for c in f.read().split())
            except OSError:
                continue
        return found

    def _classify(self, pid):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                command = f.read().replace(b"\0", b" ").decode(errors="replace")
            with open(f"/proc/{pid}/comm") as f:
                comm = f.read().strip()
        except OSError:
            return None
        if self.kind == "chromium":
            if "--type=renderer" in command:
                return "web"
            if "network.mojom.NetworkService" in command:
                return "network"
            return None
        if comm.startswith("WebKitWebProces"):
            return "web"
        if comm.startswith("WebKitNetworkPr"):
            return "network"
        return None

    def _run(self):
        while not self._done.is_set() and time.monotonic() < self._deadline:
            now = round((time.time() - self.launched) * 1000, 1)
            if self.display_ms is None and self._xvfb_fds is not None and self._fds(XVFB_PID[0]) - self._xvfb_fds:
                self.display_ms = now
            if self.web_ms is None or self.network_ms is None:
                for pid in self._descendants()[1:]:
                    what = self._classify(pid)
                    if what == "web" and self.web_ms is None:
                        self.web_ms = now
                    elif what == "network" and self.network_ms is None:
                        self.network_ms = now
            if None not in (self.display_ms, self.web_ms, self.network_ms):
                return
            time.sleep(0.002)

    def stop(self):
        self._done.set()
        self._thread.join()


XVFB_PID = []


# The session: one display, one bus, one emulator for every run

class Session:
    def __init__(self, build, keep):
        self.build = build
        self.keep = keep
        self.root = tempfile.mkdtemp(prefix="vantu-bench-")
        self.processes = []
        self._display()
        self._bus()
        self._emulator()
        self.connection = None

    def _display(self):
        xvfb, self.display = start_xvfb()
        XVFB_PID[:] = [xvfb.pid]
        self.processes.append(xvfb)
        SESSION_PIDS.add(xvfb.pid)

    def _bus(self):
        bus, self.bus_address = start_session_bus()
        self.processes.append(bus)
        SESSION_PIDS.add(bus.pid)

    def _emulator(self):
        emulator = os.path.join(self.build, "src", "emulator", "vantu-emulator")
        state = os.path.join(self.root, "emulator")
        process = subprocess.Popen([emulator, "--port", "0", "--state-dir", state], stdout=subprocess.PIPE,
                                   stderr=open(os.path.join(self.root, "emulator.log"), "wb"), text=True)
        self.processes.append(process)
        SESSION_PIDS.add(process.pid)
        match = re.search(r"READY origin=(\S+) cert=(\S+) token=(\S+)", process.stdout.readline() or "")
        if not match:
            raise BenchError("the workspace emulator did not start")
        self.origin, self.cert, self.token = match.groups()
        self.port = int(urllib.parse.urlsplit(self.origin).port)
        self.tls = ssl.create_default_context(cafile=self.cert)

    def control(self, control_path, **query):
        query["token"] = self.token
        target = control_path + "?" + urllib.parse.urlencode(query)
        for attempt in range(2):
            try:
                if self.connection is None:
                    self.connection = http.client.HTTPSConnection("127.0.0.1", self.port, context=self.tls, timeout=10)
                self.connection.request("GET", target)
                reply = self.connection.getresponse()
                body = reply.read().decode()
                return json.loads(body) if body else None
            except (OSError, http.client.HTTPException):
                self.connection = None
                if attempt:
                    raise
        return None

    def env(self, home):
        return private_env(home, os.path.join(home, "runtime"), self.display, self.bus_address,
                           drop=("GSK_", "VANTU_", "WEBKIT_", "GTK_"))

    def pointer(self, x, y):
        env = self.env(os.path.join(self.root, "warm-up"))
        subprocess.run(["xdotool", "mousemove", str(x), str(y)], env=env, capture_output=True, timeout=10)

    def warm_up(self):
        """Starts the desktop portal, as a desktop session would have it running already."""
        env = self.env(os.path.join(self.root, "warm-up"))
        subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.portal.Desktop", "--object-path",
                        "/org/freedesktop/portal/desktop", "--method", "org.freedesktop.portal.Settings.ReadAll", "[]"],
                       env=env, capture_output=True, timeout=30)

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
        if not self.keep:
            shutil.rmtree(self.root, ignore_errors=True)


# One launch of one host

def spki_hash(cert):
    key = subprocess.run(["openssl", "x509", "-in", cert, "-pubkey", "-noout"], capture_output=True, check=True).stdout
    der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "der"], input=key, capture_output=True,
                         check=True).stdout
    digest = subprocess.run(["openssl", "dgst", "-sha256", "-binary"], input=der, capture_output=True,
                            check=True).stdout
    return base64.b64encode(digest).decode()


class Run:
    def __init__(self, session, host, args):
        self.session = session
        self.name = host
        self.label, self.kind, self.options = HOSTS[host]
        self.args = args
        self.id = uuid.uuid4().hex[:12]
        self.home = os.path.join(session.root, f"{host}-{self.id}")
        self.env = session.env(self.home)
        self.env.update(dict(item.split("=", 1) for item in args.env))
        self.hooks = os.path.join(self.home, "hooks")

    def command(self):
        build = self.session.build
        url = self.session.origin.rstrip("/") + "/desktop"
        if "gtk_overlay" in self.options:
            # A desktop preference, as a user states it in GTK's settings file.
            directory = os.path.join(self.env["XDG_CONFIG_HOME"], "gtk-4.0")
            os.makedirs(directory, exist_ok=True)
            with open(os.path.join(directory, "settings.ini"), "w") as f:
                f.write(f"[Settings]\ngtk-overlay-scrolling={str(self.options['gtk_overlay']).lower()}\n")
        self.env.update(self.options.get("env", {}))
        if self.kind == "vantu":
            config = os.path.join(self.home, "vantu.ini")
            with open(config, "w") as f:
                f.write("\n".join(["[Workspace]", f"origin={self.session.origin}", "[Development]",
                                   f"trusted-certificate={self.session.cert}",
                                   f"opened-urls-log={os.path.join(self.home, 'opened.log')}",
                                   f"test-hooks-directory={self.hooks}"]) + "\n")
            if self.options.get("alt"):
                build = self.args.alt_build
            return [os.path.join(build, "src", "app", "vantu"), "--config", config]
        if self.kind == "floor":
            command = [os.path.join(build, "bench", "vantu-bench-floor"), "--trust", self.session.cert,
                       "--size", f"{WINDOW[0]}x{WINDOW[1]}"]
            if self.options.get("cpu"):
                command.append("--cpu")
            if self.options.get("classic"):
                command.append("--classic-scrollbars")
            return command + [url]
        command = [self.args.chromium, f"--app={url}", f"--user-data-dir={os.path.join(self.home, 'chromium')}",
                   "--no-first-run", "--no-default-browser-check", "--disable-background-networking",
                   "--disable-component-update", "--disable-sync", "--disable-default-apps",
                   "--disable-domain-reliability", "--disable-client-side-phishing-detection", "--no-pings",
                   "--password-store=basic", "--ozone-platform=x11", f"--window-size={WINDOW[0]},{WINDOW[1]}",
                   f"--ignore-certificate-errors-spki-list={self.args.spki}"]
        if os.geteuid() == 0:
            command.append("--no-sandbox")
        return command + self.args.chromium_flag

    def programs(self, command):
        """The directory of the host's own programs, for the orphans it leaves to the harness."""
        if self.kind == "chromium":
            return "/usr/lib/chromium/"
        return os.path.dirname(os.path.realpath(command[0])) + "/"

    # The test actions of Vantu, over the session bus.
    def action(self, name, parameter=None):
        arg = "[]" if parameter is None else "[<'" + parameter.replace("\\", "\\\\").replace("'", "\\'") + "'>]"
        subprocess.run(["gdbus", "call", "--session", "--dest", APP_ID, "--object-path", OBJECT_PATH, "--method",
                        "org.gtk.Actions.Activate", name, arg, "{}"], env=self.env, capture_output=True, timeout=10,
                       check=True)

    def ask(self, action, payload, timeout=10):
        ident = "b" + uuid.uuid4().hex
        path = os.path.join(self.hooks, ident + ".json")
        self.action(action, json.dumps(dict(payload, id=ident)))
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if os.path.exists(path):
                with open(path) as f:
                    answer = json.load(f)
                os.unlink(path)
                return answer
            time.sleep(0.02)
        raise BenchError(f"no answer to {action}")

    def layout_messages(self):
        bridge = self.ask("test-state", {}).get("bridge")
        if not bridge:
            raise BenchError("this Vantu build does not count layout messages in test-state")
        return bridge["layoutMessages"]

    def evaluate(self, script):
        answer = self.ask("test-eval", {"script": script})
        if "error" in answer:
            raise BenchError(f"script failed: {answer['error']}")
        return answer.get("value")

    def mark(self, what):
        for entry in self.session.control("/__control/requests", path="/bench/mark") or []:
            query = dict(urllib.parse.parse_qsl(entry.get("query", "")))
            if query.get("run") == self.id and query.get("what") == what:
                return query
        return None

    def wait_mark(self, tree=None, timeout=60):
        """The page's load mark; with a tree, also its CPU samples (wall time, seconds) meanwhile."""
        deadline = time.monotonic() + timeout
        self.samples = []
        while time.monotonic() < deadline:
            if tree:
                self.samples.append((time.time(), tree.cpu_seconds()))
            for entry in self.session.control("/__control/requests", path="/bench/mark") or []:
                query = dict(urllib.parse.parse_qsl(entry.get("query", "")))
                if query.get("run") == self.id and query.get("what") == "load":
                    return query
            if self.process.poll() is not None:
                raise BenchError(f"{self.name} exited with {self.process.returncode} before the page loaded")
            time.sleep(0.02)
        raise BenchError(f"{self.name}: the studio did not finish loading within {timeout} s")

    def start(self, query="", command=None, every=None):
        """Launches the host on the studio (with `query` added to its address, and the page's own
        changes every `every` seconds, 0 for none); returns its tree."""
        session = self.session
        every = self.args.page_every if every is None else every
        session.control("/__control/clear")
        session.control("/__control/fault", path="/desktop", status=302,
                        location=f"/bench/studio?run={self.id}&every={every:g}{query}")
        session.control("/__control/requests", clear=1)
        os.makedirs(self.home, exist_ok=True)
        self.output = open(os.path.join(self.home, "output.log"), "ab")
        command = command or self.command()
        self.launched = time.time()
        self.launched_monotonic = time.monotonic()
        self.process = subprocess.Popen(command, env=self.env, stdout=self.output, stderr=subprocess.STDOUT)
        self.watch = LaunchWatch(self.process.pid, self.kind, self.launched)
        return Tree(self.process.pid, adopt=self.programs(command))

    def stop(self, tree):
        self.watch.stop()
        tree.stop()
        self.output.close()

    def path_to_load(self, mark):
        """Milliseconds from the launch to each step on the way to the workspace's load."""
        def at(key):
            return round((float(mark[key]) / 1000 - self.launched) * 1000, 1) if mark.get(key) else None
        steps = {"display_connected_ms": self.watch.display_ms, "web_process_up_ms": self.watch.web_ms,
                 "network_process_up_ms": self.watch.network_ms, "navigation_start_ms": at("nav"),
                 "request_sent_ms": at("request"), "response_start_ms": at("responseStart"),
                 "response_end_ms": at("response"), "load_end_ms": at("load")}
        return steps

    def wait_studio(self, timeout=20):
        """Until the shell reports the studio's layout."""
        deadline = time.monotonic() + timeout
        while not (self.ask("test-state", {}).get("shell") or {}).get("studio"):
            if time.monotonic() > deadline:
                raise BenchError("the studio did not report its layout")
            time.sleep(0.1)

    def startup_steps(self):
        """The host's own start-up steps on its main thread, in milliseconds after the launch: Vantu's
        from its test actions, in a build that records them; the floor's from its output."""
        steps = {}
        if self.kind == "floor":
            self.output.flush()
            with open(self.output.name, errors="replace") as f:
                for line in f:
                    if line.startswith("vantu-bench-step "):
                        name, at = line[len("vantu-bench-step "):].rsplit(" ", 1)
                        steps[name] = round((int(at) / 1e6 - self.launched_monotonic) * 1000, 1)
            return steps
        for entry in self.ask("test-state", {}).get("startup") or []:
            steps[entry["step"]] = round((entry["monotonicUs"] / 1e6 - self.launched_monotonic) * 1000, 1)
        return steps

    def measure(self):
        tree = self.start()
        launched = self.launched
        output = self.output
        result = {"host": self.name, "run": self.id}
        try:
            mark = self.wait_mark(tree)
            self.watch.stop()
            result["path_to_load"] = self.path_to_load(mark)
            if self.kind in ("vantu", "floor"):
                result["startup_steps_ms"] = self.startup_steps()
            seen = time.time()
            load = float(mark["load"]) / 1000
            # The window starts at the last sample taken before the load finished (the beacon
            # that reports the load reaches the emulator a little later).
            before = [cpu for at, cpu in self.samples if at <= load]
            cpu_at_load = before[-1] if before else tree.cpu_seconds()
            result.update({
                "load_ms": round((load - launched) * 1000, 1),
                "nav_ms": round((float(mark["nav"]) / 1000 - launched) * 1000, 1),
                "response_ms": round((float(mark["response"]) / 1000 - launched) * 1000, 1),
                "dcl_ms": round((float(mark["dcl"]) / 1000 - launched) * 1000, 1),
                "mark_seen_after_load_ms": round((seen - load) * 1000, 1),
                "elements": int(mark["elements"]),
                "bridge_ran_ms": round((float(mark["bridge"]) / 1000 - launched) * 1000, 1) if mark.get("bridge") else None,
                "host_layout_events_before_load": int(mark.get("hostLayouts") or 0),
            })
            base = time.monotonic() - (seen - load)  # monotonic time of the load
            names_at_load = tree.cpu_by_name()
            timeline = [cpu_at_load]
            for second in range(1, 11):
                wait_while_sampling(tree, base + second)
                timeline.append(tree.cpu_seconds())
                if second == 5:
                    pss, uss, by_name = tree.memory()
                    result["pss_mb"] = round(pss / 1024, 1)
                    result["uss_mb"] = round(uss / 1024, 1)
                    # Shared pages are split among every process that maps them, so another WebKit
                    # or Chromium on the machine makes this host's memory read low.
                    result["foreign_sharers"] = tree.foreign_sharers(
                        "chromium" if self.kind == "chromium" else "libwebkitgtk-6.0.so")
                    result["pss_by_process_mb"] = {k: round(v / 1024, 1) for k, v in sorted(by_name.items())}
                    result["processes"] = len(tree.live)
            cpu_after = timeline[-1]
            result["cpu_after_by_process_s"] = {k: round(v - names_at_load.get(k, 0), 2)
                                                for k, v in sorted(tree.cpu_by_name().items())}
            # One figure per second after the load: does a burst end, or go on?
            result["cpu_per_second_s"] = [round(b - a, 2) for a, b in zip(timeline, timeline[1:])]
            names_after = tree.cpu_by_name()
            wait_while_sampling(tree, base + 20)
            cpu_idle = tree.cpu_seconds()
            result["cpu_idle_by_process_s"] = {k: round(v - names_after.get(k, 0), 2)
                                               for k, v in sorted(tree.cpu_by_name().items())}
            result["cpu_after_s"] = round(cpu_after - cpu_at_load, 2)
            result["cpu_idle_s"] = round(cpu_idle - cpu_after, 2)
            paint = self.mark("paint")
            if paint and paint.get("fcp"):
                result["paint_ms"] = round((float(paint["fcp"]) / 1000 - launched) * 1000, 1)
            if self.kind == "vantu":
                result.update(self.bridge(tree))
            if self.process.poll() is not None:
                raise BenchError(f"{self.name} exited with {self.process.returncode} during the measurement")
        finally:
            self.stop(tree)
        return result

    def bridge(self, tree):
        """Layout messages for a burst of DOM mutations in one task, then over an idle period."""
        result = {}
        before = self.layout_messages()
        result["layout_messages_before_burst"] = before
        self.evaluate("window.bench.burst(1000)")
        time.sleep(1.0)
        result["burst_messages"] = self.layout_messages() - before
        start_messages = self.layout_messages()
        start_changes = self.evaluate("window.bench.changes")
        cpu = tree.cpu_seconds()
        wait_while_sampling(tree, time.monotonic() + self.args.idle_seconds)
        result["idle_cpu_s"] = round(tree.cpu_seconds() - cpu, 2)
        result["idle_messages"] = self.layout_messages() - start_messages
        result["idle_page_changes"] = self.evaluate("window.bench.changes") - start_changes
        result["idle_seconds"] = self.args.idle_seconds
        state = self.ask("test-state", {})
        result["studio"] = (state.get("shell") or {}).get("studio")
        return result


def trace_idle(session, args, seconds=20):
    """Wake-ups of an idle Vantu's main loop, traced from load + 20 s for `seconds`."""
    run = Run(session, "vantu", args)
    session.control("/__control/clear")
    session.control("/__control/fault", path="/desktop", status=302, location=f"/bench/studio?run={run.id}&every={args.page_every:g}")
    output = open(os.path.join(run.home, "output.log"), "wb")
    command = run.command()
    run.process = subprocess.Popen(command, env=run.env, stdout=output, stderr=subprocess.STDOUT)
    tree = Tree(run.process.pid, adopt=run.programs(command))
    try:
        run.wait_mark()
        time.sleep(20)
        changes = run.evaluate("window.bench.changes")
        pid = str(run.process.pid)
        # Without -f only the main thread, which runs the GLib main loop, is traced.
        main = subprocess.run(["timeout", "-s", "INT", str(seconds), "strace", "-qq", "-ttt", "-e",
                               "trace=poll,ppoll", "-p", pid], capture_output=True, text=True)
        changes = run.evaluate("window.bench.changes") - changes
        threads = subprocess.run(["timeout", "-s", "INT", "10", "strace", "-qq", "-f", "-e",
                                  "trace=poll,ppoll,epoll_wait,futex,nanosleep,clock_nanosleep", "-p", pid],
                                 capture_output=True, text=True)
    finally:
        tree.stop()
        output.close()

    # The main loop polls several descriptors at once; Xlib's own waits poll the display alone.
    loop_polls, timers = [], {}
    first = None
    for line in main.stderr.splitlines():
        match = re.match(r"^(\d+\.\d+) poll\(\[(.*)\], (\d+), (-?\d+)\)", line)
        if not match:
            continue
        at, count, timeout = float(match.group(1)), int(match.group(3)), int(match.group(4))
        first = first if first is not None else at
        if count > 1:
            loop_polls.append((at - first, timeout))
            if timeout > 0:
                timers[str(timeout)] = timers.get(str(timeout), 0) + 1
    # Wake-ups closer than half a second apart belong to one burst of work.
    bursts = []
    for at, timeout in loop_polls:
        if timeout == 0:
            continue
        if not bursts or at - bursts[-1][-1] > 0.5:
            bursts.append([at, at])
        else:
            bursts[-1][-1] = at
    per_thread = {}
    for line in threads.stderr.splitlines():
        match = re.match(r"^\[pid\s+(\d+)\] (\w+)\(", line) or re.match(r"^()(\w+)\(", line)
        if match and "resumed" not in line:
            tid = match.group(1) or pid
            per_thread[tid] = per_thread.get(tid, 0) + 1
    return {
        "seconds": seconds,
        "page_changes": changes,
        "main_loop_polls": len(loop_polls),
        "main_loop_bursts": len(bursts),
        "main_loop_burst_times_s": [round(b[0], 2) for b in bursts],
        "main_loop_timer_timeouts_ms": timers,
        "main_loop_sample": [l for l in main.stderr.splitlines()[:16]],
        "waits_by_thread_10s": dict(sorted(per_thread.items(), key=lambda i: -i[1])[:12]),
    }


# Growth: a long session, tabs, windows; the idle minute; cold and warm start

def ui_status(pid):
    """The UI process's resident memory (kB), threads and open descriptors."""
    fields = {}
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                key, _, value = line.partition(":")
                fields[key] = value.split()[0] if value.split() else ""
        fds = len(os.listdir(f"/proc/{pid}/fd"))
    except OSError:
        return None
    return {"rss_kb": int(fields.get("VmRSS", 0)), "threads": int(fields.get("Threads", 0)), "fds": fds}


def soak(session, args):
    """Vantu on the studio for `args.soak` minutes with a layout change every second: the UI
    process's memory, threads and descriptors, the tree's PSS and the shell's counters each minute."""
    run = Run(session, "vantu", args)
    tree = run.start("&relayout=1", every=0)
    samples = []
    try:
        run.wait_mark()
        run.watch.stop()
        started = time.monotonic()
        minutes = int(args.soak)
        for minute in range(minutes + 1):
            wait_while_sampling(tree, started + 10 + minute * 60, step=1.0)
            if run.process.poll() is not None:
                raise BenchError(f"vantu exited with {run.process.returncode} during the soak")
            status = ui_status(run.process.pid) or {}
            pss, _, by_name = tree.memory()
            state = run.ask("test-state", {})
            sample = dict(status, minute=minute, pss_mb=round(pss / 1024, 1),
                          web_process_pss_mb=round(by_name.get("WebKitWebProces", 0) / 1024, 1),
                          layout_messages=(state.get("bridge") or {}).get("layoutMessages"),
                          relayouts=run.evaluate("window.bench.relayouts"),
                          dialogs=len(state.get("dialogs") or []), popups=len(state.get("popups") or []),
                          transition=(state.get("shell") or {}).get("transition"),
                          main_loop=state.get("mainLoop"), processes=len(tree.live),
                          cpu_s=round(tree.cpu_seconds(), 2))
            samples.append(sample)
            log(f"soak minute {minute}: {sample}")
    finally:
        run.stop(tree)
    first, last = samples[0], samples[-1]
    return {"minutes": int(args.soak), "samples": samples,
            "rss_start_mb": round(first["rss_kb"] / 1024, 1), "rss_end_mb": round(last["rss_kb"] / 1024, 1),
            "rss_change": round(last["rss_kb"] / first["rss_kb"] - 1, 4) if first.get("rss_kb") else None,
            "rss_max_mb": round(max(s["rss_kb"] for s in samples) / 1024, 1),
            "pss_start_mb": first["pss_mb"], "pss_end_mb": last["pss_mb"],
            "layout_messages_per_relayout": round((last["layout_messages"] - first["layout_messages"]) /
                                                  max(1, last["relayouts"] - first["relayouts"]), 3)}


def web_processes(tree, kind):
    """The engine's page processes in the tree: WebKit's web processes or Chromium's renderers."""
    count = 0
    for pid in tree.refresh():
        try:
            if kind == "chromium":
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    count += b"--type=renderer" in f.read()
            else:
                with open(f"/proc/{pid}/comm") as f:
                    count += f.read().startswith("WebKitWebProces")
        except OSError:
            continue
    return count


def memory_point(tree, kind):
    pss, uss, by_name = tree.memory()
    return {"pss_mb": round(pss / 1024, 1), "uss_mb": round(uss / 1024, 1), "web_processes": web_processes(tree, kind),
            "processes": len(tree.live), "foreign_sharers": tree.foreign_sharers(
                "chromium" if kind == "chromium" else "libwebkitgtk-6.0.so")}


def cpu_over(tree, seconds):
    before = tree.cpu_seconds()
    by_name = tree.cpu_by_name()
    wait_while_sampling(tree, time.monotonic() + seconds)
    after = tree.cpu_by_name()
    return round(tree.cpu_seconds() - before, 2), {k: round(v - by_name.get(k, 0), 2) for k, v in sorted(after.items())
                                                   if v - by_name.get(k, 0) >= 0.005}


TAB_COUNTS = (1, 6, 12)


MIXED_SITES = []


def tab_url(session, n):
    # With --tab-sites=2 every other tab is another site (localhost rather than 127.0.0.1).
    origin = session.origin.rstrip("/")
    if MIXED_SITES and n % 2 == 0:
        origin = origin.replace("127.0.0.1", "localhost")
    return origin + f"/bench/tab?n={n}"


def vantu_tabs(session, args):
    """Vantu on the studio, then its browser panel with 1, 6 and 12 animating tabs."""
    run = Run(session, "vantu", args)
    tree = run.start(every=0)
    result = {"host": "vantu", "run": run.id, "points": {}}
    try:
        run.wait_mark()
        run.watch.stop()
        run.wait_studio()
        time.sleep(5)
        result["points"]["0"] = memory_point(tree, "vantu")
        result["cpu_workspace_alone_s"], _ = cpu_over(tree, args.tab_cpu_seconds)
        opened = 0
        for count in TAB_COUNTS:
            while opened < count:
                # The first shows the panel with its landing tab; each further one is a new tab.
                run.action("focus-browser" if opened == 0 else "new-browser-tab")
                wait_for_state(run, lambda st: len(st.get("tabs") or []) == opened + 1, "a new tab")
                run.ask("test-browser-command", {"name": "type-address", "text": tab_url(session, opened + 1)})
                opened += 1
            wait_for_state(run, lambda st: len(st.get("tabs") or []) == count and all(
                not t["loading"] and "/bench/tab" in t["url"] for t in st["tabs"]), f"{count} loaded tabs")
            time.sleep(5)
            result["points"][str(count)] = memory_point(tree, "vantu")
            log(f"vantu tabs {count}: {result['points'][str(count)]}")
        result["cpu_panel_shown_s"], _ = cpu_over(tree, args.tab_cpu_seconds)
        click_mode(run, "Canvas")
        deadline = time.monotonic() + 10
        while (run.ask("test-state", {}).get("shell") or {}).get("showingBrowser"):
            if time.monotonic() > deadline:
                raise BenchError("the browser panel did not hide")
            time.sleep(0.1)
        time.sleep(3)
        result["cpu_panel_hidden_s"], result["cpu_panel_hidden_by_process_s"] = cpu_over(tree, args.tab_cpu_seconds)
        # Whether the hidden tabs' animations stood still: their frame counters two seconds apart.
        def frames():
            return [run.ask("test-browser-eval", {"script": "window.benchFrames", "tab": i}).get("value")
                    for i in range(TAB_COUNTS[-1])]
        first = frames()
        time.sleep(2)
        result["hidden_frames_in_2s"] = [b - a if isinstance(a, (int, float)) and isinstance(b, (int, float))
                                         else None for a, b in zip(first, frames())]
    finally:
        run.stop(tree)
    return result


def wait_for_state(run, predicate, what, timeout=30):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        state = run.ask("test-browser-state", {})
        if predicate(state):
            return state
        time.sleep(0.1)
    raise BenchError(f"no {what} within {timeout} s")


def xdotool(run, *args):
    for _ in range(5):
        done = subprocess.run(["xdotool", *args], env=run.env, capture_output=True, text=True, timeout=10)
        if done.returncode == 0 or "BadWindow" not in done.stderr:
            break
    if done.returncode != 0:
        raise BenchError(f"xdotool {' '.join(args)}: {done.stderr.strip()}")
    return done.stdout


def click_mode(run, name):
    """A real click on the panel bar's "Canvas" or "Browser" button."""
    state = run.ask("test-state", {})
    bounds = state["shellView"]["panelBar"]["canvasButton" if name == "Canvas" else "browserButton"]["bounds"]
    origin = state["webViewOrigin"]
    window = xdotool(run, "search", "--onlyvisible", "--name", "^Vantu$").split()[0]
    x, y = origin["x"] + bounds["x"] + bounds["width"] / 2, origin["y"] + bounds["y"] + bounds["height"] / 2
    xdotool(run, "mousemove", "--window", window, str(int(x)), str(int(y)))
    xdotool(run, "click", "1")


def chromium_tabs(session, args, count):
    """Chromium with the studio in its front tab and `count` animating tabs behind it."""
    run = Run(session, "chromium", args)
    base = run.command()
    # The same window and profile flags, without app mode: a normal window with tabs.
    command = [c for c in base if not c.startswith("--app=")]
    command += [session.origin.rstrip("/") + "/desktop"] + [tab_url(session, n) for n in range(1, count + 1)]
    tree = run.start(command=command, every=0)
    result = {"host": "chromium", "run": run.id, "tabs": count}
    try:
        run.wait_mark()
        run.watch.stop()
        deadline = time.monotonic() + 30
        while len(session.control("/__control/requests", path="/bench/tab") or []) < count:
            if time.monotonic() > deadline:
                raise BenchError(f"Chromium did not request its {count} tabs")
            time.sleep(0.1)
        time.sleep(8)
        result.update(memory_point(tree, "chromium"))
        result["cpu_s"], result["cpu_by_process_s"] = cpu_over(tree, args.tab_cpu_seconds)
    finally:
        run.stop(tree)
    return result


def tabs(session, args):
    runs = []
    for round_index in range(args.runs):
        for host in (("vantu", "chromium") if round_index % 2 == 0 else ("chromium", "vantu")):
            try:
                if host == "vantu":
                    runs.append(dict(vantu_tabs(session, args), round=round_index + 1))
                elif args.chromium and not args.tabs_vantu_only:
                    runs.append({"host": "chromium", "round": round_index + 1,
                                 "points": {str(n): chromium_tabs(session, args, n) for n in (0,) + TAB_COUNTS}})
            except (BenchError, subprocess.SubprocessError, OSError, KeyError, ValueError) as error:
                runs.append({"host": host, "round": round_index + 1, "error": str(error)})
            if runs and runs[-1]["host"] == host:
                log(f"tabs round {round_index + 1} {host}: {runs[-1]}")
    summary = {}
    for host in ("vantu", "chromium"):
        mine = [r for r in runs if r["host"] == host and "error" not in r]
        if not mine:
            continue
        entry = {}
        for n in ("0",) + tuple(str(c) for c in TAB_COUNTS):
            values = [r["points"][n]["pss_mb"] for r in mine if n in r["points"]]
            procs = [r["points"][n]["web_processes"] for r in mine if n in r["points"]]
            if values:
                entry[f"pss_{n}_tabs_mb"] = spread(values)
                entry[f"web_processes_{n}_tabs"] = spread(procs)
        per_tab = [(r["points"]["12"]["pss_mb"] - r["points"]["1"]["pss_mb"]) / 11 for r in mine
                   if "12" in r["points"] and "1" in r["points"]]
        if per_tab:
            entry["pss_per_extra_tab_mb"] = spread(per_tab)
        if host == "vantu":
            entry["cpu_workspace_alone_s"] = spread([r["cpu_workspace_alone_s"] for r in mine])
            entry["cpu_panel_shown_12_tabs_s"] = spread([r["cpu_panel_shown_s"] for r in mine])
            entry["cpu_panel_hidden_12_tabs_s"] = spread([r["cpu_panel_hidden_s"] for r in mine])
        else:
            entry["cpu_workspace_alone_s"] = spread([r["points"]["0"]["cpu_s"] for r in mine])
            entry["cpu_12_hidden_tabs_s"] = spread([r["points"]["12"]["cpu_s"] for r in mine])
        summary[host] = entry
    return {"cpu_window_s": args.tab_cpu_seconds, "summary": summary, "runs": runs}


def spread(values):
    return {"median": round(statistics.median(values), 2), "min": round(min(values), 2), "max": round(max(values), 2),
            "n": len(values)}


EDITOR = "/editor?id=abcdefghijklmnop1234&version=3"


def windows(session, args):
    """Vantu's workspace alone, then with three editor windows the page opened."""
    runs = []
    for round_index in range(args.runs):
        run = Run(session, "vantu", args)
        tree = run.start(every=0)
        result = {"round": round_index + 1, "run": run.id}
        try:
            run.wait_mark()
            run.watch.stop()
            time.sleep(5)
            result["one_window"] = memory_point(tree, "vantu")
            for n in range(3):
                run.evaluate("window.open(%s), true" % json.dumps(EDITOR))
                deadline = time.monotonic() + 20
                while len(run.ask("test-state", {}).get("popups") or []) < n + 1:
                    if time.monotonic() > deadline:
                        raise BenchError("the editor window did not open")
                    time.sleep(0.1)
            deadline = time.monotonic() + 30
            while True:
                popups = run.ask("test-state", {}).get("popups") or []
                if all("/editor" in p["url"] and p["editor"] for p in popups) and len(popups) == 3:
                    break
                if time.monotonic() > deadline:
                    raise BenchError(f"the editors did not load: {popups}")
                time.sleep(0.1)
            time.sleep(5)
            result["four_windows"] = memory_point(tree, "vantu")
            result["cpu_idle_four_windows_s"], _ = cpu_over(tree, 10)
        except (BenchError, subprocess.SubprocessError, OSError, KeyError, ValueError) as error:
            result["error"] = str(error)
        finally:
            run.stop(tree)
        log(f"windows round {round_index + 1}: {result}")
        runs.append(result)
    ok = [r for r in runs if "error" not in r]
    summary = {}
    if ok:
        summary = {"pss_one_window_mb": spread([r["one_window"]["pss_mb"] for r in ok]),
                   "pss_four_windows_mb": spread([r["four_windows"]["pss_mb"] for r in ok]),
                   "ratio": spread([r["four_windows"]["pss_mb"] / r["one_window"]["pss_mb"] for r in ok]),
                   "pss_per_editor_window_mb": spread([(r["four_windows"]["pss_mb"] - r["one_window"]["pss_mb"]) / 3
                                                       for r in ok]),
                   "web_processes": spread([r["four_windows"]["web_processes"] for r in ok])}
    return {"summary": summary, "runs": runs}


def idle_minute(session, args, hosts):
    """Tree CPU over a minute of idleness, from load + 20 s, on a page that never changes itself."""
    runs = []
    for round_index in range(args.runs):
        order = hosts[round_index % len(hosts):] + hosts[:round_index % len(hosts)]
        for host in order:
            run = Run(session, host, args)
            tree = run.start(every=0)
            result = {"host": host, "round": round_index + 1, "run": run.id}
            try:
                run.wait_mark()
                run.watch.stop()
                wait_while_sampling(tree, time.monotonic() + 20)
                result["cpu_s"], result["cpu_by_process_s"] = cpu_over(tree, args.idle_minute)
            except (BenchError, subprocess.SubprocessError, OSError, KeyError, ValueError) as error:
                result["error"] = str(error)
            finally:
                run.stop(tree)
            log(f"idle round {round_index + 1} {host}: {result}")
            runs.append(result)
    summary = {h: spread([r["cpu_s"] for r in runs if r["host"] == h and "error" not in r]) for h in hosts
               if any(r["host"] == h and "error" not in r for r in runs)}
    if "vantu" in summary and "chromium" in summary and summary["chromium"]["median"]:
        summary["ratio_vantu_chromium"] = round(summary["vantu"]["median"] / summary["chromium"]["median"], 2)
    census = None
    if shutil.which("strace"):
        try:
            census = wake_census(session, args)
        except (BenchError, subprocess.SubprocessError, OSError) as error:
            census = {"error": str(error)}
    return {"seconds": args.idle_minute, "summary": summary, "census": census, "runs": runs}


def socket_peers():
    """Unix socket inode -> the name of the process at the other end, from `ss`."""
    out = subprocess.run(["ss", "-xpna"], capture_output=True, text=True).stdout
    owner, peer = {}, {}
    for line in out.splitlines()[1:]:
        fields = line.split()
        if len(fields) < 8:
            continue
        try:
            local, remote = int(fields[5]), int(fields[7])
        except ValueError:
            continue
        users = re.search(r'users:\(\("([^"]+)"', line)
        owner[local] = users.group(1) if users else "?"
        peer[local] = remote
    return {inode: owner.get(other, "?") for inode, other in peer.items()}


def wake_census(session, args):
    """Every wake-up of an idle Vantu's main loop over a minute (from load + 20 s) with what woke it:
    which descriptor (and the process at its other end) or a timer."""
    run = Run(session, "vantu", args)
    tree = run.start(every=0)
    try:
        run.wait_mark()
        run.watch.stop()
        time.sleep(20)
        pid = str(run.process.pid)
        seconds = args.idle_minute
        main = subprocess.run(["timeout", "-s", "INT", str(seconds), "strace", "-qq", "-ttt", "-e",
                               "trace=poll,ppoll", "-p", pid], capture_output=True, text=True)
        descriptors = {}
        peers = socket_peers()
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                target = os.readlink(f"/proc/{pid}/fd/{fd}")
            except OSError:
                continue
            match = re.match(r"socket:\[(\d+)\]", target)
            descriptors[fd] = f"socket to {peers.get(int(match.group(1)), '?')}" if match else target
    finally:
        run.stop(tree)
    wakeups, causes = [], {}
    for line in main.stderr.splitlines():
        match = re.match(r"^(\d+\.\d+) poll\(\[(.*?)\], (\d+), (-?\d+)\)\s+= (\d+)(?: \((.*)\))?", line)
        if not match or int(match.group(3)) < 2:
            continue  # Xlib's own waits poll the display alone
        timeout, ready = int(match.group(4)), int(match.group(5))
        if timeout == 0:
            continue  # the loop checking again without sleeping
        if ready == 0:
            cause = f"timer ({timeout} ms)"
        else:
            fds = re.findall(r"fd=(\d+), revents=", match.group(6) or "")
            cause = " + ".join(sorted({descriptors.get(fd, "fd " + fd) for fd in fds}))
        wakeups.append((float(match.group(1)), cause))
        causes[cause] = causes.get(cause, 0) + 1
    first = wakeups[0][0] if wakeups else 0
    return {"seconds": seconds, "wakeups": len(wakeups), "by_cause": causes,
            "times_s": [[round(at - first, 2), cause] for at, cause in wakeups[:200]]}


def cold_warm(session, args, hosts):
    """Each host with a fresh profile, then again with the profile that run left."""
    runs = []
    for round_index in range(args.runs):
        order = hosts[round_index % len(hosts):] + hosts[:round_index % len(hosts)]
        for host in order:
            home = None
            for start in ("cold", "warm"):
                run = Run(session, host, args)
                if home:
                    run.home, run.env, run.hooks = home, session.env(home), os.path.join(home, "hooks")
                    run.env.update(dict(item.split("=", 1) for item in args.env))
                home = run.home
                tree = run.start()
                result = {"host": host, "start": start, "round": round_index + 1}
                try:
                    mark = run.wait_mark()
                    run.watch.stop()
                    result["load_ms"] = round((float(mark["load"]) / 1000 - run.launched) * 1000, 1)
                    result["path_to_load"] = run.path_to_load(mark)
                    time.sleep(2)
                except (BenchError, subprocess.SubprocessError, OSError, KeyError, ValueError) as error:
                    result["error"] = str(error)
                finally:
                    run.stop(tree)
                log(f"{start} round {round_index + 1} {host}: {result.get('load_ms', result.get('error'))}")
                runs.append(result)
    summary = {}
    for host in hosts:
        for start in ("cold", "warm"):
            values = [r["load_ms"] for r in runs if r["host"] == host and r["start"] == start and "load_ms" in r]
            if values:
                summary[f"{host} {start}"] = spread(values)
    return {"summary": summary, "runs": runs}


# Summary


# The screenshot, end to end

# name, GDK_SCALE, the page's view in points: device pixels = points × scale.
CAPTURE_SIZES = (("1280x840", 1, (1280, 840)), ("2880x1800", 2, (1440, 900)))
CAPTURE_SAVED = "Reference saved. Review it in the prompt with your direction before sending."
# The workspace page stamps each capture event and reports it, as it reports its load.
CAPTURE_LISTENER = """(() => {
  if (window.benchCaptures === undefined) {
    window.benchCaptures = 0;
    window.addEventListener('lumaform-native-capture', function (event) {
      var detail = event.detail || {};
      var mark = new URLSearchParams({run: RUN, what: 'capture', n: String(++window.benchCaptures),
        at: String(performance.timeOrigin + performance.now()),
        width: String(detail.width), height: String(detail.height), bytes: String(detail.size)});
      navigator.sendBeacon('/bench/mark?' + mark.toString());
    });
  }
  return window.benchCaptures;
})()"""


def process_memory(pid):
    """VmRSS and VmHWM of a process, in kB."""
    fields = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                fields[key] = int(value.split()[0])
    return fields


def capture_mark(run, n, timeout=60):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for entry in run.session.control("/__control/requests", path="/bench/mark") or []:
            query = dict(urllib.parse.parse_qsl(entry.get("query", "")))
            if query.get("run") == run.id and query.get("what") == "capture" and query.get("n") == str(n):
                return query
        if run.process.poll() is not None:
            raise BenchError(f"vantu exited with {run.process.returncode} during capture {n}")
        time.sleep(0.01)
    raise BenchError(f"capture {n} reached no page within {timeout} s")


def capture_view(run, width, height):
    """Puts the browser panel in a window of its own whose page view is width × height points."""
    size = [width, height + 80]
    for _ in range(4):
        run.ask("test-browser-command", {"name": "resize", "width": size[0], "height": size[1]})
        time.sleep(1.5)
        # The snapshot is the visible area, without the scrollbars.
        script = "[document.documentElement.clientWidth, document.documentElement.clientHeight, devicePixelRatio]"
        view = run.ask("test-browser-eval", {"script": script}).get("value")
        if view and view[:2] == [width, height]:
            return view
        if not view:
            raise BenchError("the page's view did not answer")
        size = [size[0] + width - view[0], size[1] + height - view[1]]
    raise BenchError(f"the page's view is {view[0]}×{view[1]}, not {width}×{height}")


def capture_once(run, n):
    """Presses Screenshot; the time to the page's capture event and the UI process's peak memory."""
    pid = run.process.pid
    # The toolkit's frame buffers come and go with each redraw, so the baseline is the lowest
    # resident size over the second before the press, not the size at one instant.
    baseline = None
    until = time.monotonic() + 1
    while time.monotonic() < until:
        rss = process_memory(pid)["VmRSS"]
        baseline = rss if baseline is None else min(baseline, rss)
        time.sleep(0.01)
    with open(f"/proc/{pid}/clear_refs", "w") as f:
        f.write("5")  # the peak (VmHWM) starts again from the resident size
    at_press = process_memory(pid)["VmRSS"]
    pressed = time.time()
    if not run.ask("test-browser-command", {"name": "click", "label": "Screenshot"}).get("done"):
        raise BenchError("Screenshot could not be pressed")
    mark = capture_mark(run, n)
    peak = process_memory(pid)["VmHWM"]
    width, height = int(mark["width"]), int(mark["height"])
    image_kb = width * height * 4 / 1024
    state = wait_for_state(run, lambda st: not st.get("captureBusy") and st.get("status") == CAPTURE_SAVED,
                           "the saved capture's status")
    return {"n": n, "ms": round((float(mark["at"]) / 1000 - pressed) * 1000, 1), "width": width, "height": height,
            "png_kb": round(int(mark["bytes"]) / 1024, 1) if mark.get("bytes", "").isdigit() else None,
            "baseline_rss_mb": round(baseline / 1024, 1), "rss_at_press_mb": round(at_press / 1024, 1),
            "peak_rss_mb": round(peak / 1024, 1), "peak_over_baseline_mb": round((peak - baseline) / 1024, 1),
            "copies": round((peak - baseline) / image_kb, 2), "status": state.get("status")}


def capture_display():
    """An X server large enough for a 1,440 × 900 point view at scale 2, which the toolkit would
    otherwise shrink to fit the benchmark's screen."""
    try:
        return start_xvfb(screen="3200x2400x24")
    except HarnessError as error:
        raise BenchError("the capture's X server did not start") from error


def capture_run(session, args, size, display, captures=2):
    """One launch, signed in, with the browser panel on a bench tab: `captures` screenshots in turn."""
    name, scale, (width, height) = size
    run = Run(session, "vantu", args)
    run.env["DISPLAY"] = display
    run.env["GDK_SCALE"] = str(scale)
    # Every block past 128 KB is mapped on its own and returned when freed, so the peak counts
    # each copy of the image made during the capture, not heap left over from the start.
    run.env["GLIBC_TUNABLES"] = "glibc.malloc.mmap_threshold=131072"
    tree = run.start(every=0)
    result = {"size": name, "gdk_scale": scale, "run": run.id}
    try:
        run.wait_mark()
        run.watch.stop()
        run.wait_studio()
        # Signed in as the journeys are: the emulator's session cookies straight into the store.
        minted = session.control("/__control/session", variant="valid", format="json")
        for cookie in minted["cookies"]:
            if cookie["role"] != "expired":
                run.ask("test-command", {"name": "set-cookie", "cookieName": cookie["name"], "value": cookie["value"],
                                         "domain": cookie["domain"], "path": cookie["path"], "secure": True,
                                         "httpOnly": True})
        run.action("focus-browser")
        # The landing tab's own load finishes first, so it cannot replace the address typed next.
        wait_for_state(run, lambda st: len(st.get("tabs") or []) == 1 and not st["tabs"][0]["loading"],
                       "the browser panel's landing tab")
        run.ask("test-browser-command", {"name": "type-address", "text": tab_url(session, 1)})
        wait_for_state(run, lambda st: st["tabs"] and not st["tabs"][0]["loading"] and "/bench/tab" in
                       st["tabs"][0]["url"] and st["buttons"]["Screenshot"]["sensitive"] and
                       st.get("supportsPromptCapture"), "bench tab ready to capture")
        # The tab stands still, so the web view's own frames do not come and go during the capture.
        run.ask("test-browser-eval", {"script": "window.requestAnimationFrame = function () { return 0; };"
                                                " document.getAnimations().forEach(function (a) { a.cancel(); }); true"})
        result["view"] = capture_view(run, width, height)
        run.evaluate(CAPTURE_LISTENER.replace("RUN", json.dumps(run.id)))
        time.sleep(2)
        result["captures"] = []
        for n in range(1, captures + 1):
            result["captures"].append(capture_once(run, n))
            time.sleep(2)
        result["ui_rss_after_mb"] = round(process_memory(run.process.pid)["VmRSS"] / 1024, 1)
    finally:
        run.stop(tree)
    return result


def capture_e2e(session, args):
    """Screenshot → the page's lumaform-native-capture event, at two pixel sizes: time and peak memory."""
    runs = []
    xvfb, display = capture_display()
    try:
        for round_index in range(args.runs):
            for size in CAPTURE_SIZES if round_index % 2 == 0 else CAPTURE_SIZES[::-1]:
                try:
                    runs.append(dict(capture_run(session, args, size, display), round=round_index + 1))
                except (BenchError, subprocess.SubprocessError, OSError, KeyError, ValueError) as error:
                    runs.append({"size": size[0], "round": round_index + 1, "error": str(error)})
                log(f"capture round {round_index + 1} {size[0]}: {runs[-1]}")
    finally:
        xvfb.terminate()
        xvfb.wait(5)
    summary = {}
    for name, _, _ in CAPTURE_SIZES:
        mine = [r for r in runs if r["size"] == name and "error" not in r]
        if not mine:
            continue
        entry = {"pixels": f"{mine[0]['captures'][0]['width']}x{mine[0]['captures'][0]['height']}"}
        for which, pick in (("first", lambda r: r["captures"][:1]), ("later", lambda r: r["captures"][1:])):
            shots = [c for r in mine for c in pick(r)]
            if shots:
                entry[which] = {key: spread([c[key] for c in shots if c.get(key) is not None])
                                for key in ("ms", "peak_over_baseline_mb", "copies", "png_kb")
                                if any(c.get(key) is not None for c in shots)}
        summary[name] = entry
    return {"summary": summary, "runs": runs}

def summarise(results, hosts):
    summary = {}
    for host in hosts:
        runs = [r for r in results if r["host"] == host and "error" not in r]
        entry = {"runs": len(runs)}
        # Memory from the runs that had the engine's pages to themselves, when there are any.
        alone = [r for r in runs if not r.get("foreign_sharers")]
        entry["pss_runs"] = len(alone) or len(runs)
        for key, _, _ in METRICS + BRIDGE_METRICS:
            values = [r[key] for r in (alone or runs if key in ("pss_mb", "uss_mb") else runs) if r.get(key) is not None]
            if values:
                entry[key] = {"median": statistics.median(values), "min": min(values), "max": max(values)}
        summary[host] = entry
    return summary


def ratio(summary, host, other, key):
    try:
        a = summary[host][key]["median"]
        b = summary[other][key]["median"]
    except KeyError:
        return None
    return round(a / b, 2) if b else None


def goals(summary):
    rows = []

    def add(text, value, limit, unit="×"):
        if value is None:
            rows.append((text, "not measured", None))
        else:
            rows.append((text, f"{value}{unit} (goal ≤ {limit}{unit})", value <= limit))

    add("launch → load vs Chromium", ratio(summary, "vantu", "chromium", "load_ms"), 1.0)
    add("launch → load vs floor", ratio(summary, "vantu", "floor", "load_ms"), 1.05)
    add("PSS vs Chromium", ratio(summary, "vantu", "chromium", "pss_mb"), 0.65)
    add("PSS vs floor (same rendering policy)", ratio(summary, "vantu", "floor", "pss_mb"), 1.1)
    for key, text in (("cpu_after_s", "CPU in the 10 s after load"), ("cpu_idle_s", "CPU in the idle 10 s")):
        try:
            mine, theirs = summary["vantu"][key]["median"], summary["chromium"][key]["median"]
            rows.append((f"{text} vs Chromium", f"{mine:.2f} s vs {theirs:.2f} s (goal ≤)", mine <= theirs))
        except KeyError:
            rows.append((f"{text} vs Chromium", "not measured", None))
    try:
        burst = summary["vantu"]["burst_messages"]
        rows.append(("layout messages per burst of 1,000 mutations",
                     f"{burst['median']:g} (min {burst['min']}, max {burst['max']}; goal 1)", burst["max"] == 1))
    except KeyError:
        rows.append(("layout messages per burst", "not measured", None))
    try:
        idle = summary["vantu"]["idle_messages"]
        changes = summary["vantu"]["idle_page_changes"]
        rows.append(("layout messages while idle",
                     f"{idle['median']:g} for {changes['median']:g} page changes (max {idle['max']}; goal: equal)",
                     idle["max"] <= changes["max"]))
    except KeyError:
        rows.append(("layout messages while idle", "not measured", None))
    return rows


def fmt(value, unit):
    if unit == "ms":
        return f"{value:.0f}"
    if unit == "MB":
        return f"{value:.0f}"
    if unit == "s":
        return f"{value:.2f}"
    return f"{value:g}"


def markdown(report):
    summary, hosts = report["summary"], report["hosts"]
    lines = [f"# Benchmark {report['date']} ({report['commit']})", "",
             f"{report['runs_per_host']} alternating runs per host, medians with min–max; Vantu's idle period "
             f"{report['idle_seconds']:g} s; the page changes itself every {report.get('page_every_s', 10):g} s"
             + (f"; {report['load_jobs']} cores kept busy by a CPU-bound job throughout" if report.get("load_jobs") else "")
             + f". Machine: {report['machine']['cpu']}, {report['machine']['cores']} cores, "
             f"GPU render node: {report['machine']['render_node']}. WebKitGTK {report['machine']['webkitgtk']}, "
             f"GTK {report['machine']['gtk']}, {report['machine']['chromium'] or 'no Chromium'}.", ""]
    header = "| host | " + " | ".join(f"{text} ({unit})" for _, text, unit in METRICS) + " |"
    lines += [header, "|---|" + "---:|" * len(METRICS)]
    for host in hosts:
        entry = summary.get(host, {})
        cells = []
        for key, _, unit in METRICS:
            m = entry.get(key)
            cells.append(f"{fmt(m['median'], unit)} ({fmt(m['min'], unit)}–{fmt(m['max'], unit)})" if m else "–")
        lines.append(f"| {HOSTS[host][0]} | " + " | ".join(cells) + " |")
    lines.append("")
    others = [h for h in ("floor", "chromium") if h in summary]
    if "vantu" in summary and others:
        lines += ["Ratios of Vantu's medians:", "", "| metric | " + " | ".join(f"÷ {HOSTS[h][0]}" for h in others) + " |",
                  "|---|" + "---:|" * len(others)]
        for key, text, _ in METRICS:
            lines.append(f"| {text} | " + " | ".join(str(ratio(summary, "vantu", h, key) or "–") for h in others) + " |")
        lines.append("")
    bridge = summary.get("vantu", {})
    if any(k in bridge for k, _, _ in BRIDGE_METRICS):
        lines += ["Vantu's bridge:", "", "| | median (min–max) |", "|---|---:|"]
        for key, text, unit in BRIDGE_METRICS:
            m = bridge.get(key)
            if m:
                lines.append(f"| {text} | {fmt(m['median'], unit)} ({fmt(m['min'], unit)}–{fmt(m['max'], unit)}) |")
        lines.append("")
    steps = [("display_connected_ms", "display connected"), ("network_process_up_ms", "network process up"),
             ("web_process_up_ms", "web process up"), ("navigation_start_ms", "navigation start"),
             ("request_sent_ms", "request sent"), ("response_start_ms", "response starts"),
             ("response_end_ms", "response ends"), ("load_end_ms", "load end")]
    paths = {h: [r["path_to_load"] for r in report["results"] if r["host"] == h and r.get("path_to_load")]
             for h in hosts}
    if any(paths.values()):
        lines += ["The path to load: milliseconds after the process started, medians (min–max):", "",
                  "| step | " + " | ".join(HOSTS[h][0] for h in hosts if paths[h]) + " |",
                  "|---|" + "---:|" * sum(1 for h in hosts if paths[h])]
        for key, text in steps:
            cells = []
            for h in hosts:
                if not paths[h]:
                    continue
                values = [p[key] for p in paths[h] if p.get(key) is not None]
                cells.append(f"{statistics.median(values):.0f} ({min(values):.0f}–{max(values):.0f})" if values else "–")
            lines.append(f"| {text} | " + " | ".join(cells) + " |")
        lines.append("")
    own = {h: [r["startup_steps_ms"] for r in report["results"] if r["host"] == h and r.get("startup_steps_ms")]
           for h in hosts}
    for h in hosts:
        if not own[h]:
            continue
        names = list(own[h][0])
        lines += [f"{HOSTS[h][0]}: its main thread's steps, milliseconds after the process started, and each "
                  "step's cost (since the step before), medians (min–max):", "",
                  "| step | at | cost |", "|---|---:|---:|"]
        previous = None
        for name in names:
            at = [s[name] for s in own[h] if name in s]
            cost = [s[name] - (s[previous] if previous else 0) for s in own[h] if name in s and (not previous or previous in s)]
            lines.append(f"| {name} | {statistics.median(at):.0f} ({min(at):.0f}–{max(at):.0f}) | "
                         f"{statistics.median(cost):.0f} ({min(cost):.0f}–{max(cost):.0f}) |")
            previous = name
        lines.append("")
    lines += ["Goals:", "", "| goal | today | reached |", "|---|---|---|"]
    for text, value, reached in report["goals"]:
        lines.append(f"| {text} | {value} | {'yes' if reached else 'no' if reached is False else '–'} |")
    trace = report.get("idle_trace")
    if trace and "error" not in trace:
        lines += ["", f"Idle trace of Vantu's main loop ({trace['seconds']} s from load + 20 s): "
                      f"{trace['main_loop_bursts']} bursts of wake-ups (at {trace['main_loop_burst_times_s']} s) "
                      f"for {trace['page_changes']} changes of the page; main-loop polls with a pending timer: "
                      f"{trace['main_loop_timer_timeouts_ms'] or 'none'} (timeout ms: count)."]
    elif trace:
        lines += ["", f"Idle trace failed: {trace['error']}"]
    shared = [r for r in report["results"] if r.get("foreign_sharers")]
    if shared:
        counts = ", ".join(f"{HOSTS[h][0]} {summary[h].get('pss_runs')} of {summary[h].get('runs')}" for h in hosts
                           if h in summary)
        lines += ["", f"{len(shared)} of {len(report['results'])} runs had other processes of the same engine on the "
                      "machine while their memory was read: pages those share no longer count as this host's alone, "
                      f"so PSS and private memory read low. Memory medians come from the other runs: {counts}."]
    failures = [r for r in report["results"] if "error" in r]
    if failures:
        lines += ["", "Failed runs:", ""] + [f"- {r['host']}: {r['error']}" for r in failures]
    return "\n".join(lines) + "\n"


def compare(paths):
    """Medians of two or more result files side by side."""
    reports = []
    for path in paths:
        with open(path) as f:
            reports.append(json.load(f))
    hosts = []
    for report in reports:
        hosts += [h for h in report["hosts"] if h not in hosts]
    lines = ["| host | metric | " + " | ".join(f"{r['date']} ({r['commit']})" for r in reports) + " |",
             "|---|---|" + "---:|" * len(reports)]
    for host in hosts:
        for key, text, unit in METRICS + BRIDGE_METRICS:
            cells = []
            for report in reports:
                m = report["summary"].get(host, {}).get(key)
                cells.append(f"{fmt(m['median'], unit)} ({fmt(m['min'], unit)}–{fmt(m['max'], unit)})" if m else "–")
            if any(c != "–" for c in cells):
                lines.append(f"| {HOSTS.get(host, (host,))[0]} | {text} | " + " | ".join(cells) + " |")
    print("\n".join(lines))


def machine(args):
    def out(command):
        try:
            return subprocess.run(command, capture_output=True, text=True, timeout=20).stdout.strip()
        except (OSError, subprocess.TimeoutExpired):
            return ""
    cpu = ""
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    nodes = [n for n in (os.listdir("/dev/dri") if os.path.isdir("/dev/dri") else []) if n.startswith("renderD")]
    return {
        "cpu": cpu, "cores": os.cpu_count(), "kernel": platform.release(),
        "memory_mb": os.sysconf("SC_PHYS_PAGES") * os.sysconf("SC_PAGE_SIZE") // 2**20,
        "render_node": ", ".join(nodes) or "none",
        "webkitgtk": out(["pkg-config", "--modversion", "webkitgtk-6.0"]),
        "gtk": out(["pkg-config", "--modversion", "gtk4"]),
        "chromium": out([args.chromium, "--version"]) if args.chromium else "",
    }


# Native requests: Vantu's own HTTP client against curl on one reused connection

NATIVE_REQUESTS = 20
NATIVE_BOOKMARKS = 50
# The largest capture the app uploads (its 20 MB limit, which the emulator's backend also takes).
NATIVE_UPLOAD_BYTES = 20 * 1024 * 1024
NATIVE_PATHS = {"bookmarks": "/api/v1/desktop/bookmarks", "poll": "/api/v1/desktop/sign-in",
                "upload": "/api/v1/production/resources"}
# Headers each client adds of its own accord; the others are copied from Vantu's request to curl's.
NATIVE_OWN_HEADERS = {"host", "content-length"}


def native_upload_file(directory):
    """A body the backend takes as a PNG (signature and header chunk), the rest random bytes."""
    path = os.path.join(directory, "upload.png")
    head = b"\x89PNG\r\n\x1a\n" + b"\x00\x00\x00\x0dIHDR" + (2880).to_bytes(4, "big") + (1800).to_bytes(4, "big")
    with open(path, "wb") as f:
        f.write(head + os.urandom(NATIVE_UPLOAD_BYTES - len(head)))
    return path


def native_attempt(session):
    """A sign-in attempt waiting for the browser, as the app's poll finds it: (id, verifier)."""
    verifier = uuid.uuid4().hex + uuid.uuid4().hex
    challenge = hashlib.sha256(verifier.encode()).hexdigest()
    session.control("/__control/sign-in/ttl", seconds=3600)
    connection = http.client.HTTPSConnection("127.0.0.1", session.port, context=session.tls, timeout=10)
    body = json.dumps({"action": "start", "challenge": challenge, "transport": "browser", "mode": "sign-in"})
    connection.request("POST", NATIVE_PATHS["poll"], body, {"Content-Type": "application/json"})
    reply = connection.getresponse()
    answer = json.loads(reply.read().decode())
    connection.close()
    if reply.status != 200:
        raise BenchError(f"the sign-in attempt did not start: {answer}")
    return answer["id"], verifier


def native_log(session, kind):
    """The emulator's records of the requests on `kind`'s path since the last call."""
    entries = session.control("/__control/requests", path=NATIVE_PATHS[kind]) or []
    session.control("/__control/requests", clear=1)
    return entries


def native_vantu(run, kind, count, attempt, upload):
    answer = run.ask("test-timed-requests", {"kind": kind, "count": count, "attempt": attempt[0],
                                             "verifier": attempt[1], "file": upload}, timeout=60 + count * 10)
    if "error" in answer:
        raise BenchError(f"Vantu's {kind} requests failed: {answer['error']}")
    return [round(d, 3) for d in answer["durationsMs"]]


def native_curl(session, kind, count, template, upload):
    """`count` transfers in one curl process after one that opens the connection; each one's time
    and whether it connected."""
    url = session.origin.rstrip("/") + NATIVE_PATHS[kind]
    form = "%{time_total} %{num_connects} %{http_code} %{http_version}\\n"
    # Only the headers Vantu sent: none of curl's own, and no Expect: 100-continue before a large body.
    headers = ["-H", "Accept:", "-H", "User-Agent:", "-H", "Expect:"]
    for name, value in template["headers"].items():
        if name.lower() not in NATIVE_OWN_HEADERS:
            headers += ["-H", f"{name}: {value}"]
    method = template["method"]
    if kind == "upload":
        body = ["--data-binary", "@" + upload]
    elif kind == "poll":
        body = ["--data-binary", template["body"]]
    else:
        body = []
    version = {"1.1": "--http1.1", "2": "--http2"}.get(template["httpVersion"], "--http1.1")
    command = ["curl"]
    for index in range(count + 1):
        # Each transfer after --next starts from no options; the connection stays with the process.
        if index:
            command.append("--next")
        command += ["--cacert", session.cert, version, "-s", "-o", "/dev/null", "-w", form, "-X", method]
        command += headers + body + [url]
    out = subprocess.run(command, capture_output=True, text=True, timeout=60 + count * 10)
    lines = [line.split() for line in out.stdout.splitlines() if line.strip()]
    if out.returncode != 0 or len(lines) != count + 1 or any(line[2][0] != "2" for line in lines):
        raise BenchError(f"curl's {kind} requests failed ({out.returncode}): {out.stdout} {out.stderr}")
    measured = lines[1:]
    return ([round(float(line[0]) * 1000, 3) for line in measured], sum(int(line[1]) for line in measured),
            sorted({line[3] for line in lines}))


def native_template(session, kind, attempt):
    """Vantu's last request on `kind`'s path as the emulator received it."""
    entry = session.control("/__control/last-request", path=NATIVE_PATHS[kind])
    template = {"method": entry["method"], "headers": entry["headers"], "bodySha256": entry["bodySha256"]}
    if kind == "poll":
        # The app's encoder writes the keys in order, without spaces.
        template["body"] = json.dumps({"action": "poll", "id": attempt[0], "verifier": attempt[1]},
                                      separators=(",", ":"))
    return template


def native_same(session, kind, template):
    """Whether curl's last request matched Vantu's: method, headers (but the clients' own) and body."""
    entry = session.control("/__control/last-request", path=NATIVE_PATHS[kind])
    mine = {k.lower(): v for k, v in template["headers"].items() if k.lower() not in NATIVE_OWN_HEADERS}
    theirs = {k.lower(): v for k, v in entry["headers"].items() if k.lower() not in NATIVE_OWN_HEADERS}
    return entry["method"] == template["method"] and mine == theirs and entry["bodySha256"] == template["bodySha256"]


def native(session, args):
    """20 sequential bookmarks lists, 20 sign-in polls and one 20 MB capture upload through Vantu's
    own client, then through curl on one reused connection, alternating."""
    if not shutil.which("curl"):
        raise BenchError("curl is not installed")
    run = Run(session, "vantu", args)
    tree = run.start(every=0)
    rounds, seen = [], set()
    result = {"requests_per_series": NATIVE_REQUESTS, "upload_bytes": NATIVE_UPLOAD_BYTES,
              "bookmarks_in_list": NATIVE_BOOKMARKS}
    try:
        run.wait_mark()
        run.watch.stop()
        # Signed in as the journeys are: a minted session cookie in the workspace's store.
        cookie = next(c for c in session.control("/__control/session", variant="valid", format="json")["cookies"]
                      if c["role"] == "valid")
        answer = run.ask("test-command", {"name": "set-cookie", "cookieName": cookie["name"], "value": cookie["value"],
                                          "domain": cookie["domain"], "path": "/", "secure": True, "httpOnly": True})
        if not answer.get("done"):
            raise BenchError("the session cookie was not stored")
        session.control("/__control/bookmarks/seed", session=cookie["value"], count=NATIVE_BOOKMARKS)
        attempt = native_attempt(session)
        upload = native_upload_file(run.home)
        # One request of each kind first: it opens Vantu's connection, and curl copies its headers.
        templates, warm = {}, {}
        session.control("/__control/requests", clear=1)
        for kind in NATIVE_PATHS:
            native_vantu(run, kind, 1, attempt, upload)
            templates[kind] = native_template(session, kind, attempt)
            warm[kind] = native_log(session, kind)
            templates[kind]["httpVersion"] = warm[kind][-1]["httpVersion"]
            seen.update(e["connection"] for e in warm[kind])
        result["warm_up_connections"] = len(seen)
        result["http_version"] = sorted({e["httpVersion"] for entries in warm.values() for e in entries})
        result["same_requests"] = {}
        for round_index in range(args.runs):
            order = ["vantu", "curl"] if round_index % 2 == 0 else ["curl", "vantu"]
            entry = {"round": round_index + 1, "order": order}
            for host in order:
                for kind in NATIVE_PATHS:
                    count = 1 if kind == "upload" else NATIVE_REQUESTS
                    if host == "vantu":
                        durations = native_vantu(run, kind, count, attempt, upload)
                        log_entries = native_log(session, kind)
                        connections = {e["connection"] for e in log_entries}
                        figures = {"ms": durations, "connections_used": len(connections),
                                   "connections_opened": len(connections - seen),
                                   "requests_seen": len(log_entries)}
                        seen.update(connections)
                    else:
                        durations, connects, versions = native_curl(session, kind, count, templates[kind], upload)
                        result["same_requests"][kind] = native_same(session, kind, templates[kind])
                        log_entries = native_log(session, kind)
                        figures = {"ms": durations, "connections_opened": connects, "http_version": versions,
                                   "connections_used": len({e["connection"] for e in log_entries}),
                                   "requests_seen": len(log_entries)}
                    entry[f"{host}_{kind}"] = figures
            log(f"native round {round_index + 1}: " + ", ".join(
                f"{k} median {statistics.median(v['ms']):.2f} ms" for k, v in entry.items() if isinstance(v, dict)))
            rounds.append(entry)
        if run.process.poll() is not None:
            raise BenchError(f"Vantu exited with {run.process.returncode} during the measurement")
    finally:
        run.stop(tree)
    result["summary"] = native_summary(rounds)
    result["rounds"] = rounds
    return result


def native_summary(rounds):
    summary = {}
    for kind in NATIVE_PATHS:
        figures = {}
        for host in ("vantu", "curl"):
            every = [ms for r in rounds for ms in r[f"{host}_{kind}"]["ms"]]
            figures[f"{host}_ms"] = spread(every)
            figures[f"{host}_connections_opened"] = sum(r[f"{host}_{kind}"]["connections_opened"] for r in rounds)
            figures[f"{host}_connections_used_per_series"] = spread(
                [r[f"{host}_{kind}"]["connections_used"] for r in rounds])
        # The ratio of each round's medians, then their median and spread.
        figures["ratio"] = spread([statistics.median(r[f"vantu_{kind}"]["ms"]) / statistics.median(r[f"curl_{kind}"]["ms"])
                                   for r in rounds])
        figures["ratio_of_medians"] = round(figures["vantu_ms"]["median"] / figures["curl_ms"]["median"], 3)
        figures["goal"] = 1.2
        summary[kind] = figures
    return summary


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.environ.get("VANTU_BENCH_BUILD_DIR", os.path.join(ROOT, "build-bench")))
    parser.add_argument("--runs", type=int, default=5, help="runs per host (default 5)")
    parser.add_argument("--idle-seconds", type=float, default=60, help="Vantu's idle period for layout messages")
    parser.add_argument("--quick", action="store_true", help="2 runs per host, a 20 s idle period, no idle trace")
    parser.add_argument("--hosts", default=",".join(DEFAULT_HOSTS),
                        help="comma-separated, of: " + ", ".join(HOSTS))
    parser.add_argument("--no-trace", action="store_true", help="skip the strace of an idle Vantu")
    parser.add_argument("--chromium-flag", action="append", default=[], help="an extra flag for Chromium")
    parser.add_argument("--out", default=os.path.join(HERE, "results"))
    parser.add_argument("--page-every", type=float, default=10, metavar="SECONDS",
                        help="how often the page changes itself while idle (default 10)")
    parser.add_argument("--alt-build", help="another build directory, measured as the host vantu-alt")
    parser.add_argument("--env", action="append", default=[], metavar="NAME=VALUE",
                        help="an environment variable for every host (for experiments)")
    parser.add_argument("--pointer", help="X,Y: where the pointer rests during the runs (default: the screen's centre, over the page)")
    parser.add_argument("--keep", action="store_true", help="keep the run directories (logs) in /tmp")
    parser.add_argument("--soak", type=float, metavar="MINUTES",
                        help="only the long session: Vantu's studio with a layout change every second")
    parser.add_argument("--tabs", action="store_true",
                        help="only the tab curve: the browser panel with 1, 6 and 12 tabs, Chromium's tabs beside it")
    parser.add_argument("--tabs-vantu-only", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--tab-sites", type=int, choices=(1, 2), default=1,
                        help="2: every other tab on another site, for the process model")
    parser.add_argument("--tab-cpu-seconds", type=float, default=10, help="CPU window of the tab curve (default 10)")
    parser.add_argument("--windows", action="store_true", help="only the window curve: three editor windows")
    parser.add_argument("--idle-minute", type=float, metavar="SECONDS", nargs="?", const=60,
                        help="only the idle minute: tree CPU on a page that never changes, and Vantu's wake-ups")
    parser.add_argument("--capture-e2e", action="store_true",
                        help="only the screenshot, end to end: 1280×840 and 2880×1800 captures, time and peak memory")
    parser.add_argument("--cold-warm", action="store_true",
                        help="only start-up with a fresh profile and with the profile of the run before")
    parser.add_argument("--load", type=int, default=0, metavar="N",
                        help="keep N cores busy with a fixed CPU-bound job during the runs (default 0)")
    parser.add_argument("--native", action="store_true",
                        help="only Vantu's native requests against curl on one reused connection")
    parser.add_argument("--report", metavar="RESULT.json", help="summarise a result file again and rewrite its table")
    parser.add_argument("--compare", nargs="+", metavar="RESULT.json", help="print earlier results side by side, run nothing")
    args = parser.parse_args()
    if args.compare:
        compare(args.compare)
        return 0
    if args.report:
        with open(args.report) as f:
            report = json.load(f)
        report["summary"] = summarise(report["results"], report["hosts"])
        report["goals"] = goals(report["summary"])
        with open(args.report, "w") as f:
            json.dump(report, f, indent=1, ensure_ascii=False)
            f.write("\n")
        text = markdown(report)
        with open(args.report[:-len(".json")] + ".md" if args.report.endswith(".json") else args.report + ".md", "w") as f:
            f.write(text)
        print(text)
        return 0
    if args.quick:
        args.runs, args.idle_seconds, args.no_trace = min(args.runs, 2), min(args.idle_seconds, 20), True
    hosts = [h.strip() for h in args.hosts.split(",") if h.strip()]
    unknown = [h for h in hosts if h not in HOSTS]
    if unknown:
        parser.error("unknown host " + ", ".join(unknown))
    args.chromium = shutil.which("chromium")
    if "chromium" in hosts and not args.chromium:
        log("Chromium is not installed; measuring without it.")
        hosts.remove("chromium")

    become_subreaper()
    args.chromium = shutil.which("chromium")
    if args.soak:
        return extra(args, "soak", lambda session: soak(session, args))
    if args.tab_sites == 2:
        MIXED_SITES.append(True)
    if args.tabs:
        return extra(args, "tabs", lambda session: tabs(session, args))
    if args.windows:
        return extra(args, "windows", lambda session: windows(session, args))
    if args.native:
        return extra(args, "native", lambda session: native(session, args))
    extra_hosts = [h.strip() for h in args.hosts.split(",") if h.strip() and (h.strip() != "chromium" or args.chromium)]
    if args.idle_minute:
        return extra(args, "idle", lambda session: idle_minute(session, args, extra_hosts))
    if args.cold_warm:
        return extra(args, "cold-warm", lambda session: cold_warm(session, args, extra_hosts))
    if args.capture_e2e:
        return extra(args, "capture-e2e", lambda session: capture_e2e(session, args))
    session = Session(args.build, args.keep)
    results = []
    trace = None
    cpu_load = CpuLoad(args.load)
    try:
        args.spki = spki_hash(session.cert)
        session.warm_up()
        if args.pointer:
            session.pointer(*args.pointer.split(","))
        for round_index in range(args.runs):
            # Alternating, and each host leads a round in turn.
            order = hosts[round_index % len(hosts):] + hosts[:round_index % len(hosts)]
            for host in order:
                run = Run(session, host, args)
                try:
                    result = run.measure()
                except (BenchError, subprocess.SubprocessError, OSError, KeyError, ValueError) as error:
                    result = {"host": host, "run": run.id, "error": str(error)}
                result["round"] = round_index + 1
                results.append(result)
                shown = {k: result.get(k) for k in ("load_ms", "pss_mb", "cpu_after_s", "cpu_idle_s",
                                                    "burst_messages", "idle_messages", "idle_page_changes", "error")
                         if k in result}
                log(f"round {round_index + 1} {host}: {shown}")
        if not args.no_trace and "vantu" in hosts and shutil.which("strace"):
            try:
                trace = trace_idle(session, args)
            except (BenchError, subprocess.SubprocessError, OSError) as error:
                trace = {"error": str(error)}
    finally:
        cpu_load.close()
        session.close()

    commit = subprocess.run(["git", "-C", ROOT, "rev-parse", "--short", "HEAD"], capture_output=True,
                            text=True).stdout.strip() or "unknown"
    dirty = bool(subprocess.run(["git", "-C", ROOT, "status", "--porcelain", "--untracked-files=no"],
                                capture_output=True, text=True).stdout.strip())
    now = datetime.datetime.now()
    summary = summarise(results, hosts)
    report = {
        "date": now.strftime("%Y-%m-%d %H:%M"), "commit": commit + ("+changes" if dirty else ""),
        "machine": machine(args), "hosts": hosts, "runs_per_host": args.runs, "idle_seconds": args.idle_seconds,
        "page_every_s": args.page_every, "load_jobs": args.load, "summary": summary, "results": results, "idle_trace": trace,
    }
    report["goals"] = goals(summary)
    os.makedirs(args.out, exist_ok=True)
    stem = os.path.join(args.out, now.strftime("%Y-%m-%d-%H%M") + ("-load%d" % args.load if args.load else "")
                        + "-" + commit)
    with open(stem + ".json", "w") as f:
        json.dump(report, f, indent=1, ensure_ascii=False)
        f.write("\n")
    text = markdown(report)
    with open(stem + ".md", "w") as f:
        f.write(text)
    print(text)
    log(f"Results: {stem}.json and {stem}.md")
    return 0 if not any("error" in r for r in results) else 1


class CpuLoad:
    """N copies of one fixed CPU-bound job, kept running for as long as the measurement runs, the
    same for every host (`--load N`): start-up on a machine that is busy with something else."""

    def __init__(self, jobs):
        self.jobs = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(jobs)]
        if self.jobs:
            time.sleep(1.0)  # let them take their cores before the first launch

    def close(self):
        for job in self.jobs:
            job.kill()
            job.wait()


def extra(args, name, measure):
    """One of the growth measurements on its own: its figures go to bench/results/DATE-NAME-COMMIT."""
    # The commit measured is the one checked out when the measurement starts.
    commit = subprocess.run(["git", "-C", ROOT, "rev-parse", "--short", "HEAD"], capture_output=True,
                            text=True).stdout.strip() or "unknown"
    session = Session(args.build, args.keep)
    cpu_load = CpuLoad(args.load)
    try:
        args.spki = spki_hash(session.cert)
        session.warm_up()
        load = os.getloadavg()
        result = measure(session)
    finally:
        cpu_load.close()
        session.close()
    now = datetime.datetime.now()
    report = {"date": now.strftime("%Y-%m-%d %H:%M"), "commit": commit, "measurement": name,
              "machine": machine(args), "load_jobs": args.load, "load_average_at_start": [round(x, 2) for x in load],
              "load_average_at_end": [round(x, 2) for x in os.getloadavg()], "result": result}
    os.makedirs(args.out, exist_ok=True)
    path = os.path.join(args.out, now.strftime("%Y-%m-%d-%H%M") + f"-{name}-" + commit + ".json")
    with open(path, "w") as f:
        json.dump(report, f, indent=1, ensure_ascii=False)
        f.write("\n")
    print(json.dumps({k: v for k, v in result.items() if k not in ("samples", "runs")}, indent=1,
                     ensure_ascii=False))
    log(f"Results: {path}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
