"""Launch and the workspace's navigation rules, against the emulator."""

import json
import unittest

from harness import DEVELOPER_PAGE, WAIT, JourneyTest, Session, wait_for


class LaunchTest(JourneyTest):
    def test_launch_shows_the_desktop_page_in_a_window_titled_vantu_and_quits_cleanly(self):
        s = self.session
        s.wait_url("/desktop")
        # The toolkit lays the window out some frames after it is shown.
        state = wait_for(lambda: (lambda st: st if st["workspace"]["width"] > 0 else None)(s.state()),
                         what="the laid-out window")
        self.assertEqual(state["window"]["title"], "Vantu")
        self.assertTrue(state["window"]["visible"])
        # The window's size is its content's, below the header bar: the web view's.
        self.assertEqual((state["window"]["width"], state["window"]["height"]), (1280, 840))
        self.assertEqual((state["workspace"]["width"], state["workspace"]["height"]), (1280, 840))
        wait_for(lambda: s.eval("document.body && document.body.dataset.page") == "desktop", what="the desktop page")
        # The editor-window flag is set at document start in the main frame.
        self.assertTrue(s.eval("window.lumaformEditorWindows === true"))
        self.assertIn("LumaformMac/1.0", s.eval("navigator.userAgent"))
        wait_for(lambda: not s.state()["cover"]["present"], what="the cover to go")
        self.assertEqual(s.quit(), 0)


class NavigationTest(JourneyTest):
    def setUp(self):
        super().setUp()
        self.session.open_developer_page()

    def test_production_root_redirects_to_the_desktop_path(self):
        s = self.session
        s.eval("emu.navigate('/studio')")
        s.wait_url("/studio")
        s.eval("location.href = '/'")
        s.wait_url("/desktop")

    def test_sign_out_gains_the_desktop_surface(self):
        s = self.session
        s.click_element("#link-sign-out")
        s.wait_url("/sign-out?surface=desktop")

    def opened_after(self, count):
        """The opened addresses once at least `count` have arrived.

        Journeys end with a real click that opens an address: its entry proves that the app has
        handled everything the page did before it, so an entry that should not be there shows up
        as an extra one here."""
        wait_for(lambda: len(self.session.opened_urls()) >= count, what=f"{count} opened addresses")
        return self.session.opened_urls()

    def test_scripts_are_refused_and_link_clicks_leave_for_the_default_browser(self):
        s = self.session
        # The addresses a click hands on, set by a script instead: nothing opens and the workspace stays.
        for target, path in (("pricing", "/pricing"), ("foreign", "/foreign/article")):
            s.refused_load(f"emu.navigate(emu.targets['{target}'])", path)
        s.click_element("#link-outside")
        s.click_element("#link-pricing")
        opened = self.opened_after(2)
        self.assertEqual(opened, ["https://outside.vantu-test.example/", s.emulator.url("/pricing")])
        self.assertEqual(s.workspace_url(), s.emulator.url(DEVELOPER_PAGE))
        self.assertEqual(s.eval("document.body.dataset.page"), "developer")
        self.assertEqual(s.state()["dialogs"], [])

    def test_plain_http_is_refused_even_after_a_click(self):
        s = self.session
        s.click_element("#link-http")
        s.click_element("#link-outside")
        self.assertEqual(self.opened_after(1), ["https://outside.vantu-test.example/"])
        self.assertEqual(s.workspace_url(), s.emulator.url(DEVELOPER_PAGE))

    def test_mail_links_go_to_the_system_only_when_clicked(self):
        s = self.session
        s.eval("emu.navigate(emu.targets['mailto'])")
        s.click_element("#link-outside")
        self.assertEqual(self.opened_after(1), ["https://outside.vantu-test.example/"])
        s.click_element("#link-mailto")
        self.assertEqual(self.opened_after(2), ["https://outside.vantu-test.example/", "mailto:team@vantu-test.example"])


class ScriptedClickTest(JourneyTest):
    """Only a person's click reaches the default browser: a script clicking a link is no click."""

    def setUp(self):
        super().setUp()
        self.session.open_developer_page()

    def scripted_clicks(self, target, done_flag):
        """A page script that clicks a link to `target` twice, from a timer, then raises `done_flag`."""
        return ("(() => { setTimeout(() => { const a = document.createElement('a'); a.href = %s;"
                " document.body.append(a); a.click();"
                " a.dispatchEvent(new MouseEvent('click', {bubbles: true, cancelable: true}));"
                " %s = true; }, 50); return 1; })()" % (json.dumps(target), done_flag))

    def test_a_timer_clicking_outside_links_opens_nothing_and_a_real_click_opens_one(self):
        s = self.session
        s.eval(self.scripted_clicks(s.eval("emu.targets['foreign']"), "window.scriptedClicks"))
        wait_for(lambda: s.eval("window.scriptedClicks === true"), what="the scripted clicks")
        # The real click's entry proves the app handled the scripted ones before it.
        s.click_element("#link-outside")
        wait_for(lambda: s.opened_urls(), what="the real click's address")
        self.assertEqual(s.opened_urls(), ["https://outside.vantu-test.example/"])

    def test_a_foreign_frame_clicking_a_link_opens_nothing(self):
        s = self.session
        s.eval("emu.navigate('/studio?developer=1')")
        s.wait_url("/studio?developer=1")
        wait_for(lambda: s.eval("!!document.getElementById('frame-foreign')"), what="the studio's foreign frame")
        frame = "document.getElementById('frame-foreign')"
        wait_for(lambda: s.eval(frame + ".contentWindow && true"), what="the foreign frame's window")
        s.eval("window.frameClicked = false; window.addEventListener('message', e => {"
               " if (e.data && e.data.emuFrame === 'clicker') window.frameClicked = true; }); 1")
        script = ("javascript:(function(){var a=document.createElement('a');a.href='https://outside.vantu-test.example/from-frame';"
                  "document.body.appendChild(a);a.click();parent.postMessage({emuFrame:'clicker'},'*');})();void 0")
        s.eval("%s.contentWindow.postMessage({emuCommand: 'navigate', url: %s}, '*'); 1" % (frame, json.dumps(script)))
        wait_for(lambda: s.eval("window.frameClicked === true"), what="the frame's click")
        # A real click on a link the test puts on the studio page proves the frame's click was handled.
        s.eval("(() => { const a = document.createElement('a'); a.id = 'probe-outside';"
               " a.href = 'https://outside.vantu-test.example/real'; a.textContent = 'outside';"
               " a.style = 'position:fixed;left:8px;top:8px;padding:8px;background:#fff;z-index:99';"
               " document.body.append(a); return 1; })()")
        s.click_element("#probe-outside")
        wait_for(lambda: s.opened_urls(), what="the real click's address")
        self.assertEqual(s.opened_urls(), ["https://outside.vantu-test.example/real"])


class EditorStateTest(JourneyTest):
    """What the close review reads of a page: the timeline editor's own marks."""

    def test_the_editor_state_follows_the_timeline_editor_marks(self):
        s = self.session
        s.wait_url("/desktop")
        # A page without a timeline editor holds no unsaved work.
        self.assertEqual(s.command("editor-state"), {"dirty": False, "blocked": False})
        s.command("load", url=s.emulator.origin + "editor?id=abcdefghijklmnop1234&version=3")
        wait_for(lambda: s.eval("document.body && document.body.dataset.page") == "editor", what="the editor page")
        cases = [
            ("saved", "emu.setDirty(false); emu.setBlocked(false)", {"dirty": False, "blocked": False}),
            ("unsaved", "emu.setDirty(true); emu.setBlocked(false)", {"dirty": True, "blocked": False}),
            ("busy", "emu.setDirty(false); emu.setBlocked(true)", {"dirty": False, "blocked": True}),
            ("both", "emu.setDirty(true); emu.setBlocked(true)", {"dirty": True, "blocked": True}),
            # Only the exact word counts as set.
            ("other words",
             "document.querySelector('.timeline-editor').setAttribute('data-lumaform-editor-dirty', 'yes')",
             {"dirty": False, "blocked": True}),
            ("editor removed", "document.querySelector('.timeline-editor').remove()",
             {"dirty": False, "blocked": False}),
        ]
        for name, script, expected in cases:
            with self.subTest(name):
                s.eval(script + "; 1")
                self.assertEqual(s.command("editor-state"), expected)


class BrokenConfigurationTest(unittest.TestCase):
    def test_an_origin_that_is_not_https_stops_with_one_sentence(self):
        import subprocess
        from harness import APP
        session = Session("broken", config_extra=None)
        self.addCleanup(session.close)
        with open(session.config, "w") as f:
            f.write("[Workspace]\norigin=http://127.0.0.1/\n")
        result = subprocess.run([APP, "--config", session.config], env=session.env(), capture_output=True,
                                text=True, timeout=WAIT.launch)
        self.assertNotEqual(result.returncode, 0)
        lines = [line for line in result.stderr.splitlines() if line.strip()]
        self.assertEqual(len(lines), 1, result.stderr)
        self.assertIn("https", lines[0])


if __name__ == "__main__":
    unittest.main()
