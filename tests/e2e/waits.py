"""The journeys' deadlines: each a named wait on a quiet machine times one factor for the machine
the journeys run on. Run as a program, it prints the machine's factor (from its load now, or from
`--load L`), or with --module the deadline of a whole journey module, so that the test command can
fix both once for a run."""

import os
import sys


def time_scale():
    """The factor every wait is multiplied by: `VANTU_E2E_TIME_SCALE` when set (the test command
    sets it once, from the machine at the start of the run), else one from this machine's cores
    and load. The sanitizer build runs everything several times slower and multiplies it again."""
    given = os.environ.get("VANTU_E2E_TIME_SCALE")
    scale = float(given) if given else machine_time_scale()
    if os.environ.get("VANTU_E2E_SANITIZED"):
        scale *= SANITIZER_SLOWDOWN
    return max(scale, 1.0)


# How much slower the address and undefined-behaviour sanitizers make the application.
SANITIZER_SLOWDOWN = 3.0


def machine_time_scale(load=None):
    """Fewer than four cores, or cores already busy, stretch every wait: two journeys run at once,
    each with an application, its web processes, an emulator and an X server. `load` is the
    machine's load average when it is to be other than now's."""
    cores = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else (os.cpu_count() or 1)
    if load is None:
        load = os.getloadavg()[0] if hasattr(os, "getloadavg") else 0.0
    return max(1.0, 4.0 / cores) * (1.0 + load / cores)


class Waits:
    """The journeys' deadlines in seconds, each a named wait on a quiet machine times `scale`."""

    BASE = {
        "reply": 10,      # an answer from a test action, a script or the emulator's controls
        "ui": 15,         # something the application shows, hides or changes
        "load": 20,       # a page load, a window or dialog coming up
        "launch": 30,     # a launch until the main window shows
        "exit": 10,       # a process ending once asked to
        "tool": 20,       # a helper program (xdotool, import, a validator) finishing
        "command": 90,    # a test command that may run a whole flow
        "install": 120,   # configuring and installing a build tree
        "storm": 120,     # thousands of page messages answered
    }

    def __init__(self, scale):
        self.scale = scale
        for name, seconds in self.BASE.items():
            setattr(self, name, seconds * scale)

    def stretched(self, seconds):
        """A delay the journey itself sets (an application timer, an emulator hold) that other
        steps must fit inside: it stretches with the machine like every wait."""
        return seconds * self.scale

    def extra(self, seconds):
        """A fixed delay the test itself puts in (a held answer, an expiry) plus a reply wait."""
        return seconds + self.reply

    # A whole journey module, the test runner's last resort when a journey hangs.
    MODULE = 600


WAIT = Waits(time_scale())


if __name__ == "__main__":
    if sys.argv[1:] == ["--module"]:
        print(int(Waits.MODULE * WAIT.scale))
    elif sys.argv[1:2] == ["--load"] and len(sys.argv) == 3:
        print(f"{machine_time_scale(float(sys.argv[2])):.2f}")
    else:
        print(f"{machine_time_scale():.2f}")
