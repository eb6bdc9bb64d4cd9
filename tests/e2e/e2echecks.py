# What the end-to-end scripts share: failed checks are printed and counted, and
# the converter runs without a display under a configuration folder of its own.
import os

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAILED: " + what, flush=True)
    return ok


def headless_env(config_home):
    """The environment without a display, its settings kept in config_home."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env["XDG_CONFIG_HOME"] = config_home
    return env
