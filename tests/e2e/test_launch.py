"""Launch and the workspace's navigation rules, against the emulator."""

import time
import unittest

from harness import JourneyTest, Session, wait_for


class LaunchTest(JourneyTest):
    def test_launch_shows_the_desktop_page_in_a_window_titled_vantu_and_quits_cleanly(self):
        s = self.session
        s.wait_url("/desktop")
        state = s.state()
        self.assertEqual(state["window"]["title"], "Vantu")
        self.assertTrue(state["window"]["visible"])
        wait_for(lambda: s.eval("document.body && document.body.dataset.page") == "desktop", what="the desktop page")
        # The editor-window flag is set at document start in the main frame.
        self.assertTrue(s.eval("window.lumaformEditorWindows === true"))
        self.assertIn("LumaformMac/1.0", s.eval("navigator.userAgent"))
        wait_for(lambda: not s.state()["cover"]["present"], what="the cover to go")
        self.assertEqual(s.quit(), 0)


class NavigationTest(JourneyTest):
    def setUp(self):
        super().setUp()
        self.session.wait_url("/desktop")
        wait_for(lambda: self.session.eval("!!window.emu"), what="the desktop page's script")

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

    def test_link_clicks_leave_for_the_default_browser_and_scripts_are_refused(self):
        s = self.session
        s.click_element("#link-outside")
        s.click_element("#link-pricing")
        wait_for(lambda: len(s.opened_urls()) == 2, what="two opened addresses")
        opened = s.opened_urls()
        self.assertEqual(opened[0], "https://outside.vantu-test.example/")
        self.assertTrue(opened[1].endswith("/pricing"), opened)
        self.assertTrue(s.workspace_url().endswith("/desktop"))

        # The same addresses set by a script: nothing opens and the workspace stays.
        s.eval("emu.navigate(emu.targets['pricing'])")
        s.eval("emu.navigate(emu.targets['foreign'])")
        time.sleep(1.5)
        self.assertEqual(len(s.opened_urls()), 2)
        self.assertTrue(s.workspace_url().endswith("/desktop"))
        self.assertEqual(s.eval("document.body.dataset.page"), "desktop")
        self.assertEqual(s.state()["dialogs"], [])

    def test_plain_http_is_refused_even_after_a_click(self):
        s = self.session
        s.click_element("#link-http")
        time.sleep(1.0)
        self.assertTrue(s.workspace_url().endswith("/desktop"))
        self.assertEqual(s.opened_urls(), [])

    def test_mail_links_go_to_the_system_only_when_clicked(self):
        s = self.session
        s.eval("emu.navigate(emu.targets['mailto'])")
        time.sleep(0.5)
        self.assertEqual(s.opened_urls(), [])
        s.click_element("#link-mailto")
        wait_for(lambda: s.opened_urls() == ["mailto:team@vantu-test.example"], what="the mail link")


class BrokenConfigurationTest(unittest.TestCase):
    def test_an_origin_that_is_not_https_stops_with_one_sentence(self):
        import subprocess
        from harness import APP
        session = Session("broken", config_extra=None)
        self.addCleanup(session.close)
        with open(session.config, "w") as f:
            f.write("[Workspace]\norigin=http://127.0.0.1/\n")
        result = subprocess.run([APP, "--config", session.config], env=session.env(), capture_output=True,
                                text=True, timeout=30)
        self.assertNotEqual(result.returncode, 0)
        lines = [line for line in result.stderr.splitlines() if line.strip()]
        self.assertEqual(len(lines), 1, result.stderr)
        self.assertIn("https", lines[0])


if __name__ == "__main__":
    unittest.main()
