"""The agent bridge's submenu and setup in the real application: a runtime named node that records
what it was started with, chosen through the real file choosers."""

import os
import unittest

from harness import HarnessError, fake_agent_kit, wait_for
from shell_harness import ShellJourney

KEY = "lmf_" + "e2eKey-_" * 5 + "ab"

NODE = """#!/bin/sh
d=$(dirname "$0")
# The kit finishes its requests and ends once its input closes, whatever signal comes first.
trap '' TERM
tr '\\0' '\\n' < /proc/$$/environ > "$d/environment.tmp" && mv "$d/environment.tmp" "$d/environment"
cat > /dev/null
echo "input closed" > "$d/ended"
exit 0
"""


def file_text(path):
    """The contents of `path`, or None while there is no such file."""
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return f.read()


class AgentBridgeTest(ShellJourney):
    def bridge_items(self):
        items = {i["action"]: i for i in self.session.state().get("menu", [])}
        return {name: items[name] for name in ("start-agent-bridge", "stop-agent-bridge", "agent-bridge-status")}

    def wait_items(self, start, stop, status, what, timeout=None):
        def check():
            items = self.bridge_items()
            return (items["start-agent-bridge"]["enabled"] == start and items["stop-agent-bridge"]["enabled"] == stop
                    and items["agent-bridge-status"]["shown"] == status
                    and not items["agent-bridge-status"]["enabled"])
        try:
            wait_for(check, timeout, what=what)
        except HarnessError as error:
            raise HarnessError(f"{error}: {self.bridge_items()} {self.session.state().get('agentBridge')}")

    def chooser(self, title):
        s = self.session
        return wait_for(lambda: self.shown(title), what="the chooser " + title)[0]

    def choose(self, title, path, then):
        """Selects `path` in the chooser titled `title` and opens it; `then` tells that the next
        step shows."""
        s = self.session
        self.chooser(title)
        wait_for(lambda: (s.state().get("fileChooser") or {}).get("title") == title, what="the chooser " + title)
        self.assertTrue(s.command("file-chooser", select=path)["done"])
        wait_for(lambda: (s.state().get("fileChooser") or {}).get("selected") == path, what="the selection of " + path)
        self.assertTrue(s.command("file-chooser", accept=True)["done"])
        return wait_for(then, what="the step after " + title)

    def shown(self, title):
        try:
            return self.session.xdotool("search", "--onlyvisible", "--name", "^" + title + "$").split()
        except HarnessError:
            # xdotool fails a search that finds nothing.
            return []

    def key_dialog(self, node, script):
        """Starts the setup with `node` and `script` chosen; answers the key dialog once it shows."""
        s = self.session
        s.action("start-agent-bridge")
        self.choose("Choose Node 22.13 or newer", node, lambda: self.shown("Choose the Vantu agent kit bridge"))
        return self.choose("Choose the Vantu agent kit bridge", script, lambda: self.key_dialog_shown())

    def acknowledge_start(self):
        """Answers the notice that the bridge started."""
        s = self.session
        notice = wait_for(lambda: next((d for d in s.state()["dialogs"] if d["heading"] == "The agent bridge started"),
                                       None), what="the started notice")
        s.respond(0)
        wait_for(lambda: not s.state()["dialogs"], what="the notice to close")
        return notice

    def key_dialog_shown(self):
        return next((d for d in self.session.state()["dialogs"] if d["heading"] == "Start your local agent bridge?"),
                    None)

    def test_closing_the_key_dialog_from_its_focused_field_leaves_the_app_running(self):
        s = self.session
        s.wait_url("/desktop")
        node, script = fake_agent_kit(s.root, NODE)
        s.open_studio()
        self.wait_items(True, False, "Stopped", "the start item in the studio")
        self.key_dialog(node, script)
        # Typed keys reach the secure field, which has the focus as the dialog closes.
        s.xdotool("type", "--delay", "20", "lmf_typed")
        wait_for(lambda: (d := self.key_dialog_shown()) and d["fieldFocused"], what="the focus in the key field")
        s.xdotool("key", "Escape")
        self.wait_items(True, False, "Stopped", "the start item after the key dialog closed")
        self.assertFalse(self.key_dialog_shown())
        # Criticals are fatal in the journeys: an entry freed under the toolkit's focus handler
        # would have ended the app.
        self.assertIsNone(s.app.poll())
        self.assertNotIn("invalid unclassed pointer", s.log())

    def test_the_studio_offers_the_bridge_and_its_setup_starts_and_leaving_stops_it(self):
        s = self.session
        s.wait_url("/desktop")
        self.wait_items(False, False, "Open a project's studio to start the bridge", "the bridge offered only in the studio")

        node, script = fake_agent_kit(s.root, NODE)
        runtime = os.path.dirname(node)

        s.open_studio()
        self.wait_items(True, False, "Stopped", "the start item in the studio")

        # Cancelling the first chooser ends the setup; the start item comes back.
        s.action("start-agent-bridge")
        window = self.chooser("Choose Node 22.13 or newer")
        self.wait_items(False, False, "Stopped", "the start item held back while the setup runs")
        s.xdotool("windowfocus", "--sync", window)
        s.xdotool("key", "Escape")
        self.wait_items(True, False, "Stopped", "the start item after a cancelled setup")

        s.action("start-agent-bridge")
        self.choose("Choose Node 22.13 or newer", node, lambda: self.shown("Choose the Vantu agent kit bridge"))
        dialog = self.choose("Choose the Vantu agent kit bridge", script,
                             lambda: next((d for d in s.state()["dialogs"]
                                           if d["heading"] == "Start your local agent bridge?"), None))
        self.assertIn("The bridge listens on 127.0.0.1:18811", dialog["body"])
        s.screenshot("agent-bridge-key-dialog")

        # A badly formed key is told under its own heading, with the form a key has.
        s.respond(0, text="lmf_short")
        refused = wait_for(lambda: next((d for d in s.state()["dialogs"] if d["heading"] == "This agent key can’t be used"),
                                        None), what="the refused key")
        self.assertIn("starts with “lmf_”", refused["body"])
        self.assertNotIn("Reload", refused["body"])
        s.screenshot("agent-bridge-refused-key")
        s.respond(0)
        self.wait_items(True, False, "Stopped", "the start item after the refused key")
        # The next start goes on from the two files already chosen.
        s.action("start-agent-bridge")
        dialog = wait_for(self.key_dialog_shown, what="the key dialog with the kept files")
        self.assertIn("The files chosen before are kept", dialog["body"])
        self.assertEqual(self.shown("Choose Node 22.13 or newer"), [])

        s.respond(0, text=KEY + "\n")
        notice = self.acknowledge_start()
        self.assertIn("127.0.0.1:18811", notice["body"])
        # The status names the tool as written, its underscore kept.
        self.wait_items(False, True, "Process running · verify lumaform_connect", "the running bridge")

        recorded = wait_for(lambda: file_text(os.path.join(runtime, "environment")), what="the child's environment")
        names = sorted(line.split("=", 1)[0] for line in recorded.splitlines() if line)
        self.assertEqual(names, ["HOME", "LUMAFORM_API_KEY", "LUMAFORM_MCP_NATIVE_LIFECYCLE", "LUMAFORM_MCP_PORT",
                                 "LUMAFORM_URL", "PATH"])
        self.assertIn("LUMAFORM_API_KEY=" + KEY + "\n", recorded)
        self.assertIn("LUMAFORM_URL=" + s.emulator.origin.rstrip("/") + "/\n", recorded)

        # The workspace goes back to its desktop page, whose layout report has no studio: the
        # child's input closes, and it ends by itself.
        s.command("load", url=s.emulator.url("/desktop"))
        wait_for(lambda: not s.state()["shell"]["studio"], what="the studio left")
        wait_for(lambda: os.path.exists(os.path.join(runtime, "ended")), what="the child's end")
        self.wait_items(False, False, "Open a project's studio to start the bridge", "the stopped bridge outside the studio")
        self.assertNotIn(KEY, s.log())


if __name__ == "__main__":
    unittest.main()
