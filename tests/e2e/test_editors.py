"""Editor and popup windows that the workspace opens, their limit, and the review of unsaved work
before a window closes or the application quits."""

import json
import subprocess
import unittest

from harness import EDITOR_ANSWER_WAIT, WAIT, HarnessError, JourneyTest, wait_for

EDITOR = "/editor?id=abcdefghijklmnop1234&version=3"
# The emulator's editor page is titled "Vantu · Editor"; its window carries the page's title.
EDITOR_TITLE = "Vantu · Editor — Vantu"
SECOND_EDITOR_TITLE = "Vantu · Editor (2) — Vantu"
POPUP_TITLE = "Vantu · Sign in"
PANEL_TITLE = "Reviewing open editors"


class EditorJourney(JourneyTest):
    def setUp(self):
        super().setUp()
        s = self.session
        s.wait_desktop_script()

    # Windows

    def popups(self):
        return self.session.state()["popups"]

    def wait_popups(self, predicate, what):
        def check():
            popups = self.popups()
            return [popups] if predicate(popups) else None
        return wait_for(check, WAIT.load, what=what)[0]

    def popup_eval(self, index, script):
        answer = self.session._ask("test-eval", {"script": script, "popup": index})
        if "error" in answer:
            raise HarnessError(f"script failed: {answer['error']}")
        return answer.get("value")

    def open_editor(self):
        """An editor window opened by the workspace's own script, ready for its switches."""
        s = self.session
        count = len(self.popups())
        s.eval("emu.openWindow(%s)" % json.dumps(EDITOR), person=True)
        popups = self.wait_popups(lambda p: len(p) == count + 1, "a new editor window")
        wait_for(lambda: self.popup_eval(count, "!!(window.emu && window.emu.setDirty)"), what="the editor page")
        return popups[count]

    def wait_dialog(self, heading, timeout=None):
        def check():
            dialogs = self.session.state()["dialogs"]
            return next((d for d in dialogs if d["heading"] == heading), None)
        return wait_for(check, WAIT.load if timeout is None else timeout, what=f"the alert {heading!r}")

    def dialog_place(self, heading, state=None):
        """Which window the alert `heading` belongs to and where it is on screen."""
        places = (state or self.session.state())["dialogPlaces"]
        return next(p for p in places if p["heading"] == heading)

    def wait_no_dialog(self):
        wait_for(lambda: not self.session.state()["dialogs"], what="no alert")

    def wait_titles(self, titles):
        return self.wait_popups(lambda p: [w["title"] for w in p] == titles, f"the windows titled {titles}")

    def x_window_names(self):
        """The names the X server holds for the application's visible windows (_NET_WM_NAME), as a
        window list reads them."""
        s = self.session
        names = []
        for xid in s.xdotool("search", "--onlyvisible", "--name", "Vantu").split():
            env = dict(s.env(), LC_ALL="C.UTF-8")
            out = subprocess.run(["xprop", "-id", xid, "_NET_WM_NAME"], env=env, capture_output=True, text=True,
                                 timeout=WAIT.tool).stdout
            if "=" in out:
                names.append(json.loads(out.split("=", 1)[1].strip()))
        return sorted(names)

    def assert_centred_on(self, inner, outer, offset=0, what="window"):
        """`inner` lies centred on `outer` (screen frames), moved right and down by `offset`."""
        self.assertIsNotNone(inner, what)
        self.assertIsNotNone(outer, what)
        for axis, size in (("x", "width"), ("y", "height")):
            centre = outer[axis] + (outer[size] - inner[size]) // 2 + offset
            self.assertLessEqual(abs(inner[axis] - max(0, centre)), 1, f"{what}: {inner} on {outer}")

    @staticmethod
    def overlap(a, b):
        return (a["x"] < b["x"] + b["width"] and b["x"] < a["x"] + a["width"]
                and a["y"] < b["y"] + b["height"] and b["y"] < a["y"] + a["height"])



class EditorWindowTest(EditorJourney):
    def test_editor_links_open_editor_windows_up_to_three(self):
        s = self.session
        s.open_developer_page()
        s.click_element("#blank-editor")
        self.wait_popups(lambda p: len(p) == 1, "the editor window")
        editor = self.wait_titles([EDITOR_TITLE])[0]
        self.assertEqual((editor["title"], editor["width"], editor["height"], editor["editor"]),
                         (EDITOR_TITLE, 1280, 840, True))
        wait_for(lambda: self.popup_eval(0, "document.body && document.body.dataset.page") == "editor",
                 what="the editor page")
        # The page flag and nothing else of the workspace's content: no page channel reaches the shell.
        self.assertTrue(self.popup_eval(0, "window.lumaformEditorWindows === true"))

        self.open_editor()
        self.open_editor()
        s.eval("emu.openWindow(%s)" % json.dumps(EDITOR), person=True)
        dialog = self.wait_dialog("Three editor windows are already open")
        self.assertEqual(dialog["body"], "Save and close an editor window before opening another. "
                                         "Your current workspace stays open.")
        self.assertEqual(dialog["parent"], "Vantu")
        s.screenshot("editors-limit-alert")
        s.respond(0)
        self.wait_no_dialog()
        self.assertEqual(len(self.popups()), 3)

        # A clean editor closes without a question and frees its place.
        s.command("close-popup", popup=0)
        self.wait_popups(lambda p: len(p) == 2, "the closed editor to go")
        self.open_editor()
        self.assertEqual([p["editor"] for p in self.popups()], [True, True, True])

    def test_an_embedded_frame_cannot_open_an_editor_or_a_blank_popup(self):
        s = self.session
        s.eval("(() => { const f = document.createElement('iframe'); f.id = 'inner'; f.src = '/popup';"
               " document.body.appendChild(f); return 1; })()")
        wait_for(lambda: s.eval("(() => { const f = document.getElementById('inner');"
                                " return !!(f.contentDocument && f.contentDocument.body"
                                " && f.contentDocument.body.dataset.page === 'popup'); })()"), what="the frame")
        # Neither an editor nor a blank window it could fill under the sign-in title.
        for url in (EDITOR, "about:blank"):
            self.assertFalse(s.eval("!!document.getElementById('inner').contentWindow.open(%s)" % json.dumps(url),
                                    person=True))
        # The workspace's own request after it opens the one window.
        self.open_editor()
        self.assertEqual(len(self.popups()), 1)
        self.assertEqual(s.state()["dialogs"], [])

    def test_a_blank_popup_stays_and_a_production_popup_is_handed_to_the_workspace(self):
        s = self.session
        s.eval("emu.openWindow('about:blank')", person=True)
        popups = self.wait_popups(lambda p: len(p) == 1, "the blank popup")
        self.assertEqual((popups[0]["title"], popups[0]["width"], popups[0]["height"], popups[0]["editor"]),
                         (POPUP_TITLE, 700, 760, False))
        s.eval("emu.openWindow('/popup')", person=True)
        s.wait_url("/popup")
        popups = self.wait_popups(lambda p: len(p) == 1, "the production popup to close")
        self.assertTrue(popups[0]["url"] in ("", "about:blank"), popups[0])

        # Closing a popup with nothing to lose asks nothing.
        s.command("close-popup", popup=0)
        self.wait_popups(lambda p: not p, "the blank popup to close")
        self.assertEqual(s.state()["dialogs"], [])


class HandOffReviewTest(EditorJourney):
    def test_a_production_popup_asks_before_it_replaces_unsaved_work(self):
        s = self.session
        s.eval("(() => { const e = document.createElement('div'); e.className = 'timeline-editor';"
               " e.setAttribute('data-lumaform-editor-dirty', 'true'); document.body.append(e);"
               " window.pageMarker = 'kept'; return 1; })()")
        s.eval("emu.openWindow('/popup')", person=True)
        dialog = self.wait_dialog("Leave without saving?")
        self.assertEqual(dialog["parent"], "Vantu")
        # The popup has gone; the workspace keeps its page until the person says otherwise.
        self.wait_popups(lambda p: not p, "the popup to close")
        s.respond(0)
        self.wait_no_dialog()
        self.assertTrue(s.workspace_url().endswith("/desktop"))
        self.assertEqual(s.eval("window.pageMarker"), "kept")

        s.eval("emu.openWindow('/popup')", person=True)
        self.wait_dialog("Leave without saving?")
        s.respond(1)
        s.wait_url("/popup")
        self.wait_popups(lambda p: not p, "the second popup to close")


class CloseReviewTest(EditorJourney):
    def test_a_dirty_editor_asks_before_closing(self):
        s = self.session
        self.open_editor()
        self.popup_eval(0, "emu.setDirty(true); 1")
        s.command("close-popup", popup=0)
        dialog = self.wait_dialog("Close without saving?")
        self.assertEqual(dialog["body"], "“Vantu · Editor” has unsaved edit or subtitle changes. They will be "
                                         "discarded. Saved work stays in your library.")
        self.assertEqual(dialog["parent"], EDITOR_TITLE)
        # The closing window's own alert, holding its input.
        attached = self.dialog_place("Close without saving?")["attached"]
        self.assertEqual((attached["to"], attached["modal"]), (EDITOR_TITLE, True))
        s.screenshot("editors-close-dirty-alert")
        s.respond(0)
        self.wait_no_dialog()
        self.assertEqual(len(self.popups()), 1)

        s.command("close-popup", popup=0)
        self.wait_dialog("Close without saving?")
        s.respond(1)
        self.wait_popups(lambda p: not p, "the editor to close")

    def test_a_busy_editor_stays_open(self):
        s = self.session
        self.open_editor()
        self.popup_eval(0, "emu.setDirty(true); emu.setBlocked(true); 1")
        s.command("close-popup", popup=0)
        dialog = self.wait_dialog("Finish the active editor operation")
        self.assertEqual(dialog["body"], "Finish, stop or recover the current export, subtitle save or "
                                         "Agent turn before closing the window.")
        s.screenshot("editors-close-blocked-alert")
        s.respond(0)
        self.wait_no_dialog()
        self.assertEqual(len(self.popups()), 1)
        self.assertFalse(s.state()["review"]["inFlight"])


    def test_a_page_that_does_not_answer_counts_as_unsaved_work(self):
        s = self.session
        self.open_editor()
        # Busy with a script that is not waited for, the page cannot answer the review's question.
        s.action("test-eval", json.dumps({"id": "busy", "popup": 0,
                                          "script": "(() => { const t = Date.now(); while (Date.now() - t < %d) {} return 1; })()"
                                                    % (2 * EDITOR_ANSWER_WAIT * 1000)}))
        s.command("close-popup", popup=0)
        dialog = self.wait_dialog("Close without saving?", EDITOR_ANSWER_WAIT + WAIT.load)
        self.assertTrue(dialog["body"].startswith("“Vantu · Editor” has unsaved edit or subtitle changes."),
                        dialog["body"])
        s.respond(0)
        self.wait_no_dialog()
        self.assertEqual(len(self.popups()), 1)


class EditorWindowTitleTest(EditorJourney):
    def test_editor_windows_carry_their_pages_titles_and_open_over_the_main_window(self):
        s = self.session
        self.open_editor()
        self.open_editor()
        # Two pages of the same title: the second window is numbered, in the state and on the X server.
        self.wait_titles([EDITOR_TITLE, SECOND_EDITOR_TITLE])
        wait_for(lambda: self.x_window_names() == sorted(["Vantu", EDITOR_TITLE, SECOND_EDITOR_TITLE]),
                 what="the window names on the X server")
        # Each follows its page's title as it changes.
        self.popup_eval(0, "document.title = 'Story draft'; 1")
        self.popup_eval(1, "document.title = 'Trailer'; 1")
        self.wait_titles(["Story draft — Vantu", "Trailer — Vantu"])
        popups = self.wait_popups(lambda p: all(w["screen"] and w["screen"]["width"] > 1 for w in p),
                                  "both windows on screen")
        wait_for(lambda: self.x_window_names() == sorted(["Vantu", "Story draft — Vantu", "Trailer — Vantu"]),
                 what="the new window names on the X server")

        # Both open over the main window, the second a step further, as windows of their own that
        # the main window may come in front of.
        main = s.state()["window"]["screen"]
        for index, popup in enumerate(popups):
            self.assertEqual(popup["owner"], "")
            # Their bars show the titles; the main window's shows none.
            self.assertTrue(popup["titleShown"], popup["title"])
            self.assert_centred_on(popup["screen"], main, offset=28 * index, what=popup["title"])
        s.screenshot("editors-two-titled-windows")


class ReturnKeepsWorkTest(EditorJourney):
    """Return answers every alert that could discard work with the answer that keeps it."""

    def test_return_on_the_close_and_quit_alerts_keeps_the_editor(self):
        s = self.session
        self.open_editor()
        self.popup_eval(0, "emu.setDirty(true); 1")
        s.command("close-popup", popup=0)
        self.assertEqual(s.press_return_on("Close without saving?"), "Keep editing")
        self.wait_no_dialog()
        self.assertEqual(len(self.popups()), 1)

        s.action("quit")
        self.assertEqual(s.press_return_on("Quit Vantu without saving?"), "Keep editing")
        wait_for(lambda: not s.state()["review"]["terminationPending"], what="the quit to be given up")
        self.wait_no_dialog()
        self.assertEqual(len(self.popups()), 1)
        self.assertIsNone(s.app.poll())


class QuitReviewTest(EditorJourney):
    def test_quitting_with_two_dirty_editors_asks_once_on_the_panel(self):
        s = self.session
        self.open_editor()
        self.open_editor()
        self.popup_eval(0, "emu.setDirty(true); 1")
        self.popup_eval(1, "emu.setDirty(true); 1")
        s.action("quit")
        dialog = self.wait_dialog("Quit Vantu without saving?")
        self.assertTrue(dialog["body"].startswith("2 windows have unsaved edit or subtitle changes: "
                                                  "“Vantu · Editor”, “Vantu · Editor (2)”."), dialog["body"])
        # The main window's alert; the review panel, still the quit's, has made way for it.
        self.assertEqual(dialog["parent"], "Vantu")
        attached = self.dialog_place("Quit Vantu without saving?")["attached"]
        self.assertEqual((attached["to"], attached["modal"]), ("Vantu", True))
        review = s.state()["review"]
        self.assertEqual(review["panel"], PANEL_TITLE)
        self.assertFalse(review["panelWindow"]["visible"])
        self.assertIsNone(review["panelWindow"]["screen"])
        s.screenshot("editors-quit-dirty-alert")
        s.respond(0)
        wait_for(lambda: not s.state()["review"]["terminationPending"], what="the quit to be refused")
        self.assertEqual(s.state()["review"]["panel"], "")
        self.assertEqual(len(self.popups()), 2)

        s.action("quit")
        self.wait_dialog("Quit Vantu without saving?")
        s.respond(1)
        self.assertEqual(s.app.wait(WAIT.exit), 0)

    def test_escape_on_the_panel_keeps_the_application(self):
        s = self.session
        self.open_editor()
        self.popup_eval(0, "emu.setDirty(true); 1")
        # The page is kept busy by a script that is not waited for: the review's question queues
        # behind it, so no answer comes while the panel is up.
        s.action("test-eval", json.dumps({"id": "busy", "popup": 0,
                                          "script": "(() => { const t = Date.now(); while (Date.now() - t < %d) {} return 1; })()"
                                                    % (2 * EDITOR_ANSWER_WAIT * 1000)}))
        s.action("quit")
        wait_for(lambda: s.state()["review"]["panel"] == PANEL_TITLE, what="the review panel")
        def panel_shown():
            # The X server reports the panel's own size once it has taken it.
            state = s.state()
            screen = state["review"]["panelWindow"]["screen"]
            return state if screen and screen["width"] > 1 else None
        state = wait_for(panel_shown, what="the review panel on screen")
        # The panel belongs to the main window and sits centred on it, holding its input.
        panel = state["review"]["panelWindow"]
        self.assertEqual((panel["owner"], panel["modal"]), ("Vantu", True))
        self.assert_centred_on(panel["screen"], state["window"]["screen"], what="the review panel")
        s.screenshot("editors-quit-panel")
        panel = s.xdotool("search", "--name", "^" + PANEL_TITLE + "$").split()[0]
        s.xdotool("windowfocus", "--sync", panel)
        s.xdotool("key", "Escape")
        wait_for(lambda: not s.state()["review"]["terminationPending"], what="the panel to go")
        self.assertEqual(s.state()["dialogs"], [])
        self.assertEqual(len(self.popups()), 1)
        self.assertIsNone(s.app.poll())

    def test_a_dirty_editor_holds_the_quit_with_an_alert_of_the_main_window(self):
        s = self.session
        self.open_editor()
        self.wait_titles([EDITOR_TITLE])
        self.popup_eval(0, "document.title = 'Story draft'; emu.setDirty(true); 1")
        self.wait_titles(["Story draft — Vantu"])
        s.action("quit")
        dialog = self.wait_dialog("Quit Vantu without saving?")
        self.assertEqual(dialog["body"], "“Story draft” has unsaved edit or subtitle changes. They will be "
                                         "discarded. Saved work stays in your library.")
        heading = "Quit Vantu without saving?"
        attached = self.dialog_place(heading)["attached"]
        self.assertEqual((attached["to"], attached["modal"]), ("Vantu", True))
        def settled():
            # An alert drawn inside its window has no frame of its own; one that is a window has
            # its own size once the X server has it.
            state = s.state()
            screen = self.dialog_place(heading, state)["screen"]
            return state if attached["inside"] or (screen and screen["width"] > 1) else None
        state = wait_for(settled, WAIT.load, what="the quit alert on screen")
        # Never on screen together with the panel: the panel has gone before the alert came.
        self.assertIsNone(state["review"]["panelWindow"]["screen"])
        self.assertEqual([d["heading"] for d in state["dialogs"]], ["Quit Vantu without saving?"])
        if not attached["inside"]:
            self.assert_centred_on(self.dialog_place(heading, state)["screen"], state["window"]["screen"],
                                   what="the quit alert")
        s.screenshot("editors-quit-alert-story-draft")
        s.respond(0)
        wait_for(lambda: not s.state()["review"]["terminationPending"], what="the quit to be refused")
        self.assertIsNone(s.app.poll())

    def test_closing_the_main_window_quits_through_the_review(self):
        s = self.session
        # Typed into the focused window rather than sent to it: the window is gone before the
        # key's release, and a release sent to a destroyed window fails with BadWindow.
        s.xdotool("windowfocus", "--sync", s.x_window())
        s.xdotool("key", "ctrl+w")
        self.assertEqual(s.app.wait(WAIT.exit), 0)


if __name__ == "__main__":
    unittest.main()
