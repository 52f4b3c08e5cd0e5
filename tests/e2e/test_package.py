"""The Debian package: installed with apt-get as a person installs it, its files where Debian puts
them, every library it loads brought by its dependencies, and the installed program run against
the emulator: the workspace page answered over the page channel through the installed extension,
updates left to the package manager, and a clean quit.

The package is scripts/package.sh's (in VANTU_PACKAGE_DIR when set); installing it takes root or
password-less sudo, and a package this journey installed is removed again afterwards."""

import glob
import os
import re
import shutil
import subprocess
import sysconfig
import unittest

import harness
from a11y_harness import AccessibleSession, Tree
from harness import WAIT, meaningful_lines, wait_for

APP_ID = harness.APP_ID
SOURCE_DIR = os.path.join(os.path.dirname(__file__), "..", "..")
# How long apt-get may take to fetch and unpack the package's dependencies on a fresh system.
APT_WAIT = WAIT.stretched(600)
# libadwaita 1.7's alert measures its heading narrower than the heading's one line before laying it
# out; a bare AdwAlertDialog with the same texts says the same, so the note is the toolkit's.
ALERT_MEASURE_NOTE = re.compile(r"^\(vantu:\d+\): Gtk-WARNING \*\*: [\d:.]+: Trying to measure GtkLabel "
                                r"0x[0-9a-f]+ for width of \d+, but it needs at least \d+$")


def built_package():
    """scripts/package.sh's newest package, in its output folder."""
    folder = os.environ.get("VANTU_PACKAGE_DIR", os.path.join(SOURCE_DIR, "build-package"))
    found = sorted(glob.glob(os.path.join(folder, "vantu_*.deb")), key=os.path.getmtime)
    return found[-1] if found else None


def as_root():
    """The prefix that runs a command as root, or None when this user cannot."""
    if os.geteuid() == 0:
        return []
    if shutil.which("sudo") and subprocess.run(["sudo", "-n", "true"], capture_output=True).returncode == 0:
        return ["sudo", "-n"]
    return None


def installed_version(package):
    result = subprocess.run(["dpkg-query", "-W", "-f", "${Status} ${Version}", package], capture_output=True,
                            text=True)
    fields = result.stdout.split()
    return fields[-1] if result.returncode == 0 and fields[:3] == ["install", "ok", "installed"] else None


def skip_reason(package, root):
    if not shutil.which("dpkg-query") or not shutil.which("apt-get"):
        return "no dpkg or apt-get: the package installs only on Debian"
    if not package or not os.path.isfile(package):
        return "no package built: scripts/package.sh builds one"
    if root is None:
        return "installing the package takes root, and sudo here asks for a password"
    return None


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.package = built_package()
        cls.root = as_root()
        reason = skip_reason(cls.package, cls.root)
        if reason:
            raise unittest.SkipTest(reason)
        cls.before = installed_version("vantu")
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        result = subprocess.run([*cls.root, "apt-get", "install", "-y", "--no-install-recommends",
                                 os.path.abspath(cls.package)], capture_output=True, text=True, env=env,
                                timeout=APT_WAIT)
        if result.returncode != 0:
            raise AssertionError(f"apt-get could not install the package: {result.stdout}{result.stderr}")
        cls.files = subprocess.run(["dpkg-query", "-L", "vantu"], capture_output=True, text=True,
                                   check=True).stdout.splitlines()
        # Debian's multiarch folder, which the system's interpreter is built for too.
        cls.libdir = os.path.join("/usr/lib", sysconfig.get_config_var("MULTIARCH"))

    @classmethod
    def tearDownClass(cls):
        # Only what this journey brought goes: a package installed before it stays.
        if cls.before is None:
            subprocess.run([*cls.root, "dpkg", "--purge", "vantu"], capture_output=True, timeout=APT_WAIT)

    def test_the_package_puts_each_file_where_debian_looks_for_it(self):
        for path in ("/usr/bin/vantu",
                     os.path.join(self.libdir, "vantu", "webext", "libvantuwebext.so"),
                     f"/usr/share/applications/{APP_ID}.desktop",
                     f"/usr/share/metainfo/{APP_ID}.metainfo.xml",
                     f"/usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg",
                     f"/usr/share/icons/hicolor/symbolic/apps/{APP_ID}-symbolic.svg",
                     "/usr/share/man/man1/vantu.1.gz",
                     "/usr/share/doc/vantu/copyright"):
            with self.subTest(path=path):
                self.assertIn(path, self.files)
                self.assertTrue(os.path.isfile(path))
        # Nothing lands outside /usr, under /usr/local least of all.
        self.assertEqual([f for f in self.files if f not in ("/.", "/usr") and not f.startswith("/usr/")
                          or f.startswith("/usr/local")], [])

    def test_every_library_the_program_and_its_extension_load_came_with_the_package(self):
        for path in ("/usr/bin/vantu", os.path.join(self.libdir, "vantu", "webext", "libvantuwebext.so")):
            with self.subTest(path=path):
                result = subprocess.run(["ldd", path], capture_output=True, text=True, timeout=WAIT.tool)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertNotIn("not found", result.stdout)

    def test_the_installed_program_reaches_the_workspace_over_the_page_channel_and_quits(self):
        session = AccessibleSession(self.id(), program="/usr/bin/vantu")
        self.addCleanup(session.close)
        # The desktop page posts one message over the channel and reports its answer.
        session.emulator.control("/__control/desktop-channel-check", on=1)
        session.launch(wait_title=False)

        def answered():
            requests = session.emulator.control("/__control/requests", path="/desktop/channel-check")
            return [r["query"] for r in requests] or None
        self.assertEqual(wait_for(answered, WAIT.launch, what="the desktop page's channel check"),
                         ["result=answered"])

        # Asked for updates, the package's program points at the package manager and reads no feed.
        tree = Tree(session)
        session.action("check-for-updates")
        tree.dialog("Updates come from your package manager")
        self.assertEqual(session.emulator.control("/__control/requests", path="/updates/feed.json"), [])

        self.assertEqual(session.quit(), 0)
        # Nothing of its own to say: no missing extension, no unreadable certificate.
        self.assertEqual([line for line in meaningful_lines(session.log())
                          if not ALERT_MEASURE_NOTE.match(line)], [])


if __name__ == "__main__":
    unittest.main()
