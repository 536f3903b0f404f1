"""The shared harness of the end-to-end tests: the whole online installation on loopback.

A test opens an E2ESession (a context manager), starts the servers, makes a release, starts the
setup on the session's private display, waits for its end and reads what happened:

    with E2ESession("press_install", options) as s:
        s.start_servers()                      # mirrors on 127.0.0.21/.22 and the CDN 127.0.0.9,
                                               # maker-services: all on ephemeral ports
        s.make_release()                       # scripts/make-setup for those mirrors; published
        run = s.launch_setup()                 # private Xvfb, screenshots every interval;
                                               # xdg-open and the browsers are recording stubs
        window = s.find_window(run)            # xdotool, by the setup's process id
        s.click(window, 311, 380)              # a point of the window's client area
        s.wait_setup(run, timeout=120)
        outcome = s.outcome()                  # install log, install folder, uninstall entry,
                                               # reports, page visits, downloaded installer

Several sessions may share one Stage: the mirrors and the releases made for them (making a
release links a setup program, which takes a while). A session of a stage starts only its own
maker-services, display, HOME and machine sandbox; the stage's installer is a small wrapper
script that records the argument vector it received and then runs the sample product's full
installer (or, with E2E_INSTALLER_FAILS set, ends without installing anything).

When the tests run as root the setup runs as the unprivileged user nobody (setpriv): a setup of
root's would start the application and the browser for the desktop user, not in the session's
HOME, and could never meet an elevation prompt. The session's folders are handed to that user.

Everything a session wrote (install log, the maker's documents, server logs, screenshots, the
setup's output) is copied into ARTIFACTS/NAME when the session closes, and every process it
started is stopped. Servers listen on loopback only; the session's HOME and machine sandbox are
its own folders. The servers' code is tools/demo/loopback.py, shared with the run command.
"""

import argparse
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(os.path.dirname(HERE))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(SOURCE_DIR, "tools", "demo"))
import loopback  # noqa: E402


# The programs a session always doubles (see E2ESession): the setup opens web pages and
# documents with xdg-open, and the desktop's other openers stand behind it.
DOUBLED_PROGRAMS = ("xdg-open", "x-www-browser", "sensible-browser", "gio", "www-browser")
_OPENER_STUB = 'page=$(cat "$1" 2>/dev/null | tr "\\n" " "); echo "xdg-open $* $page" >> "$STUB_LOG"'

# The unprivileged user the setup runs as when the tests run as root.
UNPRIVILEGED_UID = 65534
PRODUCT_CHANNEL = "164BAAE66EDEACD810F29361402B7E1D"  # MD5 of "Quillar", upper-case hex

_WRAPPER = """#!/bin/sh
# The full installer of the end-to-end releases: records the argument vector it received, one
# argument a line, then installs with the sample product's full installer, or with
# E2E_INSTALLER_FAILS set ends as a crashed installer would, without installing anything.
if [ -n "$E2E_INSTALLER_ARGS" ]; then printf '%s\\n' "$@" > "$E2E_INSTALLER_ARGS"; fi
if [ -n "$E2E_INSTALLER_FAILS" ]; then exit 7; fi
exec {real} "$@"
"""


def _hand_over(path):
    """Gives PATH to the unprivileged user when we are root (nothing otherwise)."""
    if os.geteuid() == 0:
        os.chown(path, UNPRIVILEGED_UID, UNPRIVILEGED_UID)


def _open_up(path):
    """Lets every user pass through and read PATH (a folder of ours that the setup reads)."""
    os.chmod(path, 0o755)


class Stage:
    """The mirrors (two on 127.0.0.21/.22 and the CDN reserve 127.0.0.9, one mirror-server
    process) and the releases made for them, shared by several sessions. Releases are made once
    per kind and kept until close()."""

    def __init__(self, options, name="stage"):
        self.options = options
        self.name = name
        self.folder = tempfile.mkdtemp(prefix=f"quillar-e2e-{name}-")
        _open_up(self.folder)
        self.logs = os.path.join(self.folder, "logs")
        os.makedirs(self.logs)
        self.installer = os.path.join(self.folder, "quillar-full-installer")
        with open(self.installer, "w", encoding="utf-8") as f:
            f.write(_WRAPPER.format(real=shlex.quote(os.path.join(options.bin_dir, "quillar-full-installer"))))
        os.chmod(self.installer, 0o755)
        self.mirrors = loopback.Mirrors(os.path.join(options.bin_dir, "mirror-server"),
                                        os.path.join(self.folder, "mirror"), os.path.join(self.logs, "mirror-server.log"))
        self.releases = {}

    def start(self, faults=None):
        addresses = list(loopback.MIRROR_ADDRESSES) + [loopback.CDN_ADDRESS]
        faults = faults or [[] for _ in addresses]
        return self.mirrors.start([(a, 0, faults[i]) for i, a in enumerate(addresses)])

    def set_mirror_faults(self, faults=None):
        """The mirrors again on the same ports, each with FAULTS[i] (None: all healthy), or
        every one of them with FAULTS when it is one list of options."""
        if faults and isinstance(faults[0], str):
            faults = [list(faults) for _ in self.mirrors.listeners]
        if [f for _, _, f in self.mirrors.listeners] != (faults or [[] for _ in self.mirrors.listeners]):
            self.mirrors.restart(faults)

    def release(self, kind="default", descriptor_version=None):
        """(setup program, descriptor) of a release of the wrapper installer for the mirrors;
        DESCRIPTOR_VERSION other than None embeds the release's descriptor with that version."""
        if kind in self.releases:
            return self.releases[kind]
        folder = os.path.join(self.folder, "release-" + kind)
        os.makedirs(folder)
        _open_up(folder)
        origins = self.mirrors.origins()
        embedded = loopback.write_deployment(os.path.join(folder, "embedded-deployment.ini"), "127.0.0.1:9")
        setup = os.path.join(folder, "quillar_setup.exe")
        log = os.path.join(self.logs, f"make-setup-{kind}.log")
        if descriptor_version is None:
            descriptor = loopback.make_release(SOURCE_DIR, self.options.tree, self.installer, origins[:-1], origins[-1],
                                               setup, embedded, log_path=log)
            loopback.publish(descriptor, self.installer, self.mirrors.root)
        else:
            _, base_descriptor = self.release()
            with open(base_descriptor, encoding="utf-8") as f:
                text = f.read()
            changed = re.sub(r'(<download [^>]*\bversion=")[^"]*"', rf'\g<1>{descriptor_version}"', text, count=1)
            if changed == text:
                raise RuntimeError(f"{base_descriptor} has no version to change")
            descriptor = os.path.join(folder, "descriptor.xml")
            with open(descriptor, "w", encoding="utf-8") as f:
                f.write(changed)
            with open(log, "ab") as out:
                subprocess.run([os.path.join(SOURCE_DIR, "scripts", "make-setup"), "--full-installer", self.installer,
                                "--descriptor", descriptor, "--unchecked-descriptor", "--version-text",
                                "1.2.2.6 official (24/03/2026)", "--deployment", embedded, "--output", setup,
                                "--tree", self.options.tree], check=True, stdout=out, stderr=out)
        self.releases[kind] = (setup, descriptor)
        return self.releases[kind]

    def close(self):
        self.mirrors.stop()
        target = os.path.join(self.options.artifacts, self.name)
        shutil.rmtree(target, ignore_errors=True)
        shutil.copytree(self.logs, target)
        shutil.rmtree(self.folder, ignore_errors=True)


class Options:
    """Where the programs are: BIN (mirror-server, maker-services, quillar-full-installer), TREE
    (the build tree make-setup builds the release in), ARTIFACTS (build/test-artifacts/e2e)."""

    def __init__(self, bin_dir, tree, artifacts, interval=1.0):
        self.bin_dir = os.path.abspath(bin_dir)
        self.tree = os.path.abspath(tree)
        self.artifacts = os.path.abspath(artifacts)
        self.interval = interval


def parse_command_line():
    """The Options a test program is given (--bin, --tree, --artifacts) and the argument vector
    left for unittest."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--tree", required=True)
    parser.add_argument("--artifacts", required=True)
    args, rest = parser.parse_known_args()
    return Options(args.bin, args.tree, args.artifacts), [sys.argv[0]] + rest


class Outcome:
    """What one run left behind."""

    def __init__(self, session, run):
        env = session.env
        self.exit_code = run.process.returncode if run and run.process else None
        self.timed_out = bool(run and run.timed_out)
        self.install_log_path = loopback.install_log_path(env)
        self.install_log = _read(self.install_log_path)
        self.install_folder = os.path.join(session.sandbox, loopback.INSTALL_SUBFOLDER)
        self.main_program_installed = os.path.isfile(os.path.join(self.install_folder, loopback.MAIN_PROGRAM))
        self.uninstall_entry = loopback.registry_values(loopback.machine_hive(session.sandbox, env),
                                                        loopback.UNINSTALL_KEY)
        self.start_reports, self.result_reports = loopback.reports(session.services)
        self.page_visits = session.services.page_visits()
        downloads = os.path.join(loopback.downloads_folder(env), "Corvanta", "Quillar")
        md5 = loopback.file_md5(session.full_installer)
        self.downloaded_installers = sorted(
            os.path.join(downloads, n) for n in (os.listdir(downloads) if os.path.isdir(downloads) else [])
            if os.path.isfile(os.path.join(downloads, n)) and loopback.file_md5(os.path.join(downloads, n)) == md5)
        self.stub_calls = _read(session.stub_log).splitlines()
        # The argument vector the (wrapper) installer received; None when it never ran.
        args = _read(session.installer_args)
        self.installer_arguments = args.split("\n")[:-1] if args else None
        self.app_starts = _read(loopback.app_starts_log(env)).splitlines()

    def result_status(self):
        """The status of the last result report, or None."""
        return self.result_reports[-1][1] if self.result_reports else None

    def result_field(self, key):
        """KEY of the "install" object of the last result report, or None."""
        if not self.result_reports:
            return None
        document = self.result_reports[-1][2]
        return document.get("install", {}).get(key) if isinstance(document, dict) else None


def cancelled_during_download(t, session, run):
    """Waits for a setup closed by "Yes" during its download and checks what the user asked for:
    the run ended, no installer ran, and its one result report says "donwload_cancel". Returns the
    outcome for the checks of the case at hand."""
    session.wait_setup(run, timeout=60)
    o = session.outcome(run)
    t.assertFalse(o.timed_out, "Yes did not end the run")
    t.assertIsNone(o.installer_arguments)
    t.assertEqual(len(o.result_reports), 1, [r[1] for r in o.result_reports])
    t.assertEqual(o.result_status(), "donwload_cancel")
    return o


def _parents_within(path, top):
    """The folders from TOP down to PATH's folder."""
    folders = []
    folder = os.path.dirname(path)
    while folder.startswith(top) and len(folder) >= len(top):
        folders.append(folder)
        folder = os.path.dirname(folder)
    return folders


def _read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


class Picture:
    """RGB pixels of a window, with lookups in design units (the window is not scaled here)."""

    def __init__(self, width, height, data):
        self.width = width
        self.height = height
        self.data = data if len(data) == width * height * 3 else b""

    def pixel(self, x, y):
        if not self.data or not (0 <= x < self.width and 0 <= y < self.height):
            return None
        at = (y * self.width + x) * 3
        return tuple(self.data[at:at + 3])

    def matches(self, picture, left, top, tolerance=8, step=16):
        """The share of a grid of points of PICTURE (a Picture) that this one shows, within
        TOLERANCE per channel, with PICTURE's top-left corner at (LEFT, TOP)."""
        hits = total = 0
        for y in range(step // 2, picture.height, step):
            for x in range(step // 2, picture.width, step):
                want, got = picture.pixel(x, y), self.pixel(left + x, top + y)
                total += 1
                hits += bool(got and want and all(abs(a - b) <= tolerance for a, b in zip(want, got)))
        return hits / total if total else 0.0


def resource_picture(name):
    """A picture of resources/PNG (NAME: its file name's start, e.g. "182-"), decoded by
    ImageMagick."""
    folder = os.path.join(SOURCE_DIR, "resources", "PNG")
    path = next(os.path.join(folder, n) for n in sorted(os.listdir(folder)) if n.startswith(name))
    size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True, check=True).stdout
    width, height = (int(v) for v in size.split())
    data = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    return Picture(width, height, data)


def colour(text):
    """(R, G, B) of "#RRGGBB"."""
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


def near(got, want, tolerance=24):
    return got is not None and all(abs(a - b) <= tolerance for a, b in zip(got, want))


class E2ESession:
    def __init__(self, name, options, stage=None):
        self.name = name
        self.options = options
        self.stage = stage
        self.full_installer = stage.installer if stage else os.path.join(options.bin_dir, "quillar-full-installer")
        self.folder = tempfile.mkdtemp(prefix=f"quillar-e2e-{name}-")
        _open_up(self.folder)
        self.home = os.path.join(self.folder, "home")
        self.sandbox = os.path.join(self.folder, "machine")
        self.logs = os.path.join(self.folder, "logs")
        self.stubs = os.path.join(self.folder, "stubs")
        self.system_bin = os.path.join(self.folder, "system-bin")
        self.out = os.path.join(self.folder, "out")  # what the stubs and the installer record
        self.stub_log = os.path.join(self.out, "stub-calls.log")
        self.installer_args = os.path.join(self.out, "installer-args.txt")
        for path in (self.home, self.sandbox, self.logs, self.stubs, self.out):
            os.makedirs(path)
        for path in (self.home, self.sandbox, self.out):
            _hand_over(path)
        # Nothing a session starts may reach the machine's own programs that open windows or go
        # outside: a web browser installed here would cover the setup and take the test's clicks.
        # Every such program is a recording stand-in unless the test gives it another body.
        # The thank-you address reaches xdg-open inside a private page: its call is logged with
        # the page's text, which holds the address the browser goes on to.
        for program in DOUBLED_PROGRAMS:
            self.stub(program, _OPENER_STUB if program == "xdg-open" else f'echo "{program} $*" >> "$STUB_LOG"')
        self.services = loopback.MakerServices(os.path.join(options.bin_dir, "maker-services"),
                                               os.path.join(self.folder, "maker"),
                                               os.path.join(self.logs, "maker-services.log"))
        self.mirrors = stage.mirrors if stage else loopback.Mirrors(
            os.path.join(options.bin_dir, "mirror-server"), os.path.join(self.folder, "mirror"),
            os.path.join(self.logs, "mirror-server.log"))
        self.display = None
        self.screenshots = None
        self.setup = None
        self.descriptor = None
        self.deployment = None
        self.runs = []
        self.env = None

    # --- servers and the release ----------------------------------------------------------
    def start_servers(self, mirror_faults=None, maker_delay_ms=0):
        """The maker's services (answering each statistics post after MAKER_DELAY_MS) and,
        without a stage, three mirrors (the CDN reserve last), each listener with
        MIRROR_FAULTS[i] (mirror-server options such as ["--status", "500"]); a stage's mirrors
        get MIRROR_FAULTS (Stage.set_mirror_faults). Returns the origins."""
        self.services.start(answer_delay_ms=maker_delay_ms)
        # The setup (perhaps another user) reads the authority and the deployment file.
        _open_up(self.services.store)
        for folder in _parents_within(self.services.ca_file, self.folder):
            _open_up(folder)
        os.chmod(self.services.ca_file, 0o644)
        self.deployment = loopback.write_deployment(os.path.join(self.folder, "deployment.ini"), self.services.host())
        if self.stage:
            self.stage.set_mirror_faults(mirror_faults)
            return self.mirrors.origins()
        addresses = list(loopback.MIRROR_ADDRESSES) + [loopback.CDN_ADDRESS]
        faults = mirror_faults or [[] for _ in addresses]
        return self.mirrors.start([(a, 0, faults[i]) for i, a in enumerate(addresses)])

    def restart_mirrors(self, mirror_faults=None):
        """The mirrors again on the same ports with other faults (a recovery, an outage)."""
        if self.stage:
            return self.stage.set_mirror_faults(mirror_faults)
        return self.mirrors.restart(mirror_faults)

    def make_release(self, version_text="1.2.2.6 official (24/03/2026)", file_name="quillar_setup.exe", kind="default",
                     descriptor_version=None):
        """Makes the setup program for the running mirrors and publishes the full installer (a
        stage's release of KIND when the session has a stage)."""
        if self.stage:
            self.setup, self.descriptor = self.stage.release(kind, descriptor_version)
            return self.setup
        origins = self.mirrors.origins()
        folder = os.path.join(self.folder, "release")
        os.makedirs(folder, exist_ok=True)
        _open_up(folder)
        embedded = loopback.write_deployment(os.path.join(folder, "embedded-deployment.ini"), "127.0.0.1:9")
        self.setup = os.path.join(folder, file_name)
        self.descriptor = loopback.make_release(SOURCE_DIR, self.options.tree, self.full_installer, origins[:-1],
                                                origins[-1], self.setup, embedded, version_text=version_text,
                                                log_path=os.path.join(self.logs, "make-setup.log"))
        loopback.publish(self.descriptor, self.full_installer, self.mirrors.root)
        return self.setup

    # --- stubs --------------------------------------------------------------------------
    def stub(self, name, body, system=False):
        """A shell-script stand-in for a program: on PATH (xdg-open), or with SYSTEM in the folder
        of QUILLAR_SYSTEM_BIN_DIR (pkexec; the folder also gets the real env). $STUB_LOG is the
        session's call log."""
        folder = self.system_bin if system else self.stubs
        os.makedirs(folder, exist_ok=True)
        _open_up(folder)
        if system and not os.path.exists(os.path.join(folder, "env")):
            os.symlink(shutil.which("env") or "/usr/bin/env", os.path.join(folder, "env"))
        path = os.path.join(folder, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write("#!/bin/sh\n" + body + "\n")
        os.chmod(path, 0o755)
        return path

    def give_sandbox_to_root(self):
        """Makes the machine sandbox root's own (0755 below root's folders), as a sandbox handed
        to pkexec must be; False when we are not root and cannot."""
        if os.geteuid() != 0:
            return False
        os.chown(self.sandbox, 0, 0)
        os.chmod(self.sandbox, 0o755)
        return True

    # --- the setup ----------------------------------------------------------------------
    def setup_environment(self, extra=None):
        env = {k: v for k, v in os.environ.items() if not k.startswith(("QUILLAR_", "XDG_", "E2E_"))}
        env.pop("WAYLAND_DISPLAY", None)
        env.update({
            "HOME": self.home,
            "QUILLAR_SANDBOX": self.sandbox,
            "QUILLAR_ELEVATION": "none",
            "QUILLAR_DEPLOYMENT_FILE": self.deployment,
            "SSL_CERT_FILE": self.services.ca_file,
            "QUILLAR_SAMPLE_INSTALL_SECONDS": "0",
            "QUILLAR_SAMPLE_APP_CLOSE_SECONDS": "1",
            "PATH": self.stubs + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
            "STUB_LOG": self.stub_log,
            "E2E_INSTALLER_ARGS": self.installer_args,
            "LANG": "C.UTF-8",
        })
        if os.path.isdir(self.system_bin):
            env["QUILLAR_SYSTEM_BIN_DIR"] = self.system_bin
        env.update(extra or {})
        return env

    def start_display(self):
        if self.display is None:
            self.display = loopback.PrivateDisplay(self.logs)
            self.display.start()
            self.screenshots = loopback.ScreenshotLoop(self.display.display, os.path.join(self.folder, "screenshots"),
                                                       self.options.interval, prefix=self.name)
            self.screenshots.start()
        return self.display.display

    def launch_setup(self, args=(), env=None, program=None):
        """Starts the setup (default: the release's program) on the private display; as the
        unprivileged user when we are root."""
        self.env = self.setup_environment(env)
        self.env["DISPLAY"] = self.start_display()
        program = program or self.setup
        arguments = list(args)
        if os.geteuid() == 0:
            arguments = [f"--reuid={UNPRIVILEGED_UID}", f"--regid={UNPRIVILEGED_UID}", "--clear-groups", "--",
                         program] + arguments
            program = shutil.which("setpriv")
        run = loopback.SetupRun(program, self.env, os.path.join(self.logs, f"setup-output-{len(self.runs) + 1}.log"),
                                arguments)
        run.start()
        self.runs.append(run)
        return run

    def wait_setup(self, run, timeout=120):
        """Waits for the setup's own end; killed (and timed_out set) after TIMEOUT seconds."""
        return run.wait(timeout)

    def screenshot(self):
        """A picture of the screen now (kept when the screen changed)."""
        return self.screenshots.take() if self.screenshots else None

    def wait_for(self, predicate, timeout, step=0.2):
        """Polls PREDICATE until it is true or TIMEOUT seconds passed; returns its last value."""
        deadline = time.monotonic() + timeout
        value = predicate()
        while not value and time.monotonic() < deadline:
            time.sleep(step)
            value = predicate()
        return value

    def _xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True).stdout

    def windows(self, run=None, name=None):
        """The mapped windows of the setup's process (or, with NAME, of the display whose name
        matches that pattern): [(id, width, height)] in stacking order."""
        args = ["search", "--onlyvisible"]
        if name is not None:
            args += ["--name", name]
        else:
            args += ["--pid", str(run.process.pid)]
        found = []
        for window in self._xdotool(*args).split():
            geometry = self._xdotool("getwindowgeometry", "--shell", window)
            size = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
            if "WIDTH" in size:
                found.append((window, int(size["WIDTH"]), int(size["HEIGHT"])))
        return found

    def find_window(self, run, timeout=30, size=None, name=None):
        """The X window id of a mapped window of the setup (xdotool, by its process id), the
        first of SIZE (width, height) when given; with NAME, a window of that name pattern."""
        def search():
            for window, width, height in self.windows(run, name):
                if size is None or (width, height) == tuple(size):
                    return window
            return None
        return self.wait_for(search, timeout)

    def window_gone(self, window):
        """Whether WINDOW is no longer mapped."""
        return "Map State: IsViewable" not in subprocess.run(["xwininfo", "-id", window], env=self.env,
                                                               capture_output=True, text=True).stdout

    def click(self, window, x, y):
        """A left click at (X, Y) of the window's client area."""
        subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y), "click", "1"],
                       env=self.env, check=True)
        time.sleep(0.3)
        self.screenshot()

    def press_key(self, window, key="Return"):
        """Gives WINDOW the keyboard focus and presses KEY there."""
        subprocess.run(["xdotool", "windowfocus", "--sync", window, "key", "--clearmodifiers", key], env=self.env,
                       check=True)
        time.sleep(0.3)
        self.screenshot()

    def pixels(self, window):
        """What WINDOW shows now: a Picture of its client area."""
        self.screenshot()
        geometry = self._xdotool("getwindowgeometry", "--shell", window)
        size = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
        width, height = int(size["WIDTH"]), int(size["HEIGHT"])
        data = subprocess.run(["import", "-silent", "-window", window, "-depth", "8", "rgb:-"], env=self.env,
                              capture_output=True, timeout=20).stdout
        return Picture(width, height, data)

    def log_has(self, text, timeout=0):
        """Whether the install log holds TEXT (waiting up to TIMEOUT seconds for it)."""
        return bool(self.wait_for(lambda: text in _read(loopback.install_log_path(self.env)), timeout))

    def outcome(self, run=None):
        time.sleep(0.5)  # a document being written as the setup ended
        return Outcome(self, run if run is not None else (self.runs[-1] if self.runs else None))

    # --- the end ------------------------------------------------------------------------
    def close(self):
        if self.screenshots:
            self.screenshots.take()
            self.screenshots.stop()
        for run in self.runs:
            run.stop()
        if not self.stage:
            self.mirrors.stop()
        self.services.stop()
        if self.display:
            self.display.stop()
        self._collect()
        shutil.rmtree(self.folder, ignore_errors=True)

    def _collect(self):
        target = os.path.join(self.options.artifacts, self.name)
        shutil.rmtree(target, ignore_errors=True)
        os.makedirs(target, exist_ok=True)
        for sub in ("logs", "maker", "screenshots"):
            source = os.path.join(self.folder, sub)
            if os.path.isdir(source):
                shutil.copytree(source, os.path.join(target, sub), ignore=shutil.ignore_patterns("tls"))
        for path in (loopback.install_log_path(self.env) if self.env else None, self.stub_log, self.installer_args,
                     self.deployment):
            if path and os.path.isfile(path):
                shutil.copy(path, target)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()
        return False
