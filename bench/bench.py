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
from harness import private_env, start_session_bus, start_xvfb  # noqa: E402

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
    def action(self, name, parameter):
        arg = "[<'" + parameter.replace("\\", "\\\\").replace("'", "\\'") + "'>]"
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

    def measure(self):
        session = self.session
        session.control("/__control/clear")
        session.control("/__control/fault", path="/desktop", status=302, location=f"/bench/studio?run={self.id}&every={self.args.page_every:g}")
        session.control("/__control/requests", clear=1)
        output = open(os.path.join(self.home, "output.log"), "wb")
        launched = time.time()
        command = self.command()
        self.process = subprocess.Popen(command, env=self.env, stdout=output, stderr=subprocess.STDOUT)
        tree = Tree(self.process.pid, adopt=self.programs(command))
        result = {"host": self.name, "run": self.id}
        try:
            mark = self.wait_mark(tree)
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
            tree.stop()
            output.close()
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


# Summary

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
             f"{report['idle_seconds']:g} s; the page changes itself every {report.get('page_every_s', 10):g} s. Machine: {report['machine']['cpu']}, {report['machine']['cores']} cores, "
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
    session = Session(args.build, args.keep)
    results = []
    trace = None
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
        "page_every_s": args.page_every, "summary": summary, "results": results, "idle_trace": trace,
    }
    report["goals"] = goals(summary)
    os.makedirs(args.out, exist_ok=True)
    stem = os.path.join(args.out, now.strftime("%Y-%m-%d-%H%M") + "-" + commit)
    with open(stem + ".json", "w") as f:
        json.dump(report, f, indent=1, ensure_ascii=False)
        f.write("\n")
    text = markdown(report)
    with open(stem + ".md", "w") as f:
        f.write(text)
    print(text)
    log(f"Results: {stem}.json and {stem}.md")
    return 0 if not any("error" in r for r in results) else 1


if __name__ == "__main__":
    sys.exit(main())
