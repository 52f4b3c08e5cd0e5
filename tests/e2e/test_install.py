"""The installed application: `cmake --install` into a fresh prefix, its launcher entry and
description checked by the desktop's own validators, and the installed program run against the
emulator with the extension of its prefix."""

import configparser
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

import harness
from harness import WAIT, Session, build_setting, meaningful_lines, wait_for

APP_ID = harness.APP_ID
CMAKE = os.environ.get("VANTU_CMAKE", "cmake")
SOURCE_DIR = os.path.join(os.path.dirname(__file__), "..", "..")

# The extension must be the prefix's own: no override may point elsewhere.
os.environ.pop("VANTU_WEBEXT_DIR", None)


class InstallTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.mkdtemp(prefix="vantu-install-")
        result = subprocess.run([CMAKE, "--install", harness.BUILD_DIR, "--prefix", cls.prefix],
                                capture_output=True, text=True, timeout=WAIT.install)
        if result.returncode != 0:
            shutil.rmtree(cls.prefix, ignore_errors=True)
            raise AssertionError(f"the install failed: {result.stdout}{result.stderr}")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix, ignore_errors=True)

    def installed(self, *parts):
        return os.path.join(self.prefix, *parts)

    def test_the_prefix_holds_a_desktop_application(self):
        for path in (("bin", "vantu"),
                     ("lib", "vantu", "webext", "libvantuwebext.so"),
                     ("share", "applications", APP_ID + ".desktop"),
                     ("share", "metainfo", APP_ID + ".metainfo.xml"),
                     ("share", "icons", "hicolor", "scalable", "apps", APP_ID + ".svg"),
                     ("share", "icons", "hicolor", "symbolic", "apps", APP_ID + "-symbolic.svg")):
            with self.subTest(path=os.path.join(*path)):
                self.assertTrue(os.path.isfile(self.installed(*path)))
        self.assertTrue(os.access(self.installed("bin", "vantu"), os.X_OK))

    def test_the_launcher_entry_and_the_description_pass_their_validators(self):
        desktop = self.installed("share", "applications", APP_ID + ".desktop")
        metainfo = self.installed("share", "metainfo", APP_ID + ".metainfo.xml")
        for command in (["desktop-file-validate", desktop], ["appstreamcli", "validate", "--no-net", metainfo]):
            with self.subTest(validator=command[0]):
                result = subprocess.run(command, capture_output=True, text=True, timeout=WAIT.tool)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                # Errors and warnings both count; only the pedantic note on the id's capitals stays.
                complaints = [line for line in (result.stdout + result.stderr).splitlines()
                              if re.match(r"\s*[EW]:|.*(error|warning)", line, re.IGNORECASE)]
                self.assertEqual(complaints, [])

        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(desktop)
        section = entry["Desktop Entry"]
        # The entry starts the installed program and shows the installed icon.
        self.assertTrue(os.path.isfile(self.installed("bin", section["Exec"].split()[0])))
        self.assertTrue(os.path.isfile(self.installed("share", "icons", "hicolor", "scalable", "apps",
                                                      section["Icon"] + ".svg")))

        component = ElementTree.parse(metainfo).getroot()
        self.assertEqual(component.findtext("id"), APP_ID)
        self.assertEqual(component.findtext("launchable"), APP_ID + ".desktop")
        # Each screenshot it shows is one of the project's own, served over HTTPS.
        images = [image.text for image in component.iter("image")]
        self.assertTrue(images)
        for image in images:
            self.assertTrue(image.startswith("https://"), image)
            self.assertTrue(os.path.isfile(os.path.join(SOURCE_DIR, "data", "screenshots", image.rsplit("/", 1)[1])))

    def test_the_installed_programs_name_no_path_of_the_build(self):
        if build_setting("VANTU_SANITIZE") == "ON":
            self.skipTest("the sanitizers' metadata names the files they instrument")
        build = os.path.realpath(harness.BUILD_DIR).encode()
        for path in (("bin", "vantu"), ("lib", "vantu", "webext", "libvantuwebext.so")):
            with self.subTest(path=os.path.join(*path)), tempfile.TemporaryDirectory() as scratch:
                # Debugging information may name the sources; the program itself may not.
                stripped = os.path.join(scratch, "stripped")
                subprocess.run(["objcopy", "--strip-debug", self.installed(*path), stripped], check=True)
                with open(stripped, "rb") as f:
                    self.assertFalse(build in f.read(), f"{os.path.join(*path)} names {build.decode()}")

    def test_the_installed_program_runs_the_workspace_through_its_own_extension(self):
        session = Session(self.id(), program=self.installed("bin", "vantu"))
        self.addCleanup(session.close)
        session.launch()
        session.wait_url("/desktop")
        self.assertEqual(session.state()["shellView"]["coverIcon"], {"name": APP_ID, "themed": True})
        # The studio's layout report travels the page channel, which only the extension opens.
        session.command("load", url=session.emulator.url("/studio"))
        wait_for(lambda: session.state()["shell"]["studio"], WAIT.load, what="the studio over the page channel")
        self.assertEqual(session.quit(), 0)
        # Nothing of its own to say: no missing extension, no unreadable certificate.
        self.assertEqual(meaningful_lines(session.log()), [])


if __name__ == "__main__":
    unittest.main()
