"""Account bookmarks in the browser panel, kept by the emulated workspace backend."""

import unittest

from browser_harness import BrowserJourneyTest
from harness import WAIT, wait_for

BOOKMARKS = "api/v1/desktop/bookmarks"
SIGNED_OUT = "Sign in to Vantu to save bookmarks and references."


class BookmarksTest(BrowserJourneyTest):
    def sign_in_workspace(self):
        s = self.session
        cookie = s.emulator.control("/__control/session", format="json")["cookies"][0]
        answer = s.command("set-cookie", cookieName=cookie["name"], value=cookie["value"], domain=cookie["domain"],
                           path="/", secure=True, httpOnly=True, expiresIn=3600)
        self.assertTrue(answer.get("done"))

    def account(self):
        """The account's list as the backend keeps it."""
        return [(e["url"], e["title"]) for e in self.session.command("api", path=BOOKMARKS)["value"]["bookmarks"]]

    def marked(self, expected):
        tooltip = "Remove bookmark" if expected else "Add bookmark"
        wait_for(lambda: self.browser.state()["buttons"]["Add bookmark"]["tooltip"] == tooltip,
                 what=f"the Bookmark button saying {tooltip!r}")

    def bookmarks_menu(self, expected):
        b = self.browser
        self.assertTrue(b.click("Browser options"))
        self.assertTrue(b.choose("Bookmarks"))
        # The menu pops up once the list has loaded.
        wait_for(lambda: [(m["title"], m["enabled"]) for m in b.state()["menu"] or []] == expected,
                 what=f"the bookmarks menu {expected}")

    def test_a_page_is_saved_marked_listed_opened_and_removed(self):
        s, b = self.session, self.browser
        saved, other = s.emulator.url("/desktop?board=one"), s.emulator.url("/desktop?board=two")
        b.open(saved)
        self.assertTrue(b.click("Add bookmark"))
        b.wait_status(SIGNED_OUT)

        self.sign_in_workspace()
        self.assertTrue(b.click("Add bookmark"))
        b.wait_status("Bookmark saved to your account.")
        self.marked(True)
        title = b.tabs()[b.state()["selected"]]["title"] or "127.0.0.1"
        self.assertEqual(self.account(), [(saved, title)])

        b.open(other)
        self.marked(False)
        self.bookmarks_menu([(title, True)])
        b.screenshot("bookmarks-menu")
        self.assertTrue(b.choose(title))
        wait_for(lambda: b._selected_done(saved), WAIT.load, what="the bookmark opened in the selected tab")
        self.assertEqual(len(b.tabs()), 1)
        self.marked(True)

        self.assertTrue(b.click("Add bookmark"))
        b.wait_status("Bookmark removed.")
        self.marked(False)
        self.assertEqual(self.account(), [])
        self.bookmarks_menu([("No saved bookmarks", False)])


if __name__ == "__main__":
    unittest.main()
