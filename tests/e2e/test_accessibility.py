"""What a screen reader finds: the main window, the browser chrome, the menus and the alerts read
through the accessibility tree, every control named, selection and check marks as states, the
page's web view in the tree, and the chrome driven by the keyboard alone.

One application for the whole journey: the accessibility bindings connect once per process."""

import json
import os
import subprocess
import unittest

from a11y_harness import DOCUMENT_ROLES, AccessibleSession, Tree
from browser_harness import BrowserPanel
from harness import ARTIFACTS, WAIT, wait_for
from shell_harness import ShellSession

EDITOR = "/editor?id=abcdefghijklmnop1234&version=3"


def toolkit_version():
    out = subprocess.run(["pkg-config", "--modversion", "gtk4"], capture_output=True, text=True).stdout.strip()
    return tuple(int(part) for part in out.split(".")[:2]) if out else (0, 0)


# The toolkit hangs the web process's tree under the web view from GTK 4.14 on; before it, the
# web view is a leaf and the page's content has no way into the tree.
PAGE_CONTENT_IN_TREE = toolkit_version() >= (4, 14)


class AccessibleShellSession(AccessibleSession, ShellSession):
    pass


class AccessibilityJourney(unittest.TestCase):
    def setUp(self):
        self.session = AccessibleShellSession(self.id())
        self.addCleanup(self.session.close)
        self.session.launch()
        self.tree = Tree(self.session)

    def tearDown(self):
        outcome = getattr(self, "_outcome", None)
        result = getattr(outcome, "result", None)
        if result is not None and any(test is self for test, _ in result.failures + result.errors):
            name = "accessibility-journey"
            self.session.screenshot(name)
            with open(os.path.join(ARTIFACTS, name + ".log"), "w") as f:
                f.write(self.session.log())

    # Reading

    def main(self):
        return self.tree.window("Vantu")

    def assert_all_named(self, root, where):
        self.assertTrue(self.tree.controls(root), f"no controls read in {where}")
        self.assertEqual(self.tree.unnamed_controls(root), [], f"unnamed controls in {where}")

    def wait_focus(self, role, name, what=None):
        return wait_for(lambda: (lambda f: f if f and f["role"] == role and f["name"] == name else None)(
            self.tree.focused(self.main())), what=what or f"the focus on the {role} {name!r}")

    def states(self, role, name, root=None):
        return self.tree.states(self.tree.node(root or self.main(), role, name, showing=False))

    def wait_states(self, role, name, present=(), absent=(), root=None):
        def check():
            states = self.states(role, name, root)
            return states if set(present) <= states and not set(absent) & states else None
        return wait_for(check, what=f"{role} {name!r} with {present} and without {absent}")

    def dialog(self, title):
        window = self.tree.dialog(title)
        wait_for(lambda: self.tree.nodes(window, "push button", showing=False), what=f"the buttons of {title!r}")
        return window

    # Keys

    def key(self, *keys):
        s = self.session
        for key in keys:
            s.xdotool("key", "--window", s.x_window(), key)
            # An answer from the application shows that it has handled the key before it.
            s.state()

    def focus_place(self):
        """The role and name of the focused control outside the pages, or None while a page holds
        the focus (a page's document, which may hold it for a moment as it hands it on, included)."""
        focused = self.tree.focused(self.main())
        if not focused or focused["role"] in DOCUMENT_ROLES:
            return None
        return focused["role"], focused["name"]

    def press(self, key, predicate):
        """Presses `key` and answers what `predicate` then answers, or None once the focus has gone
        somewhere else. A page moves its focus in its own process first, so the tree's focus
        leaving its place is what shows the press handled; a move inside a page shows nowhere and
        is waited out."""
        before = self.focus_place()
        self.key(key)

        def settled():
            found = predicate()
            if found:
                return ("reached", found)
            return ("moved", None) if self.focus_place() != before else None
        try:
            return wait_for(settled, what=f"the focus to move on after {key}")[1]
        except AssertionError:
            return None

    def tab_to(self, role, name, backward=False, most=30):
        """Presses Tab (or Shift+Tab) until the control has the keyboard focus."""
        seen = []
        for _ in range(most):
            found = self.press("shift+Tab" if backward else "Tab",
                               lambda: (lambda f: f if f and f["role"] == role and f["name"] == name else None)(
                                   self.tree.focused(self.main())))
            if found:
                return found
            focused = self.tree.focused(self.main())
            seen.append((focused and (focused["role"], focused["name"]),
                         BrowserPanel(self.session).state().get("focus")))
        self.fail(f"Tab never reached the {role} {name!r}; the focus went {seen}")

    def focus_page_end(self, script_eval):
        """The keyboard focus on a page's last control, with the page itself focused."""
        script_eval("(() => { const all = document.querySelectorAll('a[href],button,input,select,textarea,"
                    "[tabindex]:not([tabindex=\"-1\"])'); all[all.length - 1].focus(); return all.length; })()")

    def focus_page_start(self, script_eval):
        script_eval("(() => { const all = document.querySelectorAll('a[href],button,input,select,textarea,"
                    "[tabindex]:not([tabindex=\"-1\"])'); all[0].focus(); return all.length; })()")

    def press_until(self, predicate, key, what, most=8):
        for _ in range(most):
            found = self.press(key, predicate)
            if found:
                return found
        self.fail(f"{key} never led to {what}")

    # The journey

    def test_a_screen_reader_reaches_every_control_and_the_keyboard_drives_the_chrome(self):
        s, t = self.session, self.tree
        s.wait_desktop_script()
        main = self.main()
        self.assert_all_named(main, "the main window")
        self.check_web_view_and_page(main, s.eval("document.title"),
                                     s.eval("document.querySelector('h1, h2').textContent"))

        # The sign-in code dialog.
        s.click_element("#link-sign-in")
        heading = wait_for(lambda: [d["heading"] for d in s.state()["dialogs"]], what="the code dialog")[0]
        self.assert_all_named(self.dialog(heading), "the sign-in code dialog")
        s.respond(1)
        wait_for(lambda: not s.state()["dialogs"], what="the code dialog to go")

        # A page's prompt: its field is named after the question.
        s.eval("setTimeout(() => { window.answer = prompt('Your project name?', 'draft'); }, 0)")
        wait_for(lambda: s.state()["dialogs"], what="the workspace's prompt")
        prompt = self.dialog("Vantu")
        self.assert_all_named(prompt, "the workspace's prompt")
        self.assertTrue(t.nodes(prompt, "text", "Your project name?", showing=False), "the prompt's field name")
        s.respond(1)
        wait_for(lambda: not s.state()["dialogs"], what="the prompt to go")

        # The studio: the panel bar is a tab list of its two modes.
        s.open_studio()
        bar = wait_for(lambda: t.nodes(self.main(), "page tab list", "Workspace panels", showing=False),
                       what="the panel bar")[0]
        self.assertEqual([n.name for n in t.nodes(bar, "page tab", showing=False)], ["Canvas", "Browser"])
        self.wait_states("page tab", "Canvas", present={"selected"})
        self.wait_states("page tab", "Browser", absent={"selected"})
        self.assert_all_named(self.main(), "the studio")

        # Tab leaves the page's last control for the panel bar; Space on "Browser" shows the browser.
        canvas = s.canvas_rect()
        s.click_at(canvas["x"] + 5, canvas["y"] + canvas["height"] - 5)
        wait_for(lambda: s.eval("document.hasFocus()"), what="the workspace page focused")
        self.focus_page_end(s.eval)
        self.tab_to("page tab", "Canvas", most=8)
        self.key("Tab")
        self.wait_focus("page tab", "Browser")
        self.key("space")
        s.wait_state(lambda st: st["shell"]["showingBrowser"] and s.settled(st), what="the browser shown")
        self.wait_states("page tab", "Browser", present={"selected"})
        self.wait_states("page tab", "Canvas", absent={"selected"})
        b = BrowserPanel(s)
        wait_for(lambda: b.tabs() and not b.tabs()[0]["loading"], what="the landing page")

        main = self.main()
        strip = t.node(main, "page tab list", "Browser tabs", showing=False)
        self.assertEqual([n.name for n in t.nodes(strip, "page tab", showing=False)], ["Creative references"])
        self.wait_states("page tab", "Creative references", present={"selected"}, root=strip)
        status = t.nodes(main, "label", "Browser status", showing=False)
        self.assertEqual(len(status), 1, "the status line's name")
        self.assert_all_named(main, "the browser chrome")

        # The chrome by keyboard alone: the tab, its close button, then New tab.
        self.key("Tab")
        self.wait_focus("page tab", "Creative references")
        self.key("Tab")
        self.wait_focus("push button", "Close tab \u201cCreative references\u201d")
        self.key("Tab")
        self.wait_focus("push button", "New tab")
        self.key("Return")
        wait_for(lambda: len(b.tabs()) == 2, what="a second tab")
        self.wait_focus("text", "Address", "the address field of the new tab")
        desktop = s.emulator.url("/desktop")
        s.xdotool("type", "--window", s.x_window(), desktop)
        self.key("Return")
        wait_for(lambda: b.tabs()[1]["url"] == desktop and b.tabs()[1]["button"] == "Vantu · Desktop"
                 and not b.tabs()[1]["loading"], WAIT.load, what="the desktop page in the second tab")
        strip = t.node(self.main(), "page tab list", "Browser tabs", showing=False)
        wait_for(lambda: [n.name for n in t.nodes(strip, "page tab", showing=False)]
                 == ["Creative references", "Vantu · Desktop"], what="two named tabs")
        self.wait_states("page tab", "Vantu · Desktop", present={"selected"}, root=strip)
        self.wait_states("page tab", "Creative references", absent={"selected"}, root=strip)
        self.assert_all_named(self.main(), "the chrome with two tabs")

        # The loaded page has the focus; Control+L goes to the address, Shift+Tab from there to
        # the first tab, Return selects it, and Space on its close button closes it.
        self.key("ctrl+l")
        self.wait_focus("text", "Address", "the address field after Control+L")
        self.tab_to("page tab", "Creative references", backward=True, most=8)
        self.key("Return")
        wait_for(lambda: b.state()["selected"] == 0, what="the first tab selected")
        self.wait_states("page tab", "Creative references", present={"selected"}, root=strip)
        self.wait_focus("page tab", "Creative references", "the focus kept on the selected tab")
        self.key("Tab")
        self.wait_focus("push button", "Close tab \u201cCreative references\u201d")
        self.key("space")
        wait_for(lambda: len(b.tabs()) == 1 and b.tabs()[0]["url"] == desktop, what="the first tab closed")
        # The focus stays in the strip, on the close button of the tab now in that place.
        self.wait_focus("push button", "Close tab \u201cVantu · Desktop\u201d")

        # The tabs menu by keyboard: its entry for the selected tab carries the check mark.
        self.tab_to("push button", "New tab")
        self.key("Return")
        wait_for(lambda: len(b.tabs()) == 2 and not b.tabs()[1]["loading"], what="a landing tab")
        self.tab_to("push button", "All tabs", backward=True)
        self.key("space")
        wait_for(lambda: b.state()["menu"], what="the tabs menu")
        items = wait_for(lambda: [n for n in t.nodes(self.main(), showing=False)
                                  if "menu item" in t.role(n) and t.name(n) in ("Vantu · Desktop", "Creative references")],
                         what="the tabs menu's entries")
        checked = {t.name(n): "checked" in t.states(n) for n in items}
        self.assertEqual(checked, {"Vantu · Desktop": False, "Creative references": True})
        self.assert_all_named(self.main(), "the tabs menu")
        self.key("Escape")
        wait_for(lambda: b.state()["menu"] is None, what="the tabs menu to close")

        # After the toolbar comes the browser's page; its last control hands the focus on, round
        # to the workspace page.
        self.tab_to("push button", "Browser options", most=8)
        self.key("Tab")
        wait_for(lambda: b.eval("document.hasFocus()"), what="the browser page focused after the toolbar")
        self.focus_page_end(b.eval)
        self.key("Tab")
        wait_for(lambda: s.eval("document.hasFocus()") and not b.eval("document.hasFocus()"),
                 what="the workspace page focused after the browser page")
        # And back: Shift+Tab from the workspace page's first control reaches the browser's page,
        # and from that page's first control the toolbar.
        self.focus_page_start(s.eval)
        self.press_until(lambda: b.eval("document.hasFocus()") and not s.eval("document.hasFocus()"), "shift+Tab",
                         "the browser page focused before the workspace page")
        self.focus_page_start(b.eval)
        self.tab_to("push button", "Browser options", backward=True, most=4)

        # The browser's alerts: a confirmation and a page's prompt.
        self.assertTrue(b.click("Browser options"))
        self.assertTrue(b.choose("Clear browser cookies…"))
        self.assert_all_named(self.dialog("Clear browser cookies?"), "the cookies confirmation")
        s.respond(1)
        wait_for(lambda: not s.state()["dialogs"], what="the confirmation to go")
        b.eval("setTimeout(() => { window.answer = prompt('Search for?', ''); }, 0)")
        heading = wait_for(lambda: [d["heading"] for d in s.state()["dialogs"]], what="the browser's prompt")[0]
        prompt = self.dialog(heading)
        self.assert_all_named(prompt, "the browser's prompt")
        self.assertTrue(t.nodes(prompt, "text", "Search for?", showing=False), "the prompt's field name")
        s.respond(1)
        wait_for(lambda: not s.state()["dialogs"], what="the prompt to go")

        # An editor window and the review before it closes.
        s.eval("emu.openWindow(%s)" % json.dumps(EDITOR))
        wait_for(lambda: len(s.state()["popups"]) == 1, WAIT.load, what="the editor window")
        popup_eval = lambda script: s._ask("test-eval", {"script": script, "popup": 0}).get("value")
        wait_for(lambda: popup_eval("!!(window.emu && window.emu.setDirty)"), what="the editor page")
        editor_title = s.state()["popups"][0]["title"]
        self.assert_all_named(t.window(editor_title), "the editor window")
        popup_eval("emu.setDirty(true); 1")
        s.command("close-popup", popup=0)
        review = wait_for(lambda: [d["heading"] for d in s.state()["dialogs"]
                                   if d["heading"] == "Close without saving?"], what="the review")[0]
        self.assert_all_named(self.dialog(review), "the review before closing")
        s.respond(0)
        wait_for(lambda: not s.state()["dialogs"], what="the review to go")
        self.assertEqual(len(s.state()["popups"]), 1)

    def check_web_view_and_page(self, main, title, heading):
        t = self.tree
        if PAGE_CONTENT_IN_TREE:
            documents = wait_for(lambda: [n for n, _ in t.walk(main) if t.role(n) in ("document web", "document frame")
                                          and n.name == title], WAIT.load, what="the page's document in the tree")
            texts = wait_for(lambda: (lambda found: found if any(heading in text for text in found) else None)(
                t.texts(documents[0])), WAIT.load, what="the page's heading in the tree")
            self.assertTrue(any(heading in text for text in texts))
        else:
            # The web view stays in the tree, a leaf: the page's content cannot hang under it.
            self.assertTrue(t.nodes(main, name="WebKitWebView", showing=False), "the web view in the tree")
            with self.subTest("the page's text in the tree"):
                self.skipTest("GTK before 4.14 has no socket to hang the web process's tree under the web view")


if __name__ == "__main__":
    unittest.main()
