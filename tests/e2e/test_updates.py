"""Checking for updates against the emulator's release feed, from the menu and from the page."""

import unittest

from harness import wait_for
from shell_harness import ShellJourney

NEWER = "99.0"


class UpdateCheckTest(ShellJourney):
    def answer(self, heading):
        dialogs = wait_for(lambda: self.session.state()["dialogs"], what=f"the dialog {heading!r}")
        self.assertEqual(len(dialogs), 1)
        self.assertEqual(dialogs[0]["heading"], heading)
        return dialogs[0]["body"]

    def dismiss(self, button=0):
        s = self.session
        s.respond(button)
        wait_for(lambda: not s.state()["dialogs"], what="the dialog to close")

    def test_check_for_updates_finds_the_feeds_newer_version_and_offers_its_page(self):
        s = self.session
        s.wait_url("/desktop")
        # The menu hides "Check for Updates…" when the action is disabled.
        self.assertTrue(s.action_enabled("check-for-updates"))

        s.action("check-for-updates")
        self.assertIn(" is the newest version available.", self.answer("Vantu is up to date"))
        self.dismiss()

        feed = s.emulator.control("/__control/update-feed", version=NEWER)
        page = feed["releases"][0]["page"]
        s.action("check-for-updates")
        body = self.answer("A new version of Vantu is available")
        self.assertTrue(body.startswith(f"Vantu {NEWER} is available; you have "), body)
        s.screenshot("update-available")
        self.assertEqual(s.opened_urls(), [])
        self.dismiss(0)
        wait_for(lambda: s.opened_urls() == [page], what="the download page in the default browser")

    def test_the_studio_pages_settings_ask_for_the_same_check(self):
        s = self.session
        s.emulator.control("/__control/update-feed", version=NEWER)
        s.open_studio()
        self.assertEqual(s.eval("document.documentElement.dataset.nativeSettingsReady"), "true")
        s.eval("emu.post('settings-check-updates', 'valid')")
        self.answer("A new version of Vantu is available")
        self.dismiss(1)
        self.assertEqual(s.opened_urls(), [])


if __name__ == "__main__":
    unittest.main()
