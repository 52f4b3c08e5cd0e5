"""Reads the running application the way a screen reader does: through the AT-SPI tree.

An accessible session starts the accessibility bus next to its private session bus and lets the
application export its tree there (the other journeys turn that off). The tree is read with the
distribution's AT-SPI bindings, which connect once per process: one accessible session per
journey module.
"""

import os
import re
import signal
import subprocess

from harness import WAIT, HarnessError, Session, wait_for

BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"

# Roles a user operates; each needs a name a screen reader can say.
CONTROL_ROLES = {
    "push button", "toggle button", "check box", "radio button", "menu item", "check menu item",
    "radio menu item", "page tab", "entry", "password text", "combo box", "spin button", "slider",
    "switch", "link",
}
# Where a page's own tree begins: its content is the page's business, not the application's.
DOCUMENT_ROLES = {"document web", "document frame"}
TYPE_NAME = re.compile(r"^(Gtk|Adw|WebKit|Vantu)[A-Z][A-Za-z]*$")
ROLE_SPELLINGS = {"button": "push button"}
DIALOG_ROLES = {"dialog", "alert", "alert dialog", "file chooser"}


class AccessibleSession(Session):
    """A session whose application exports its accessibility tree on a bus of its own."""

    def _start_bus(self):
        super()._start_bus()
        env = {k: v for k, v in os.environ.items() if not k.startswith(("DBUS_", "AT_SPI", "XDG_RUNTIME"))}
        env.update({"DBUS_SESSION_BUS_ADDRESS": self.bus_address, "DISPLAY": self.display})
        runtime = os.path.join(self.root, "a11y-runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env["XDG_RUNTIME_DIR"] = runtime
        # Its own process group: the launcher's bus and registry end with it.
        self.launcher = subprocess.Popen([BUS_LAUNCHER, "--launch-immediately", "--a11y=1"], env=env,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                         start_new_session=True)
        self.processes.append(self.launcher)

        def address():
            result = subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                                     "/org/a11y/bus", "--method", "org.a11y.Bus.GetAddress"],
                                    env=env, capture_output=True, text=True, timeout=WAIT.tool)
            out = result.stdout.strip()
            return out[2:-3] if result.returncode == 0 and out.startswith("('") else None
        self.a11y_address = wait_for(address, WAIT.load, what="the accessibility bus")

    def env(self):
        env = super().env()
        env.pop("GTK_A11Y", None)
        env.pop("NO_AT_BRIDGE", None)
        env["AT_SPI_BUS_ADDRESS"] = self.a11y_address
        return env

    def close(self):
        launcher = getattr(self, "launcher", None)
        super().close()
        if launcher is not None:
            try:
                os.killpg(launcher.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass


class Tree:
    """The application's accessibility tree, read through pyatspi."""

    def __init__(self, session):
        # The bindings find their bus once, from this process's environment.
        os.environ["AT_SPI_BUS_ADDRESS"] = session.a11y_address
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = session.bus_address
        os.environ["DISPLAY"] = session.display
        import pyatspi
        self.pyatspi = pyatspi
        self.session = session

    def application(self):
        desktop = self.pyatspi.Registry.getDesktop(0)
        pid = self.session.app.pid
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:
                continue
        return None

    def window(self, title):
        """The application's top-level window titled `title`."""
        def find():
            app = self.application()
            if app is None:
                return None
            for i in range(app.childCount):
                child = app.getChildAtIndex(i)
                if child is not None and child.name == title:
                    return child
            return None
        return wait_for(find, WAIT.load, what=f"the accessible window {title!r}")

    def dialog(self, heading):
        """The alert headed `heading`: a window of its own with older libadwaita, a dialog inside
        its window with newer ones."""
        def find():
            app = self.application()
            if app is None:
                return None
            for node, _ in self.walk(app):
                if self.role(node) not in DIALOG_ROLES:
                    continue
                if node.name == heading or self.nodes(node, "label", heading, showing=False):
                    return node
            return None
        return wait_for(find, WAIT.load, what=f"the accessible alert {heading!r}")

    def windows(self):
        app = self.application()
        return [app.getChildAtIndex(i).name for i in range(app.childCount)] if app else []

    @staticmethod
    def role(node):
        # Newer AT-SPI spells the push button "button"; one spelling keeps the checks the same.
        name = node.getRoleName()
        return ROLE_SPELLINGS.get(name, name)

    def states(self, node):
        state = node.getState()
        names = {
            "showing": self.pyatspi.STATE_SHOWING, "focused": self.pyatspi.STATE_FOCUSED,
            "selected": self.pyatspi.STATE_SELECTED, "checked": self.pyatspi.STATE_CHECKED,
            "sensitive": self.pyatspi.STATE_SENSITIVE, "focusable": self.pyatspi.STATE_FOCUSABLE,
            "selectable": self.pyatspi.STATE_SELECTABLE, "visible": self.pyatspi.STATE_VISIBLE,
            "pressed": self.pyatspi.STATE_PRESSED, "checkable": self.pyatspi.STATE_CHECKABLE,
        }
        return {name for name, value in names.items() if state.contains(value)}

    def walk(self, node, into_documents=False, limit=4000):
        """Every node under `node` (itself first) as (node, path of roles); a page's document is
        listed but not entered unless `into_documents`."""
        out = []
        stack = [(node, ())]
        while stack and len(out) < limit:
            current, path = stack.pop()
            if current is None:
                continue
            try:
                role = self.role(current)
                count = current.childCount
            except Exception:
                continue
            out.append((current, path + (role,)))
            if role in DOCUMENT_ROLES and not into_documents:
                continue
            children = []
            for i in range(count):
                try:
                    children.append(current.getChildAtIndex(i))
                except Exception:
                    pass
            stack.extend((child, path + (role,)) for child in reversed(children))
        return out

    def name(self, node):
        """The node's accessible name. Newer toolkits leave a menu's entries unnamed and let their
        label speak for them, which screen readers read as the entry's name."""
        own = node.name or ""
        if own or "menu item" not in self.role(node):
            return own
        return " ".join(n.name for n, _ in self.walk(node)[1:] if self.role(n) == "label" and n.name)

    def describe(self, node):
        return {"role": self.role(node), "name": self.name(node), "description": node.description or "",
                "states": sorted(self.states(node))}

    def nodes(self, root, role=None, name=None, showing=True):
        """The nodes under `root` with that role and name (either left out: any)."""
        found = []
        for node, _ in self.walk(root):
            if role is not None and self.role(node) != role:
                continue
            if name is not None and self.name(node) != name:
                continue
            if showing and "showing" not in self.states(node):
                continue
            found.append(node)
        return found

    def node(self, root, role, name, showing=True):
        found = self.nodes(root, role, name, showing)
        if not found:
            raise HarnessError(f"no {role} named {name!r}")
        return found[0]

    def controls(self, root):
        """The controls shown under `root`."""
        return [node for node, _ in self.walk(root)
                if self.role(node) in CONTROL_ROLES and "visible" in self.states(node)]

    def unnamed_controls(self, root):
        """Controls shown under `root` without a name of their own, with their path of roles.
        Older toolkits fall back to the widget's type name ("GtkButton"), which names nothing."""
        missing = []
        for node, path in self.walk(root):
            role = self.role(node)
            name = self.name(node).strip()
            if role not in CONTROL_ROLES or (name and not TYPE_NAME.match(name)):
                continue
            if "visible" not in self.states(node):
                continue
            missing.append({"role": role, "path": " > ".join(path), "description": node.description or ""})
        return missing

    def focused(self, root):
        """The focused node under `root`, described, or None."""
        for node, _ in self.walk(root):
            if "focused" in self.states(node):
                return self.describe(node)
        return None

    def texts(self, root):
        """The names and text of everything under `root`, page content included."""
        out = []
        for node, _ in self.walk(root, into_documents=True, limit=20000):
            if node.name:
                out.append(node.name)
            try:
                text = node.queryText()
                out.append(text.getText(0, min(text.characterCount, 2000)))
            except Exception:
                pass
        return out
