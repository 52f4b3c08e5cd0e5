"""The application in the pseudo-language, whose every catalogue text is bracketed in ⟦ ⟧ with its
letters accented: whatever the main window, the browser chrome, the capture windows, the menus and
the alerts show natively must carry the brackets, or be content that no catalogue holds (the app's
name, addresses, numbers, what a page itself says). A text without them escaped the catalogue.

The texts are read the way a screen reader reads them, through the accessibility tree: every
node's name and description, and the text of labels, under each window (a page's own document
left out)."""

import importlib.util
import os
import re
import shutil
import unittest

from a11y_harness import DOCUMENT_ROLES, TYPE_NAME, AccessibleSession, Tree
from harness import WAIT, wait_for
from shell_harness import ShellSession

_spec = importlib.util.spec_from_file_location(
    "pseudo", os.path.join(os.path.dirname(__file__), "..", "..", "po", "pseudo.py"))
pseudo_po = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(pseudo_po)

MARK = "⟦"
# Content no catalogue holds: the app's name, a window list's separators, numbers and sizes, an
# address, a keyboard shortcut as the toolkit writes it.
NOT_CATALOGUE = [
    re.compile(r"^\s*$"),
    re.compile(r"^Vantu$"),
    re.compile(r"^[\d\s.,:×x%+\-·]+$"),
    re.compile(r"^(https?|file|about|data|blob):"),
    re.compile(r"^(Ctrl|Shift|Alt|Super|Control)(\+\S+)+$"),
    TYPE_NAME,
]
# The window controls the toolkit draws in every title bar, with their tooltips: the toolkit's own
# catalogue has them, ours does not.
TOOLKIT = {"Close", "Minimize", "Maximize", "Restore", "Close the window", "Minimize the window",
           "Maximize the window", "Restore the window", "Main Menu"}


def pseudo(english):
    """A catalogue text as the pseudo-language writes it."""
    return MARK + pseudo_po.transform(english) + "⟧"


# The one locale every Debian system has; gettext ignores LANGUAGE under any locale named C.
C_LOCALE = "/usr/lib/locale/C.utf8"


class PseudoSession(AccessibleSession, ShellSession):
    """The application told to speak the pseudo-language. The C locale's data, under a name of its
    own, is a locale that a fresh system can offer without generating one."""

    def env(self):
        env = super().env()
        locales = os.path.join(self.root, "locales")
        if not os.path.isdir(locales):
            shutil.copytree(C_LOCALE, os.path.join(locales, "en_US.UTF-8"))
        for name in ("LC_ALL", "LC_MESSAGES", "LANG"):
            env.pop(name, None)
        env["LOCPATH"] = locales
        env["LANG"] = "en_US.UTF-8"
        env["LANGUAGE"] = "en@pseudo"
        return env


class PseudoLocaleJourney(unittest.TestCase):
    def setUp(self):
        self.session = PseudoSession(self.id())
        self.addCleanup(self.session.close)
        self.session.launch()
        self.tree = Tree(self.session)
        self.escaped = {}
        self.read = 0

    # Reading

    def texts(self, root):
        """What `root` shows a reader, with the page's own documents left out."""
        t = self.tree
        out = []
        for node, path in t.walk(root):
            if t.role(node) in DOCUMENT_ROLES or any(role in DOCUMENT_ROLES for role in path[:-1]):
                continue
            for text in (node.name, node.description):
                if text:
                    out.append(text)
            if t.role(node) == "label":
                try:
                    text = node.queryText()
                    out.append(text.getText(0, min(text.characterCount, 2000)))
                except Exception:
                    pass
        return out

    def check(self, root, where, allowed=()):
        """Records every text under `root` that neither came from the catalogue nor is content."""
        texts = self.texts(root)
        self.assertTrue(texts, f"nothing read in {where}")
        self.read += len(texts)
        for text in texts:
            if MARK in text or text in allowed or text in TOOLKIT or any(p.search(text) for p in NOT_CATALOGUE):
                continue
            self.escaped.setdefault(text, where)

    def window(self, english):
        return self.tree.window(pseudo(english))

    def dialog(self, english):
        heading = pseudo(english)
        window = self.tree.dialog(heading)
        wait_for(lambda: self.tree.nodes(window, "push button", showing=False), what=f"the buttons of {heading!r}")
        return window

    # The journey

    def test_every_native_text_comes_from_the_catalogue(self):
        s, t = self.session, self.tree
        s.wait_desktop_script()
        main = t.window("Vantu")
        # The catalogue is in use at all: the menus speak the pseudo-language.
        labels = wait_for(lambda: [item["label"] for item in s.state().get("menu") or []], what="the menus")
        self.assertIn(pseudo("Quit Vantu"), labels)
        for label in labels:
            if MARK not in label and not any(p.search(label) for p in NOT_CATALOGUE):
                self.escaped.setdefault(label, "the menu bar")
        self.check(main, "the main window")

        # An alert: the sign-in code dialog.
        s.click_element("#link-sign-in")
        heading = wait_for(lambda: [d["heading"] for d in s.state()["dialogs"]], what="the code dialog")[0]
        self.check(t.dialog(heading), "the sign-in code dialog")
        s.respond(1)
        wait_for(lambda: not s.state()["dialogs"], what="the code dialog to go")

        # The browser chrome in the studio, with the page titles its tabs show.
        browser = s.studio_browser_on(s.emulator.url("/desktop"))
        titles = {tab["title"] for tab in browser.tabs()} | {tab["button"] for tab in browser.tabs()}
        page_titles = {title for title in titles if title}
        self.check(t.window("Vantu"), "the browser chrome", allowed=page_titles)

        # The options menu, and the alert that clears the cookies.
        self.assertTrue(browser.click("Browser options"))
        wait_for(lambda: browser.state().get("menu"), what="the options menu")
        self.check(t.window("Vantu"), "the browser's options menu", allowed=page_titles)
        self.assertTrue(browser.choose("Clear browser cookies…"))
        self.check(self.dialog("Clear browser cookies?"), "the cookies alert")
        s.respond(1)
        wait_for(lambda: not s.state()["dialogs"], what="the cookies alert to go")

        # The capture windows: a screenshot without the prompt (with it, the image goes straight to
        # the prompt), and the annotation window.
        s.eval("emu.setPromptReady(false); window.dispatchEvent(new Event('lumaform-native-layout'))")
        wait_for(lambda: not browser.state()["supportsPromptCapture"], what="the prompt to be unavailable")
        for button, title in (("Screenshot", "Capture reference"), ("Annotate", "Annotate reference")):
            self.assertTrue(browser.click(button), button)
            wait_for(lambda: (browser.state()["capture"] or {}).get("visible"), WAIT.load,
                     what=f"the {title} window")
            self.check(self.window(title), f"the {title} window", allowed=page_titles)
            self.assertTrue(browser.command("capture-button", label="Done")["done"])
            wait_for(lambda: not (browser.state()["capture"] or {}).get("visible"), what=f"the {title} window to close")

        # The page-text window, which shows the page's own title, address and text.
        self.assertTrue(browser.click("Browser options"))
        self.assertTrue(browser.choose("Save page text to Files…"))
        wait_for(lambda: (browser.state()["pageText"] or {}).get("visible"), WAIT.load, what="the page-text window")
        self.check(self.window("Save webpage text"), "the page-text window", allowed=page_titles)
        self.assertTrue(browser.command("page-text-button", label="Done")["done"])
        wait_for(lambda: not (browser.state()["pageText"] or {}).get("visible"), what="the page-text window to close")

        self.assertGreater(self.read, 50, "too few texts read to tell anything")
        self.assertEqual(self.escaped, {}, "native texts shown without the catalogue, with where they were seen")


if __name__ == "__main__":
    unittest.main()
