"""The pieces of an online installation on loopback, for the run command and the end-to-end tests.

A release of the sample product is served by mirror-server processes on 127.0.0.x (one of them
the CDN reserve on 127.0.0.9, the address the loopback deployment names as the maker's download
host), the maker's statistics and profile services by maker-services over HTTPS with an
authority of its own, and the setup program is made by scripts/make-setup with the mirrors'
descriptor embedded. The setup runs on the user's display or on a private Xvfb display whose
screen is photographed every couple of seconds.

Every class here owns the processes it starts and stops them in stop() (also called by
close_all() from a signal handler); nothing is sent anywhere but loopback. Only the standard
library is used.
"""

import hashlib
import json
import os
import re
import shutil
import signal
import socket
import sqlite3
import subprocess
import threading
import time

UNINSTALL_KEY = r"SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Quillar (x64)"
MAIN_PROGRAM = "Quillar_x64.exe"
INSTALL_SUBFOLDER = os.path.join("opt", "Corvanta", "Quillar")
CDN_ADDRESS = "127.0.0.9"
MIRROR_ADDRESSES = ("127.0.0.21", "127.0.0.22")

_started = []  # every live process of this module, for close_all()
_started_lock = threading.Lock()


def _track(process):
    with _started_lock:
        _started.append(process)
    return process


def _popen(args, log_path, **kwargs):
    """Starts a process in a session of its own, its standard error (and output, unless piped)
    appended to LOG_PATH; the parent keeps no handle of the log."""
    with open(log_path, "ab") as log:
        kwargs.setdefault("stdout", log)
        return _track(subprocess.Popen(args, stderr=subprocess.STDOUT if kwargs["stdout"] is log else log,
                                       start_new_session=True, **kwargs))


def _stop_process(process, grace=5.0):
    """Ends one process this module started: SIGTERM, then SIGKILL after the grace time."""
    if process is None or process.poll() is not None:
        return
    try:
        process.terminate()
        process.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    except ProcessLookupError:
        pass


def close_all():
    """Stops every process started here that still runs (the interrupt path)."""
    with _started_lock:
        processes = list(_started)
    for process in reversed(processes):
        _stop_process(process, grace=2.0)


def free_port(address):
    """A port that is free on ADDRESS now (the kernel's choice)."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind((address, 0))
        return s.getsockname()[1]


def port_is_free(address, port):
    """Whether mirror-server could listen on ADDRESS:PORT now. The connections an earlier run's
    mirror closed linger there for a minute (TIME_WAIT); they do not stop mirror-server, which
    listens with SO_REUSEPORT, so they must not count here either. What does count: a socket
    bound there without that option, and any program listening there (which SO_REUSEPORT would
    let us share with a program of our own user), found by connecting."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
        try:
            s.bind((address, port))
        except OSError:
            return False
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.settimeout(2)
        return s.connect_ex((address, port)) != 0


def _read_lines_until(process, pattern, count, timeout, what):
    """Reads the process's standard output until COUNT lines matched PATTERN; returns the matches."""
    found = []
    lines = []
    deadline = time.monotonic() + timeout
    while len(found) < count:
        if time.monotonic() > deadline:
            raise RuntimeError(f"{what} did not start in {timeout:.0f} s: {''.join(lines)}")
        line = process.stdout.readline()
        if not line:
            raise RuntimeError(f"{what} ended before it was ready: {''.join(lines)}")
        lines.append(line)
        match = re.match(pattern, line)
        if match:
            found.append(match)
    return found, lines


def _drain(pipe):
    """Reads a server's later output until it ends, so the pipe never fills up."""
    with pipe:
        for _ in pipe:
            pass


class Mirrors:
    """One mirror-server process with a listener per address; restartable on the same ports."""

    def __init__(self, program, root, log_path):
        self.program = program
        self.root = root
        self.log_path = log_path
        self.process = None
        self.listeners = []  # [(address, port, [fault options])]

    def start(self, listeners):
        """LISTENERS: [(address, port, [options])]; port 0 lets the server choose. Returns the origins."""
        os.makedirs(self.root, exist_ok=True)
        args = [self.program, "--root", self.root]
        for address, port, options in listeners:
            args += ["--listen", f"{address}:{port}"] + list(options)
        self.process = _popen(args, self.log_path, stdout=subprocess.PIPE, text=True)
        matches, _ = _read_lines_until(self.process, r"mirror (\d+): http://([\d.]+):(\d+)", len(listeners), 20,
                                       "mirror-server")
        self.listeners = [(m.group(2), int(m.group(3)), list(listeners[i][2])) for i, m in enumerate(matches)]
        # Later output is not read; it goes nowhere instead of filling the pipe.
        threading.Thread(target=_drain, args=(self.process.stdout,), daemon=True).start()
        return self.origins()

    def origins(self):
        return [f"http://{address}:{port}" for address, port, _ in self.listeners]

    def restart(self, faults=None):
        """Starts the server again on the same ports, each listener with FAULTS[i] (default: none)."""
        self.stop()
        listeners = [(a, p, (faults[i] if faults else [])) for i, (a, p, _) in enumerate(self.listeners)]
        return self.start(listeners)

    def stop(self):
        _stop_process(self.process)


class MakerServices:
    """The maker's statistics endpoint, profile service and web pages on 127.0.0.1 over HTTPS."""

    def __init__(self, program, store, log_path):
        self.program = program
        self.store = store
        self.log_path = log_path
        self.process = None
        self.port = None
        self.ca_file = None
        self.web_port_host = None

    def start(self, port=0, answer="delivered", answer_delay_ms=0, web_pages=False):
        """WEB_PAGES: the web pages also over plain HTTP on a port of their own (web_host())."""
        os.makedirs(self.store, exist_ok=True)
        args = [self.program, "--store", self.store, "--port", str(port), "--answer", answer]
        if answer_delay_ms:
            args += ["--answer-delay-ms", str(answer_delay_ms)]
        if web_pages:
            args += ["--web-port", "0"]
        self.process = _popen(args, self.log_path, stdout=subprocess.PIPE, text=True)
        _, lines = _read_lines_until(self.process, r"store:", 1, 60, "maker-services")
        text = "".join(lines)
        self.port = int(re.search(r"statistics: https://127\.0\.0\.1:(\d+)/", text).group(1))
        self.ca_file = re.search(r"ca:\s+(\S+)", text).group(1)
        web = re.search(r"web:\s+http://(127\.0\.0\.1:\d+)", text)
        self.web_port_host = web.group(1) if web else None
        threading.Thread(target=_drain, args=(self.process.stdout,), daemon=True).start()
        return self.port

    def host(self):
        return f"127.0.0.1:{self.port}"

    def web_host(self):
        """Where the web pages are served over plain HTTP (None: only over HTTPS, at host())."""
        return self.web_port_host

    def stop(self):
        _stop_process(self.process)

    def documents(self):
        """The received statistics documents in arrival order: [(file name, parsed JSON or None, text)]."""
        result = []
        if not os.path.isdir(self.store):
            return result
        for name in sorted(os.listdir(self.store)):
            if not name.endswith("-statistics.json"):
                continue
            with open(os.path.join(self.store, name), encoding="utf-8", errors="replace") as f:
                text = f.read()
            try:
                document = json.loads(text)
            except ValueError:
                document = None
            result.append((name, document, text))
        return result

    def page_visits(self):
        visits = []
        if os.path.isdir(self.store):
            for name in sorted(os.listdir(self.store)):
                if name.endswith("-page.txt"):
                    with open(os.path.join(self.store, name), encoding="utf-8", errors="replace") as f:
                        visits.append(f.read().strip())
        return visits


def install_status(document):
    """The install_status of a statistics document (searched in nested objects), or None."""
    if isinstance(document, dict):
        if isinstance(document.get("install_status"), str):
            return document["install_status"]
        for value in document.values():
            found = install_status(value)
            if found is not None:
                return found
    return None


def reports(services):
    """The start reports and the result reports the maker's services received: (starts, results).
    Each is [(file name, status, document)]; a result report is any status other than start and
    the range-error report."""
    starts, results = [], []
    for name, document, _ in services.documents():
        status = install_status(document)
        if status == "start":
            starts.append((name, status, document))
        elif status is not None and status != "download_curl_range_error":
            results.append((name, status, document))
    return starts, results


def write_deployment(path, maker_host, download_host=CDN_ADDRESS, web_host=None):
    """The deployment file that points every service of the setup at maker-services and names
    the CDN reserve's address as the maker's download host. WEB_HOST: where the web pages are
    served over plain HTTP (the browser knows nothing of the services' own authority); the
    statistics and profile services stay HTTPS."""
    lines = ["; the loopback demonstration: every host is maker-services on 127.0.0.1",
             "[deployment]",
             f"domain = {maker_host}",
             f"web_host = {web_host or maker_host}",
             f"web_scheme = {'http' if web_host else ''}",
             "api_host_prefix =",
             f"api_host_ja = {maker_host}",
             f"api_host_de = {maker_host}"]
    for key in ("default", "jpn", "enu", "ger", "test"):
        lines.append(f"api_client_host_{key} = {maker_host}")
    lines += [f"profile_host = {maker_host}", f"profile_test_host = {maker_host}",
              f"download_host = {download_host}"]
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    return path


def file_md5(path):
    digest = hashlib.md5()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def make_release(source_dir, tree, full_installer, mirror_origins, cdn_origin, output, deployment,
                 version_text="1.2.2.6 official (24/03/2026)", log_path=None):
    """Makes the setup program of a release for these mirrors with scripts/make-setup.

    The stamp beside OUTPUT records what it was made from, so an unchanged release is not
    rebuilt. Returns the descriptor's path (OUTPUT.descriptor.xml)."""
    stamp_path = output + ".stamp"
    with open(deployment, encoding="utf-8") as f:
        deployment_text = f.read()
    stamp = json.dumps({"installer": file_md5(full_installer), "mirrors": list(mirror_origins), "cdn": cdn_origin,
                        "version": version_text, "deployment": deployment_text,
                        "make_setup": file_md5(os.path.join(source_dir, "scripts", "make-setup")),
                        "setup_sources": _tree_stamp(tree)}, sort_keys=True)
    descriptor = output + ".descriptor.xml"
    if (_tree_stamp(tree) is not None and os.path.isfile(output) and os.path.isfile(descriptor)
            and os.path.isfile(stamp_path)):
        with open(stamp_path, encoding="utf-8") as f:
            if f.read() == stamp:
                return descriptor
    args = [os.path.join(source_dir, "scripts", "make-setup"), "--full-installer", full_installer]
    for origin in mirror_origins:
        args += ["--mirror", origin]
    if cdn_origin:
        args += ["--cdn-mirror", cdn_origin]
    args += ["--version-text", version_text, "--deployment", deployment, "--prefix", "quillar-1.2.2.6-x64",
             "--file-name", "quillar-1.2.2.6-x64-full.exe", "--output", output, "--tree", tree]
    out = open(log_path, "ab") if log_path else None
    try:
        subprocess.run(args, check=True, stdout=out, stderr=out)
    finally:
        if out:
            out.close()
    with open(stamp_path, "w", encoding="utf-8") as f:
        f.write(stamp)
    return descriptor


def _tree_stamp(tree):
    """The tree's own setup program, linked from the same libraries as the release's: it
    changes whenever they do (None when it is not built: the release is then always made)."""
    program = os.path.join(tree, "bin", "quillar-setup")
    if not os.path.isfile(program):
        return None
    st = os.stat(program)
    return f"{st.st_size}:{st.st_mtime_ns}"


def mirror_file_name(descriptor):
    """The path below /download/ under which the descriptor lists the file."""
    with open(descriptor, encoding="utf-8") as f:
        match = re.search(r'<download [^>]*name="([^"]*)"', f.read())
    if not match:
        raise RuntimeError(f"{descriptor} names no file")
    return match.group(1)


def publish(descriptor, full_installer, mirror_root):
    """Puts the full installer on the mirrors' folder where the descriptor lists it."""
    name = mirror_file_name(descriptor)
    if name.startswith("/") or ".." in name.split("/"):
        raise RuntimeError(f"the descriptor's file name leaves the mirror folder: {name}")
    target = os.path.join(mirror_root, name)
    os.makedirs(os.path.dirname(target), exist_ok=True)
    shutil.copyfile(full_installer, target)
    return target


class PrivateDisplay:
    """A private Xvfb display (with the xcompmgr compositing manager when installed)."""

    def __init__(self, log_folder):
        self.log_folder = log_folder
        self.xvfb = None
        self.compositor = None
        self.display = None

    def start(self, size="1280x1024x24"):
        read_end, write_end = os.pipe()
        self.xvfb = _popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", size, "-nolisten", "tcp"],
                           os.path.join(self.log_folder, "xvfb.log"), pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start (see xvfb.log)")
        self.display = ":" + number
        if shutil.which("xcompmgr"):
            env = dict(os.environ, DISPLAY=self.display)
            self.compositor = _popen(["xcompmgr"], os.path.join(self.log_folder, "xcompmgr.log"), env=env)
            time.sleep(0.3)
        return self.display

    def stop(self):
        _stop_process(self.compositor)
        _stop_process(self.xvfb)


class ScreenshotLoop:
    """Photographs the whole screen of DISPLAY every INTERVAL seconds into FOLDER, keeping a
    picture only when the screen changed since the last one kept (ImageMagick's import)."""

    def __init__(self, display, folder, interval=2.0, prefix="screen"):
        self.display = display
        self.folder = folder
        self.interval = interval
        self.prefix = prefix
        self.kept = []
        self._stop = threading.Event()
        self._thread = None
        self._last_pixels = None
        self._count = 0
        self._size = None  # xdpyinfo's description of the screen

    def start(self):
        os.makedirs(self.folder, exist_ok=True)
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        while not self._stop.is_set():
            self.take()
            self._stop.wait(self.interval)

    def take(self):
        """One picture now; returns its path when kept."""
        self._count += 1
        path = os.path.join(self.folder, f"{self.prefix}-{self._count:03d}.png")
        env = dict(os.environ, DISPLAY=self.display)
        try:
            pixels = subprocess.run(["import", "-silent", "-window", "root", "-depth", "8", "rgb:-"], env=env,
                                    capture_output=True, timeout=20).stdout
        except (OSError, subprocess.TimeoutExpired):
            return None
        if not pixels or pixels == self._last_pixels:
            return None
        self._last_pixels = pixels
        if self._size is None:
            self._size = subprocess.run(["xdpyinfo"], env=env, capture_output=True, text=True).stdout
        match = re.search(r"dimensions:\s+(\d+)x(\d+)", self._size)
        if not match or len(pixels) != int(match.group(1)) * int(match.group(2)) * 3:
            return None
        converted = subprocess.run(["convert", "-size", f"{match.group(1)}x{match.group(2)}", "-depth", "8",
                                    "rgb:-", path], input=pixels, capture_output=True)
        if converted.returncode != 0:
            return None
        self.kept.append(path)
        return path

    def stop(self):
        self._stop.set()
        if self._thread:
            self._thread.join(timeout=30)


class SetupRun:
    """The setup program as a child process, ended by itself or killed after a bound."""

    def __init__(self, program, env, log_path, args=()):
        self.program = program
        self.env = env
        self.log_path = log_path
        self.args = list(args)
        self.process = None
        self.timed_out = False

    def start(self):
        self.process = _popen([self.program] + self.args, self.log_path, env=self.env)
        return self.process.pid

    def wait(self, timeout):
        """Waits until the setup ends by itself; after TIMEOUT seconds it is killed. Returns its exit code."""
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.timed_out = True
            self.stop()
            return self.process.returncode

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            # The whole session: the installer and anything else it started (an elevated
            # installer of root's is not ours to signal; the setup itself is).
            try:
                os.killpg(self.process.pid, signal.SIGTERM)
            except OSError:
                self.process.terminate()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(self.process.pid, signal.SIGKILL)
                except OSError:
                    self.process.kill()
                self.process.wait()


def chromium_program():
    """The Chromium of the machine (Debian's package), or None."""
    for name in ("chromium", "chromium-browser"):
        found = shutil.which(name)
        if found:
            return found
    return None


def render_page(url, profile, timeout=60):
    """The document headless Chromium shows for URL, as HTML (--dump-dom), with a profile of
    our own (PROFILE, a folder) and nothing of the user's: no certificate store is added to, and
    the user's profile is never read. Only loopback is reached: every other host name resolves
    to nothing and every other address goes to a proxy on a closed loopback port. Returns
    (document, error text or None)."""
    program = chromium_program()
    if program is None:
        return None, "Chromium is not installed (apt-get install chromium)"
    os.makedirs(profile, exist_ok=True)
    args = [program, "--headless", "--dump-dom", f"--user-data-dir={profile}", "--no-first-run",
            "--disable-gpu", "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--disable-default-apps", "--disable-extensions", "--disable-domain-reliability",
            "--disable-client-side-phishing-detection", "--no-pings", "--metrics-recording-only",
            "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
            "--proxy-server=http://127.0.0.1:9", "--virtual-time-budget=3000"]
    if os.geteuid() == 0:
        args.append("--no-sandbox")  # Chromium's own sandbox refuses to start as root
    # A home of the profile's own: Chromium keeps its certificate database (~/.pki/nssdb) there.
    env = dict(os.environ, HOME=profile)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    try:
        done = subprocess.run(args + [url], capture_output=True, text=True, timeout=timeout, env=env,
                              start_new_session=True)
    except subprocess.TimeoutExpired:
        return None, f"Chromium did not finish within {timeout} s"
    if done.returncode != 0 or not done.stdout.strip():
        failed = re.findall(r"Page load failed: (\S+)", done.stderr)
        return None, (f"the page did not load ({failed[-1]})" if failed else
                      f"Chromium ended with {done.returncode}: {done.stderr.strip()[-400:]}")
    return done.stdout, None


# What Chromium shows instead of a page whose certificate it does not trust.
CERTIFICATE_INTERSTITIAL = re.compile(r"ERR_CERT_|Your connection is not private|interstitial", re.IGNORECASE)


def documents_folder(env):
    """The Documents folder the setup uses for ENV (the XDG rule: $XDG_DOCUMENTS_DIR, else
    user-dirs.dirs, else $HOME/Documents)."""
    if env.get("XDG_DOCUMENTS_DIR"):
        return env["XDG_DOCUMENTS_DIR"]
    home = env.get("HOME", os.path.expanduser("~"))
    config = env.get("XDG_CONFIG_HOME") or os.path.join(home, ".config")
    try:
        with open(os.path.join(config, "user-dirs.dirs"), encoding="utf-8") as f:
            for line in f:
                match = re.match(r'\s*XDG_DOCUMENTS_DIR="(.*)"', line)
                if match:
                    value = match.group(1).replace("$HOME", home)
                    if value.rstrip("/") != home.rstrip("/"):
                        return value
    except OSError:
        pass
    return os.path.join(home, "Documents")


def install_log_path(env):
    return os.path.join(documents_folder(env), "Corvanta", "Quillar", "Log", "install.log")


def app_starts_log(env):
    """Where the sample application records each of its starts."""
    home = env.get("HOME", os.path.expanduser("~"))
    state = env.get("XDG_STATE_HOME") or os.path.join(home, ".local", "state")
    return os.path.join(state, "Corvanta", "Quillar", "app-starts.log")


def downloads_folder(env):
    return os.path.join(os.path.dirname(documents_folder(env).rstrip("/")), "Downloads")


def machine_hive(sandbox, env=None):
    env = env or {}
    if env.get("QUILLAR_REGISTRY_DIR"):
        return os.path.join(env["QUILLAR_REGISTRY_DIR"], "machine.db")
    return os.path.join(sandbox, "var", "lib", "quillar-registry", "machine.db")


def _value_text(type_, data):
    """A registry value as text: the store keeps strings as UTF-8 (with their terminating NUL)."""
    if isinstance(data, str):
        return data
    if type_ == 4 and len(data) == 4:  # REG_DWORD
        return str(int.from_bytes(data, "little"))
    if type_ == 11 and len(data) == 8:  # REG_QWORD
        return str(int.from_bytes(data, "little"))
    if type_ in (1, 2, 7):  # REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ
        return " | ".join(part.decode("utf-8", errors="replace") for part in data.split(b"\0") if part)
    return data.hex()


def registry_values(hive_file, key_path):
    """The values of KEY_PATH in a registry hive file, {name: text}, or None when the key (or the
    file) is missing. Names are matched ignoring case, as the registry does."""
    if not os.path.isfile(hive_file):
        return None
    db = sqlite3.connect(f"file:{hive_file}?mode=ro", uri=True, timeout=20)
    try:
        key = 1  # the root
        for part in key_path.split("\\"):
            rows = db.execute("SELECT id, name FROM reg_key WHERE parent = ?", (key,)).fetchall()
            match = [id_ for id_, name in rows if name.lower() == part.lower()]
            if not match:
                return None
            key = match[0]
        return {name: _value_text(type_, data)
                for name, type_, data in db.execute("SELECT name, type, data FROM reg_value WHERE key = ?", (key,))}
    finally:
        db.close()
