"""The main menu: its items as a person reaches them with the pointer and the keys, the studio's
browser commands, the close and zoom commands of the window in front, the shortcuts window and
the full-screen item."""

import json
import subprocess
import unittest

from browser_harness import BrowserPanel
from harness import WAIT, HarnessError, fake_agent_kit, wait_for
from shell_harness import ShellJourney

NODE = "#!/bin/sh\nexit 0\n"

EDITOR = "/editor?id=abcdefghijklmnop1234&version=3"


class MenuShortcutTest(ShellJourney):
    def key(self, keys, window=None):
        s = self.session
        target = window or s.x_window()
        s.xdotool("windowfocus", "--sync", target)
        s.xdotool("key", "--clearmodifiers", keys)

    # The menu bar with the pointer

    def menu_state(self):
        return self.session.state().get("menuBar") or {"items": [], "open": []}

    def click_point(self, centre):
        s = self.session
        window = s.x_window()
        s.xdotool("mousemove", "--window", window, str(int(centre["x"])), str(int(centre["y"])))
        s.xdotool("click", "1")

    def open_menu(self, title, showing):
        """Clicks the menu bar's `title`; answers the open items once `showing` is among them."""
        item = wait_for(lambda: next((i for i in self.menu_state()["items"] if i["label"] == title and i["centre"]),
                                     None), what="the menu " + title)
        self.click_point(item["centre"])
        return wait_for(lambda: (o := self.menu_state()["open"]) and showing in [i["label"] for i in o] and o,
                        what=f"the {title} menu showing {showing}")

    def assert_menu_lacks(self, title, showing, label):
        """The `title` menu, open once `showing` is in it, has no `label`; Escape closes it again."""
        labels = self.open_menu(title, showing)
        self.assertNotIn(label, [i["label"] for i in labels])
        self.session.xdotool("key", "Escape")
        wait_for(lambda: not self.open_labels(), what="the menu to close")

    def open_labels(self):
        return [i["label"] for i in self.menu_state()["open"]]

    def hover_item(self, label):
        item = wait_for(lambda: next((i for i in self.menu_state()["open"] if i["label"] == label and i["centre"]),
                                     None), what="the item " + label)
        s = self.session
        s.xdotool("mousemove", "--window", s.x_window(), str(int(item["centre"]["x"])), str(int(item["centre"]["y"])))
        return item

    def click_item(self, label, closes=True):
        item = wait_for(lambda: next((i for i in self.menu_state()["open"]
                                      if i["label"] == label and i["sensitive"] and i["centre"]), None),
                        what="the item " + label)
        self.click_point(item["centre"])
        if closes:
            wait_for(lambda: label not in self.open_labels(), what="the menu to close after " + label)

    def menu_item(self, action):
        return next(i for i in self.session.state()["menu"] if i["action"] == action)

    def xprop(self, *args):
        subprocess.run(["xprop", *args], env=self.session.env(), capture_output=True, timeout=WAIT.tool, check=True)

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


    def test_settings_open_the_studio_settings_and_are_absent_elsewhere(self):
        s = self.session
        s.wait_desktop_script()
        self.assert_menu_lacks("Vantu", "About Vantu", "Settings…")

        s.open_studio()
        s.eval("(() => { document.getElementById('studio-settings') && document.getElementById('studio-settings')"
               ".remove(); return 1; })()")
        self.open_menu("Vantu", "Settings…")
        self.click_item("Settings…")
        wait_for(lambda: s.eval("(() => { const p = document.getElementById('studio-settings');"
                                " return !!p && !p.hidden && p.getBoundingClientRect().width > 0; })()"),
                 what="the studio's settings shown")
        self.assertFalse(s.state()["shell"]["browserActive"])

    def test_cancel_sign_in_shows_only_while_an_attempt_runs(self):
        s = self.session
        s.wait_desktop_script()
        self.assert_menu_lacks("File", "Close Tab or Window", "Cancel Sign-in")

        s.click_element("#link-sign-in")
        wait_for(lambda: s.state()["dialogs"], what="the code dialog")
        self.assertTrue(self.menu_item("cancel-sign-in")["enabled"])
        s.action("cancel-sign-in")
        wait_for(lambda: not s.state()["dialogs"], what="the code dialog to go")
        self.assertFalse(self.menu_item("cancel-sign-in")["enabled"])
        labels = self.open_menu("File", "Close Tab or Window")
        self.assertNotIn("Cancel Sign-in", [i["label"] for i in labels])

    def test_f11_asks_for_full_screen_and_the_item_follows_the_window(self):
        s = self.session
        s.wait_desktop_script()
        full = lambda: s.state()["window"]["fullScreen"]
        self.assertEqual(self.menu_item("toggle-fullscreen")["label"], "Enter Full Screen")
        self.key("F11")
        wait_for(lambda: full()["asked"] is True, what="the full-screen request")
        # No window manager runs here: the journey answers as one would, through the window's state.
        window = s.x_window()
        self.xprop("-id", window, "-f", "_NET_WM_STATE", "32a", "-set", "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN")
        wait_for(lambda: self.menu_item("toggle-fullscreen")["label"] == "Exit Full Screen", what="Exit Full Screen")
        self.assertTrue(full()["shown"])
        self.key("F11")
        wait_for(lambda: full()["asked"] is False, what="the request to leave full screen")
        self.xprop("-id", window, "-remove", "_NET_WM_STATE")
        wait_for(lambda: self.menu_item("toggle-fullscreen")["label"] == "Enter Full Screen", what="Enter Full Screen")

    def test_edit_items_clicked_act_on_the_field_or_page_focused_before_the_menu(self):
        s = self.session
        s.wait_desktop_script()
        s.eval("(() => { const i = document.createElement('input'); i.id = 'field'; document.body.prepend(i);"
               " return 1; })()")
        s.click_element("#field")
        wait_for(lambda: s.eval("document.activeElement && document.activeElement.id") == "field",
                 what="the field's focus")
        s.xdotool("type", "--delay", "20", "page words")
        wait_for(lambda: s.eval("document.getElementById('field').value") == "page words", what="the typed text")
        selection = lambda: s.eval("(() => { const i = document.getElementById('field');"
                                   " return [i.selectionStart, i.selectionEnd]; })()")
        self.open_menu("Edit", "Select All")
        self.click_item("Select All")
        wait_for(lambda: selection() == [0, len("page words")], what="the page's text selected")
        self.open_menu("Edit", "Copy")
        self.click_item("Copy")
        wait_for(lambda: s.command("clipboard").get("text") == "page words", what="the page's text copied")
        self.assertEqual(s.eval("document.activeElement && document.activeElement.id"), "field")

        # The browser's address field, a toolkit field.
        s.open_studio()
        browser = BrowserPanel(s)
        self.key("ctrl+t")
        wait_for(lambda: browser.tabs() and s.state()["shell"]["browserActive"], what="a browser tab")
        wait_for(lambda: (browser.state().get("focus") or {}).get("type") == "GtkText", what="the address field's focus")
        # The landing page's finish puts the page's address back into a field nobody edits.
        wait_for(lambda: not any(tab["loading"] for tab in browser.tabs()), what="the landing page")
        s.xdotool("type", "--delay", "20", "field words")
        wait_for(lambda: browser.state()["address"] == "field words", what="the typed address")
        focus = lambda: browser.state().get("focus") or {}
        self.open_menu("Edit", "Select All")
        self.click_item("Select All")
        wait_for(lambda: focus().get("selection") == [0, len("field words")], what="the field's text selected")
        self.open_menu("Edit", "Copy")
        self.click_item("Copy")
        wait_for(lambda: s.command("clipboard").get("text") == "field words", what="the field's text copied")
        self.assertEqual(focus().get("type"), "GtkText")

    def test_the_shortcuts_window_lists_every_command_key(self):
        s = self.session
        s.wait_desktop_script()
        self.key("ctrl+question")
        shown = wait_for(lambda: s.state()["shortcutsWindow"], what="the shortcuts window")
        self.assertEqual(shown["title"], "Keyboard Shortcuts")
        keys = {entry["title"]: entry["accelerator"] for entry in shown["shortcuts"]}
        self.assertEqual(keys["Reload Vantu"], "<Control>r F5")
        self.assertEqual(keys["Enter Full Screen"], "F11")
        self.assertEqual(keys["Copy"], "<Control>c")
        self.assertEqual(keys["Keyboard Shortcuts"], "<Control>question")
        # Every item with a key in the menus is listed.
        for item in s.state()["menu"]:
            if item["action"] in ("reload", "zoom-in", "zoom-out", "actual-size", "close", "quit", "minimize",
                                  "undo", "redo", "cut", "paste", "select-all"):
                self.assertIn(item["label"], keys)
        wait_for(lambda: s.state()["shortcutsWindow"]["active"], what="the shortcuts window in front")
        s.screenshot("menus-shortcuts-window")
        s.xdotool("key", "Escape")
        wait_for(lambda: s.state()["shortcutsWindow"] is None, what="the shortcuts window to close")

        # The same window from the application menu.
        self.open_menu("Vantu", "Keyboard Shortcuts")
        self.click_item("Keyboard Shortcuts")
        wait_for(lambda: s.state()["shortcutsWindow"], what="the shortcuts window from the menu")

    def test_the_panel_tabs_take_the_keyboard_with_a_ring_and_space_and_enter_switch(self):
        s = self.session
        s.wait_desktop_script()
        s.open_studio()
        bar = lambda: s.state()["shellView"]["panelBar"]
        wait_for(lambda: bar()["canvasButton"]["selected"], what="the canvas tab selected")
        # On from the page's last control, the keyboard reaches the panel bar's tabs in turn.
        # A click on the canvas, where the page has no control.
        s.click_at(600, 400)
        s.eval("(() => { const all = document.querySelectorAll('button, a[href], input, iframe, [tabindex]');"
               " all[all.length - 1].focus(); return all.length; })()")
        wait_for(lambda: s.eval("document.activeElement && document.activeElement.id") == "frame-foreign",
                 what="the page's last control focused")
        self.key("Tab")
        wait_for(lambda: bar()["canvasButton"]["focused"], what="the Canvas tab focused")
        self.key("Tab")
        wait_for(lambda: bar()["browserButton"]["focused"], what="the Browser tab focused")
        self.assertTrue(bar()["browserButton"]["focusRing"])
        s.screenshot("menus-panel-tab-focus-ring")
        self.key("Return")
        wait_for(lambda: s.state()["shell"]["browserActive"] and bar()["browserButton"]["selected"],
                 what="Enter selecting the Browser tab")
        self.key("shift+Tab")
        wait_for(lambda: bar()["canvasButton"]["focused"], what="the Canvas tab focused")
        self.key("space")
        wait_for(lambda: not s.state()["shell"]["browserActive"] and bar()["canvasButton"]["selected"],
                 what="Space selecting the Canvas tab")
        self.assertTrue(bar()["canvasButton"]["focused"])

    def test_the_bridge_chooser_started_from_the_menu_keeps_the_keys(self):
        s = self.session
        s.wait_desktop_script()
        # Outside the studio the greyed start item has its reason beneath it.
        self.open_menu("Vantu", "Agent bridge")
        self.click_item("Agent bridge", closes=False)
        labels = wait_for(lambda: "Start local bridge…" in self.open_labels() and self.menu_state()["open"],
                          what="the bridge submenu")
        items = {i["label"]: i for i in labels}
        self.assertFalse(items["Start local bridge…"]["sensitive"])
        self.assertIn("Open a project's studio to start the bridge", items)
        s.xdotool("key", "Escape")
        s.xdotool("key", "Escape")
        wait_for(lambda: not self.open_labels(), what="the menus to close")

        s.open_studio()
        fake_agent_kit(s.root, NODE)
        self.open_menu("Vantu", "Agent bridge")
        self.click_item("Agent bridge", closes=False)
        wait_for(lambda: "Stopped" in self.open_labels(), what="the bridge submenu in the studio")
        # The item of the nested menu, clicked as a person would.
        self.click_item("Start local bridge…", closes=False)
        chooser = wait_for(lambda: self.shown("Choose Node 22.13 or newer"), what="the chooser")[0]
        self.assertEqual(self.open_labels(), [])
        s.screenshot("menus-bridge-chooser")
        # Escape reaches the chooser, not a menu opened over it: the setup ends.
        s.xdotool("windowfocus", "--sync", chooser)
        s.xdotool("key", "Escape")
        wait_for(lambda: not self.shown("Choose Node 22.13 or newer"), what="the chooser to close")
        wait_for(lambda: self.menu_item("start-agent-bridge")["enabled"], what="the start item back")
        self.assertEqual(self.open_labels(), [])

    def shown(self, title):
        try:
            return self.session.xdotool("search", "--onlyvisible", "--name", "^" + title + "$").split()
        except HarnessError:
            # xdotool fails a search that finds nothing.
            return []


if __name__ == "__main__":
    unittest.main()
