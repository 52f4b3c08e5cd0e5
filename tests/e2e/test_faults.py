"""Faults from outside the application: the backend answering 401, 404, 500, a redirect or a body
that is no JSON, a sign-in that expires while it polls, a saved source that was deleted, killed web
processes in a browser tab and an editor window, and an agent-bridge child that ignores SIGTERM.
Each ends in its one sentence, with nothing half-stored and the application still answering; a
slow answer within its request's deadline is waited for."""

import json
import os
import signal
import unittest

from browser_harness import BrowserPanel
from harness import WAIT, HarnessError, JourneyTest, fake_agent_kit, wait_for
from shell_harness import ShellJourney
import test_agent_bridge
from test_agent_bridge import KEY, file_text

SIGN_IN_PATH = "/api/v1/desktop/sign-in"
WEB_SOURCES = "/api/v1/production/web-sources"
COOKIE = "__Host-lumaform-desktop"
ALERT = "Sign-in didn’t finish"
RELOAD_ADVICE = "Reload Vantu"
EDITOR = "/editor?id=abcdefghijklmnop1234&version=3"
TEXT_SAVED = "Page text saved to Files. Attach the ready document to Agent to read/cite it."


class SignInFaultTest(JourneyTest):
    def setUp(self):
        super().setUp()
        s = self.session
        s.wait_desktop_script()

    def alert(self):
        return wait_for(lambda: [d for d in self.session.state()["dialogs"] if d["heading"] == ALERT], WAIT.load,
                        what="the failure alert")

    def settle(self):
        s = self.session
        s.respond(0)
        wait_for(lambda: not s.state()["dialogs"], what="the alert to close")
        state = s.state()
        self.assertFalse(state["signIn"]["signingIn"])
        self.assertEqual(state["window"]["title"], "Vantu")
        self.assertEqual([c for c in s.command("cookies")["cookies"] if c["name"] == COOKIE], [])

    def test_every_failed_start_and_an_attempt_expiring_while_it_polls_end_in_one_alert(self):
        s = self.session
        control = s.emulator.control
        cases = [("401", {"status": 401}), ("404", {"status": 404}), ("500", {"status": 500}),
                 ("302", {"status": 302, "location": "/desktop"}), ("not JSON", {"status": 200, "body": "notjson"})]
        sentences = {}
        for name, fault in cases:
            with self.subTest(name):
                control("/__control/fault", path=SIGN_IN_PATH, method="POST", times=1, **fault)
                s.eval("emu.navigate('/sign-in'); 1")
                alerts = self.alert()
                self.assertEqual(len(s.state()["dialogs"]), 1)
                # A sign-in failure is no failed load: it carries no reload advice.
                self.assertNotIn(RELOAD_ADVICE, alerts[0]["body"])
                sentences[name] = alerts[0]["body"]
                self.settle()
        # Whatever the backend says, a refused start is the site's failure; a body that is no JSON
        # is the system's own sentence for unreadable data.
        site = "Desktop sign-in could not be completed on this site. Please try again."
        self.assertEqual(sentences, {"401": site, "404": site, "500": site, "302": site,
                                     "not JSON": "The data couldn’t be read because it isn’t in the correct format."})
        self.assertEqual(control("/__control/sign-in/attempts")["attempts"], [])

        # An attempt that expires on the backend while the app polls it.
        s.eval("emu.navigate('/sign-in'); 1")
        wait_for(lambda: s.state()["dialogs"], what="the code dialog")
        s.respond(0)
        wait_for(lambda: len(control("/__control/requests", path=SIGN_IN_PATH)) >= 2, what="the first poll")
        control("/__control/sign-in/expire", id="latest")
        alerts = self.alert()
        # The backend's "expired" is no status the exchange accepts.
        self.assertEqual(alerts[0]["body"], "The sign-in session could not be verified.")
        self.settle()
        # The workspace was never reloaded and the app still starts a fresh attempt.
        self.assertTrue(s.workspace_url().endswith("/desktop"))
        s.eval("emu.navigate('/sign-in'); 1")
        wait_for(lambda: s.state()["dialogs"], what="a fresh code dialog")
        self.assertTrue(s.state()["dialogs"][0]["heading"].startswith("Sign-in code: "))


class SaveFaultTest(ShellJourney):
    """The page-text window of the browser panel, signed in, against a backend that fails."""

    def setUp(self):
        super().setUp()
        s = self.session
        s.wait_url("/desktop")
        s.store_valid_session()
        self.browser = BrowserPanel(s).show()
        self.browser.open(s.emulator.url("/desktop"))

    def sources(self):
        return self.session.emulator.control("/__control/web-source/list")["sources"]

    def open_text_window(self):
        b = self.browser
        self.assertTrue(b.click("Browser options"))
        self.assertTrue(b.choose("Save page text to Files…"))
        return wait_for(lambda: (b.state()["pageText"] or {}).get("visible") and b.state()["pageText"], WAIT.load,
                        what="the page-text window")

    def save(self, label="Save source", timeout=None):
        b = self.browser
        self.assertTrue(b.command("page-text-button", label=label)["done"])
        return wait_for(lambda: (lambda st: st if st and (not st["visible"] or st["save"]["sensitive"]) else None)(
            b.state()["pageText"]), WAIT.load if timeout is None else timeout, what="the answer to the save")

    def close_text_window(self):
        b = self.browser
        self.assertTrue(b.command("page-text-button", label="Done")["done"])
        wait_for(lambda: not b.state()["pageText"]["visible"], what="the window to close")

    def test_each_failed_save_shows_its_sentence_stores_nothing_and_a_deleted_source_says_so(self):
        s = self.session
        control = s.emulator.control
        cases = [
            ("401", {"status": 401}, "Emulated status 401."),
            ("404", {"status": 404}, "Emulated status 404."),
            ("500", {"status": 500}, "Emulated status 500."),
            ("302", {"status": 302, "location": "/desktop"}, "Emulated status 302."),
            ("not JSON", {"status": 200, "body": "notjson"}, "The server sent an answer that could not be used."),
        ]
        for name, fault, sentence in cases:
            with self.subTest(name):
                request_id = self.open_text_window()["requestId"]
                control("/__control/fault", path=WEB_SOURCES, times=1, **fault)
                state = self.save()
                self.assertTrue(state["visible"])
                self.assertEqual(state["feedback"], sentence + " Request: " + request_id)
                self.assertEqual(self.sources(), [], name)
                self.close_text_window()
                control("/__control/clear")

        # A saved source that is deleted before the status check.
        state = self.open_text_window()
        request_id = state["requestId"]
        control("/__control/fault", path=WEB_SOURCES, status=502, times=1, **{"pass": 1})
        self.save()
        control("/__control/web-source/delete", requestId=request_id)
        b = self.browser
        self.assertTrue(b.command("page-text-button", label="Check status")["done"])
        state = wait_for(lambda: (lambda st: st if st["feedback"].startswith("Source was") else None)(
            b.state()["pageText"]), what="the status check")
        self.assertEqual(state["feedback"], "Source was removed. This request will not recreate it.")
        # This window cannot send again.
        self.assertFalse(state["save"]["sensitive"])
        self.assertEqual(len(self.sources()), 1)
        self.close_text_window()
        # The app still saves, and waits for a slow answer: 45 seconds is within the request's own
        # 60-second deadline, and nothing in the client cuts under that.
        self.open_text_window()
        control("/__control/fault", path=WEB_SOURCES, times=1, delay=45)
        state = self.save(timeout=WAIT.extra(45))
        self.assertFalse(state["visible"])
        self.browser.wait_status(TEXT_SAVED)
        self.assertEqual(len(self.sources()), 2)


class CrashTest(ShellJourney):
    def test_a_killed_browser_tab_and_a_killed_editor_window_each_say_so_and_reload(self):
        s = self.session
        s.wait_desktop_script()
        workspace = set(wait_for(s.web_processes, what="the workspace's web process"))

        # A browser tab: its own web process, its status line, and Reload brings it back.
        b = BrowserPanel(s).show()
        b.open(s.emulator.url("/desktop"))
        b.eval("window.tabMarker = 'before'; 1")
        browser = wait_for(lambda: set(s.web_processes()) - workspace, what="the browser's web process")
        for pid in browser:
            os.kill(pid, signal.SIGKILL)
        b.wait_status("This page stopped responding. Reload to continue.")
        self.assertEqual(s.state()["dialogs"], [])
        self.assertTrue(b.click("Reload"))
        wait_for(lambda: b.eval("document.body && document.body.dataset.page") == "desktop", WAIT.load,
                 what="the tab's page again")
        self.assertIsNone(b.eval("window.tabMarker === undefined ? null : window.tabMarker"))
        self.assertEqual(s.eval("document.body.dataset.page"), "desktop")

        # An editor window shares its opener's web process: both say so on the main window, and
        # Reload brings back each view it was pressed for.
        s.eval("emu.openWindow(%s)" % json.dumps(EDITOR), person=True)
        wait_for(lambda: s.state()["popups"], what="the editor window")
        editor_page = lambda: s._ask("test-eval", {"script": "document.body && document.body.dataset.page",
                                                    "popup": 0}).get("value")
        wait_for(lambda: editor_page() == "editor", what="the editor page")
        shared = wait_for(lambda: set(s.web_processes()) & workspace, what="the shared web process")
        for pid in shared:
            os.kill(pid, signal.SIGKILL)
        requests = lambda path: len(s.emulator.control("/__control/requests", path=path))
        before = (requests("/desktop"), requests("/editor"))
        for reloaded in (1, 2):
            dialogs = wait_for(lambda: s.state()["dialogs"], what="the crash alert")
            self.assertEqual((dialogs[0]["heading"], dialogs[0]["body"], dialogs[0]["parent"]),
                             ("Reload Vantu", "The workspace stopped responding. Your saved work stays on Vantu.",
                              "Vantu"))
            s.respond(0)
            # The alerts look alike: the view each one reloads tells them apart.
            wait_for(lambda: sum(now > then for now, then in zip((requests("/desktop"), requests("/editor")), before))
                     == reloaded, WAIT.load, what=f"reload {reloaded}")
        wait_for(lambda: editor_page() == "editor", WAIT.load, what="the editor page reloaded")
        wait_for(lambda: s.eval("document.body && document.body.dataset.page") == "desktop", WAIT.load,
                 what="the workspace reloaded")
        self.assertEqual(s.state()["dialogs"], [])
        self.assertEqual(len(s.state()["popups"]), 1)


STUBBORN_NODE = """#!/bin/sh
d=$(dirname "$0")
# A child that neither ends when its input closes nor on SIGTERM.
trap 'echo term >> "$d/signals"' TERM
echo $$ > "$d/pid"
while :; do sleep 0.2; done
"""


class StubbornBridgeTest(test_agent_bridge.AgentBridgeTest):
    # The setup's own journey runs in its module; only its helpers are wanted here.
    test_the_studio_offers_the_bridge_and_its_setup_starts_and_leaving_stops_it = None
    test_closing_the_key_dialog_from_its_focused_field_leaves_the_app_running = None

    def test_a_child_that_ignores_sigterm_is_killed_after_its_grace_period(self):
        s = self.session
        s.wait_url("/desktop")
        node, script = fake_agent_kit(s.root, STUBBORN_NODE)
        runtime = os.path.dirname(node)
        s.open_studio()
        self.wait_items(True, False, "Stopped", "the start item in the studio")
        s.action("start-agent-bridge")
        self.choose("Choose Node 22.13 or newer", node, lambda: self.shown("Choose the Vantu agent kit bridge"))
        self.choose("Choose the Vantu agent kit bridge", script,
                    lambda: next((d for d in s.state()["dialogs"]
                                  if d["heading"] == "Start your local agent bridge?"), None))
        s.respond(0, text=KEY)
        self.acknowledge_start()
        self.wait_items(False, True, "Process running · verify lumaform_connect", "the running bridge")
        pid = int(wait_for(lambda: (file_text(os.path.join(runtime, "pid")) or "").strip(), what="the child's pid"))

        # The stop closes its input and sends SIGTERM, which it ignores; the kill follows the grace
        # period (two seconds here, from the test action).
        grace = WAIT.stretched(2)
        self.assertTrue(s.command("stop-agent-bridge", forceAfter=int(grace * 1000))["done"])
        self.wait_items(False, False, "Stopping · allowing accepted requests to settle", "the stopping bridge")
        wait_for(lambda: os.path.exists(os.path.join(runtime, "signals")), what="the SIGTERM")
        self.wait_items(True, False, "Stopped", "the killed bridge", grace + WAIT.ui)
        self.assertFalse(os.path.exists(f"/proc/{pid}") and file_text(f"/proc/{pid}/stat").split()[2] != "Z")
        self.assertEqual(s.state()["agentBridge"]["state"], "stopped")
        self.assertEqual(s.state()["dialogs"], [])
        self.assertNotIn(KEY, s.log())


if __name__ == "__main__":
    unittest.main()
