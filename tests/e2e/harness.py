"""The shared harness of the end-to-end tests: the whole online installation on loopback.

A test opens an E2ESession (a context manager), starts the servers, makes a release, starts the
setup on the session's private display, waits for its end and reads what happened:

    with E2ESession("press_install", options) as s:
        s.start_servers()                      # mirrors on 127.0.0.21/.22 and the CDN 127.0.0.9,
                                               # maker-services: all on ephemeral ports
        s.make_release()                       # scripts/make-setup for those mirrors; published
        s.stub("xdg-open", "echo \"$@\" >> \"$STUB_LOG\"")
        run = s.launch_setup()                 # private Xvfb, screenshots every interval
        window = s.find_window(run)            # xdotool, by the setup's process id
        s.click(window, 311, 380)              # a point of the window's client area
        s.wait_setup(run, timeout=120)
        outcome = s.outcome()                  # install log, install folder, uninstall entry,
                                               # reports, page visits, downloaded installer

Everything a session wrote (install log, the maker's documents, server logs, screenshots, the
setup's output) is copied into ARTIFACTS/NAME when the session closes, and every process it
started is stopped. Servers listen on loopback only; the session's HOME and machine sandbox are
its own folders. The servers' code is tools/demo/loopback.py, shared with the run command.
"""

import os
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


class Options:
    """Where the programs are: BIN (mirror-server, maker-services, quillar-full-installer), TREE
    (the build tree make-setup builds the release in), ARTIFACTS (build/test-artifacts/e2e)."""

    def __init__(self, bin_dir, tree, artifacts, interval=1.0):
        self.bin_dir = os.path.abspath(bin_dir)
        self.tree = os.path.abspath(tree)
        self.artifacts = os.path.abspath(artifacts)
        self.interval = interval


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

    def result_status(self):
        """The status of the last result report, or None."""
        return self.result_reports[-1][1] if self.result_reports else None


def _read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


class E2ESession:
    def __init__(self, name, options):
        self.name = name
        self.options = options
        self.full_installer = os.path.join(options.bin_dir, "quillar-full-installer")
        self.folder = tempfile.mkdtemp(prefix=f"quillar-e2e-{name}-")
        self.home = os.path.join(self.folder, "home")
        self.sandbox = os.path.join(self.folder, "machine")
        self.logs = os.path.join(self.folder, "logs")
        self.stubs = os.path.join(self.folder, "stubs")
        self.system_bin = os.path.join(self.folder, "system-bin")
        self.stub_log = os.path.join(self.folder, "stub-calls.log")
        for path in (self.home, self.sandbox, self.logs, self.stubs):
            os.makedirs(path)
        self.services = loopback.MakerServices(os.path.join(options.bin_dir, "maker-services"),
                                               os.path.join(self.folder, "maker"),
                                               os.path.join(self.logs, "maker-services.log"))
        self.mirrors = loopback.Mirrors(os.path.join(options.bin_dir, "mirror-server"),
                                        os.path.join(self.folder, "mirror"), os.path.join(self.logs, "mirror-server.log"))
        self.display = None
        self.screenshots = None
        self.setup = None
        self.descriptor = None
        self.deployment = None
        self.runs = []
        self.env = None

    # --- servers and the release ----------------------------------------------------------
    def start_servers(self, mirror_faults=None):
        """The maker's services and three mirrors (the CDN reserve last), each listener with
        MIRROR_FAULTS[i] (mirror-server options such as ["--status", "500"]). Returns the origins."""
        self.services.start()
        self.deployment = loopback.write_deployment(os.path.join(self.folder, "deployment.ini"), self.services.host())
        addresses = list(loopback.MIRROR_ADDRESSES) + [loopback.CDN_ADDRESS]
        faults = mirror_faults or [[] for _ in addresses]
        return self.mirrors.start([(a, 0, faults[i]) for i, a in enumerate(addresses)])

    def restart_mirrors(self, mirror_faults=None):
        """The mirrors again on the same ports with other faults (a recovery, an outage)."""
        return self.mirrors.restart(mirror_faults)

    def make_release(self, version_text="1.2.2.6 official (24/03/2026)", file_name="quillar_setup.exe"):
        """Makes the setup program for the running mirrors and publishes the full installer."""
        origins = self.mirrors.origins()
        folder = os.path.join(self.folder, "release")
        os.makedirs(folder, exist_ok=True)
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
        of QUILLAR_SYSTEM_BIN_DIR (pkexec, env, loginctl). $STUB_LOG is the session's call log."""
        folder = self.system_bin if system else self.stubs
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write("#!/bin/sh\n" + body + "\n")
        os.chmod(path, 0o755)
        return path

    # --- the setup ----------------------------------------------------------------------
    def setup_environment(self, extra=None):
        env = {k: v for k, v in os.environ.items() if not k.startswith(("QUILLAR_", "XDG_"))}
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
        """Starts the setup (default: the release's program) on the private display."""
        self.env = self.setup_environment(env)
        self.env["DISPLAY"] = self.start_display()
        run = loopback.SetupRun(program or self.setup, self.env,
                                os.path.join(self.logs, f"setup-output-{len(self.runs) + 1}.log"), args)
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

    def find_window(self, run, timeout=30):
        """The X window id of the setup's mapped window, by its process id (xdotool)."""
        def search():
            result = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(run.process.pid)],
                                    env=self.env, capture_output=True, text=True)
            ids = result.stdout.split()
            return ids[0] if ids else None
        return self.wait_for(search, timeout)

    def click(self, window, x, y):
        """A left click at (X, Y) of the window's client area."""
        subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y), "click", "1"],
                       env=self.env, check=True)
        time.sleep(0.2)
        self.screenshot()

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
        for path in (loopback.install_log_path(self.env) if self.env else None, self.stub_log, self.deployment):
            if path and os.path.isfile(path):
                shutil.copy(path, target)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()
        return False
