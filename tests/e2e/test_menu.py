"""The main menu's shortcuts: the studio's browser commands, and the close and zoom commands of
the window in front."""

import json
import unittest

from browser_harness import BrowserPanel
from harness import wait_for
from shell_harness import ShellJourney

EDITOR = "/editor?id=abcdefghijklmnop1234&version=3"


class MenuShortcutTest(ShellJourney):
    def key(self, keys, window=None):
        s = self.session
        target = window or s.x_window()
        s.xdotool("windowfocus", "--sync", target)
        s.xdotool("key", "--clearmodifiers", keys)

    def zoom_after(self, keys):
        """Presses `keys`, then Zoom In: once the zoom has changed, the keys before it were handled."""
        s = self.session
        before = s.state()["workspace"]["zoom"]
        self.key(keys)
        self.key("ctrl+plus")
        wait_for(lambda: s.state()["workspace"]["zoom"] > before + 0.05, what="the zoom after the keys")
        self.key("ctrl+0")
        wait_for(lambda: abs(s.state()["workspace"]["zoom"] - 1.0) < 0.01, what="the actual size")

    def test_browser_shortcuts_answer_only_in_the_studio(self):
        s = self.session
        s.wait_url("/desktop")
        browser = BrowserPanel(s)
        self.zoom_after("ctrl+t")
        self.assertEqual(browser.tabs(), [])
        self.assertFalse(s.state()["shell"]["browserActive"])

        s.open_studio()
        self.key("ctrl+t")
        wait_for(lambda: browser.tabs() and s.state()["shell"]["browserActive"], what="a browser tab")
        s.screenshot("menu-studio-browser-tab")

    def test_edit_commands_reach_the_focused_page(self):
        s = self.session
        s.wait_desktop_script()
        s.eval("(() => { const i = document.createElement('input'); i.id = 'field'; i.value = 'frame one';"
               " document.body.prepend(i); return 1; })()")
        s.click_element("#field")
        wait_for(lambda: s.eval("document.activeElement && document.activeElement.id") == "field",
                 what="the field's focus")
        # As the menu item does: the page's field selects, copies and pastes.
        s.action("select-all")
        wait_for(lambda: s.eval("(() => { const i = document.getElementById('field');"
                                " return i.selectionEnd - i.selectionStart; })()") == len("frame one"),
                 what="the field's text selected")
        s.action("copy")
        # The copy reaches the clipboard through the UI process; a paste sent before it lands
        # would read the old contents.
        wait_for(lambda: s.command("clipboard").get("text") == "frame one", what="the copied text")
        s.eval("(() => { const i = document.getElementById('field'); i.setSelectionRange(9, 9); return 1; })()")
        s.action("paste")
        wait_for(lambda: s.eval("document.getElementById('field').value") == "frame oneframe one",
                 what="the pasted text")

    def test_close_and_reload_in_an_editor_window_run_its_review(self):
        s = self.session
        s.wait_desktop_script()
        s.eval("emu.openWindow(%s)" % json.dumps(EDITOR), person=True)
        wait_for(lambda: len(s.state()["popups"]) == 1, what="the editor window")
        ask = lambda script: s._ask("test-eval", {"script": script, "popup": 0}).get("value")
        wait_for(lambda: ask("!!(window.emu && window.emu.setDirty)"), what="the editor page")
        ask("emu.setDirty(true); 1")
        # The window carries its page's title.
        title = "Vantu · Editor — Vantu"
        wait_for(lambda: s.state()["popups"][0]["title"] == title, what="the editor window's title")
        editor = s.xdotool("search", "--name", "^" + title + "$").split()[0]
        self.key("ctrl+w", editor)
        dialog = wait_for(lambda: next((d for d in s.state()["dialogs"] if d["heading"] == "Close without saving?"),
                                       None), what="the close review")
        self.assertEqual(dialog["parent"], title)
        s.respond(0)
        wait_for(lambda: not s.state()["dialogs"], what="the alert to go")
        self.assertEqual(len(s.state()["popups"]), 1)

        # Reload asks the same page first, on the same window.
        self.key("ctrl+r", editor)
        dialog = wait_for(lambda: next((d for d in s.state()["dialogs"] if d["heading"] == "Reload without saving?"),
                                       None), what="the reload review")
        self.assertEqual(dialog["parent"], title)
        s.respond(0)
        wait_for(lambda: not s.state()["dialogs"], what="the alert to go")
        self.assertTrue(ask("emu.state().dirty"))


if __name__ == "__main__":
    unittest.main()
