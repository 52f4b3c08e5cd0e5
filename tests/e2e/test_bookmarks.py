"""Account bookmarks in the browser panel, kept by the emulated workspace backend."""

import unittest

from browser_harness import BrowserJourneyTest
from harness import WAIT, wait_for

BOOKMARKS = "api/v1/desktop/bookmarks"
SIGNED_OUT = "Sign in to Vantu to save bookmarks and references."
ALL_BOOKMARKS = "All bookmarks\u2026"
REMOVE_THIS_PAGE = "Remove this page\u2019s bookmark"
# The menu's title: a heading, never chosen.
TITLE = ("Bookmarks", False)


class BookmarksTest(BrowserJourneyTest):
    def sign_in_workspace(self):
        s = self.session
        cookie = s.emulator.control("/__control/session", format="json")["cookies"][0]
        answer = s.command("set-cookie", cookieName=cookie["name"], value=cookie["value"], domain=cookie["domain"],
                           path="/", secure=True, httpOnly=True, expiresIn=3600)
        self.assertTrue(answer.get("done"))
        return cookie["value"]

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
        wait_for(lambda: [(m.get("title"), m.get("enabled")) for m in b.state()["menu"] or []] == expected,
                 what=f"the bookmarks menu {expected}")
        self.assertTrue(b.state()["menu"][0].get("heading"))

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
        self.bookmarks_menu([TITLE, (title, True), (None, None), (ALL_BOOKMARKS, True)])
        b.screenshot("bookmarks-menu")
        self.assertTrue(b.choose(title))
        wait_for(lambda: b._selected_done(saved), WAIT.load, what="the bookmark opened in the selected tab")
        self.assertEqual(len(b.tabs()), 1)
        self.marked(True)

        self.assertTrue(b.click("Add bookmark"))
        b.wait_status("Bookmark removed.")
        self.marked(False)
        self.assertEqual(self.account(), [])
        self.bookmarks_menu([TITLE, ("No saved bookmarks", False)])

    def test_an_entry_is_removed_from_the_list_or_from_the_menu_and_from_the_account(self):
        s, b = self.session, self.browser
        session = self.sign_in_workspace()
        s.emulator.control("/__control/bookmarks/seed", session=session, count=3)
        boards = [(s.emulator.url(f"/desktop?board={n}"), f"Board {n}") for n in (1, 2, 3)]
        self.assertEqual(self.account(), boards)

        # The list offers a remove button beside each entry; the list stays open and shrinks.
        self.bookmarks_menu([TITLE, ("Board 1", True), ("Board 2", True), ("Board 3", True), (None, None),
                             (ALL_BOOKMARKS, True)])
        b.screenshot("bookmarks-menu-title")
        self.assertTrue(b.choose(ALL_BOOKMARKS))
        shown = wait_for(lambda: b.state()["searchList"], what="the bookmark list")
        self.assertEqual([(e["title"], e.get("remove")) for e in shown["entries"]],
                         [(f"Board {n}", f"Remove \u201cBoard {n}\u201d") for n in (1, 2, 3)])
        b.screenshot("bookmarks-list-remove")
        self.assertTrue(b.command("search-list-remove", title="Board 2")["done"])
        b.wait_status("Bookmark removed.")
        wait_for(lambda: (l := b.state()["searchList"]) and [e["title"] for e in l["entries"]] == ["Board 1", "Board 3"],
                 what="the list without the removed entry")
        self.assertEqual(self.account(), [boards[0], boards[2]])
        # Choosing an entry opens it and removes nothing.
        b.command("search-list", text="board 3")
        wait_for(lambda: (l := b.state()["searchList"]) and l["query"] == "board 3", what="the search's answer")
        entry = b.state()["searchList"]
        self.assertEqual([e["title"] for e in entry["entries"]], ["Board 3"])
        self.assertTrue(b.command("search-list-choose", title="Board 3")["done"])
        wait_for(lambda: b._selected_done(boards[2][0]), WAIT.load, what="the bookmark opened")
        self.assertEqual(self.account(), [boards[0], boards[2]])
        self.marked(True)

        # The page shown is removed from the menu by name, as the Bookmark button does.
        self.bookmarks_menu([TITLE, ("Board 1", True), ("Board 3", True), (None, None), (REMOVE_THIS_PAGE, True),
                             (ALL_BOOKMARKS, True)])
        self.assertTrue(b.choose(REMOVE_THIS_PAGE))
        b.wait_status("Bookmark removed.")
        self.marked(False)
        self.assertEqual(self.account(), [boards[0]])
        self.bookmarks_menu([TITLE, ("Board 1", True), (None, None), (ALL_BOOKMARKS, True)])

    def test_forty_thousand_bookmarks_open_a_bounded_menu_promptly(self):
        s, b = self.session, self.browser
        session = self.sign_in_workspace()
        seeded = s.emulator.control("/__control/bookmarks/seed", session=session, count=40000)
        self.assertEqual(seeded["count"], 40000)

        self.assertTrue(b.click("Browser options"))
        self.assertTrue(b.choose("Bookmarks"))
        menu = wait_for(lambda: (m := b.state()["menu"]) and m[-1].get("title") == ALL_BOOKMARKS and m,
                        what="the bookmarks menu")
        # The newest entries in the list's order, then the way to all of them.
        self.assertEqual([m.get("title") for m in menu],
                         ["Bookmarks"] + [f"Board {n}" for n in range(39951, 40001)] + [None, ALL_BOOKMARKS])
        # The app keeps answering with the menu up.
        self.assertEqual(len(b.state()["menu"]), 53)
        b.screenshot("bookmarks-menu-bounded")

        # The rest are found by searching, the newest matches first in line for the bound.
        self.assertTrue(b.choose(ALL_BOOKMARKS))
        shown = wait_for(lambda: b.state()["searchList"], what="the bookmark search")
        self.assertEqual(shown["placeholder"], "Search bookmarks")
        self.assertEqual([e["title"] for e in shown["entries"]], [f"Board {n}" for n in range(39951, 40001)])
        self.assertEqual(shown["note"], "Only the newest matches are shown. Type more to narrow them down.")
        self.assertTrue(b.command("search-list", text="board 1234")["done"])
        found = wait_for(lambda: (l := b.state()["searchList"]) and l["query"] == "board 1234" and l,
                         what="the search's answer")
        self.assertEqual([e["title"] for e in found["entries"]],
                         ["Board 1234"] + [f"Board {n}" for n in range(12340, 12350)])
        self.assertEqual(found["note"], "")
        b.screenshot("bookmarks-search")
        self.assertTrue(b.command("search-list-choose", title="Board 12345")["done"])
        wait_for(lambda: b._selected_done(s.emulator.url("/desktop?board=12345")), WAIT.load,
                 what="the bookmark found by searching opened")
        self.assertIsNone(b.state()["searchList"])


if __name__ == "__main__":
    unittest.main()
