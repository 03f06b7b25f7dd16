#!/usr/bin/python3
"""Start-up benchmark of the desktop host against two references showing the same built web client.

For each round, alternating host, MiniBrowser (WebKitGTK's own browser: the floor of this web view) and
`chromium --app=`: the time from process start to the first paint of the page's content, and the
memory (PSS summed over the whole process tree) once the page is live. The references load the built
web client from a local file server. First paint is read from the X framebuffer (Xvfb -fbdir): the
first moment a pixel darker than the page background shows in the content area, which every browser
reaches the same way and which needs nothing of the page. Prints medians and the four ratios.

Usage: benchmarks/startup.py [--rounds N] [--host BINARY] [--web DIR]
Not part of CI: it prints figures and never fails on them.
"""
import argparse
import functools
import http.server
import mmap
import os
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
WIDTH, HEIGHT = 1280, 820
# Rows of the screen looked at: below any browser toolbar or frame, across the page's centre.
FIRST_ROW, LAST_ROW = 150, 750
DARK = 0x40  # a channel below this is page content, never the background


def default_path(*candidates):
    return next((c for c in candidates if os.path.exists(c)), candidates[-1])


class Framebuffer:
    """Xvfb's screen 0 as an XWD file, read in place."""

    def __init__(self, path):
        self.file = open(path, "rb")
        self.map = mmap.mmap(self.file.fileno(), 0, access=mmap.ACCESS_READ)
        header_size, = struct.unpack(">I", self.map[0:4])
        fields = struct.unpack(">25I", self.map[0:100])
        self.bytes_per_line = fields[12]
        ncolors = fields[19]
        self.pixels = header_size + ncolors * 12
        # The colour channels are the bytes of a pixel that the white root fills with 0xff.
        row = self.row_bytes(0)
        self.channels = [c for c in range(4) if min(row[c::4]) == 0xFF]

    def row_bytes(self, row):
        start = self.pixels + row * self.bytes_per_line
        return self.map[start:start + WIDTH * 4]

    def content_painted(self):
        start = self.pixels + FIRST_ROW * self.bytes_per_line
        block = self.map[start:self.pixels + LAST_ROW * self.bytes_per_line]
        return any(min(block[c::4]) < DARK for c in self.channels)


def descendants(root):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                ppid = int(stat.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            continue
        children.setdefault(ppid, []).append(int(entry))
    tree, todo = [], [root]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo.extend(children.get(pid, []))
    return tree


def pss_bytes(root):
    total = 0
    for pid in descendants(root):
        try:
            with open(f"/proc/{pid}/smaps_rollup") as rollup:
                for line in rollup:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1]) * 1024
        except OSError:
            pass
    return total


def stop(process):
    try:
        os.killpg(process.pid, signal.SIGTERM)
        process.wait(timeout=10)
    except (ProcessLookupError, subprocess.TimeoutExpired):
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait()


def measure(name, command, env, framebuffer, settle, timeout=30):
    while framebuffer.content_painted():  # the previous window must be gone
        time.sleep(0.05)
    started = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    try:
        while not framebuffer.content_painted():
            if process.poll() is not None:
                raise RuntimeError(f"{name} ended with {process.returncode} before painting")
            if time.monotonic() - started > timeout:
                raise RuntimeError(f"{name} painted nothing within {timeout} s")
            time.sleep(0.002)
        painted = time.monotonic() - started
        time.sleep(settle)
        memory = pss_bytes(process.pid)
    finally:
        stop(process)
    return painted, memory


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(folder):
    handler = functools.partial(QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main():
    build = os.environ.get("VANTLE_BUILD_DIR", os.path.join(TOP, "build", "dev"))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--settle", type=float, default=2.0, help="seconds after first paint before PSS is read")
    parser.add_argument("--host", default=os.environ.get("VANTLE_HOST") or default_path(
        os.path.join(build, "src", "vantle"), os.path.join(build, "src", "platform", "gtk", "vantle_window")))
    parser.add_argument("--web", default=os.path.join(build, "config", "web"), help="the built web client")
    options = parser.parse_args()

    if not os.environ.get("VANTLE_BENCH_SESSION"):
        # One private bus for the run: the host is a single instance on it.
        os.environ["VANTLE_BENCH_SESSION"] = "1"
        os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable, *sys.argv])

    for needed in (options.host, os.path.join(options.web, "index.html")):
        if not os.path.exists(needed):
            sys.exit(f"missing {needed}: build first (cmake --build --preset dev)")
    browsers = [("host", None)]
    if os.path.exists(MINIBROWSER):
        browsers.append(("MiniBrowser", MINIBROWSER))
    if shutil.which("chromium"):
        browsers.append(("chromium", shutil.which("chromium")))

    with tempfile.TemporaryDirectory(prefix="vantle-startup-") as run:
        fbdir = os.path.join(run, "fb")
        os.mkdir(fbdir)
        display_file = os.path.join(run, "display")
        with open(display_file, "w") as out:
            # Xvfb picks a free display and writes its number to the given descriptor.
            xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(out.fileno()), "-screen", "0", "1600x1000x24", "-wr",
                                     "-fbdir", fbdir, "-nolisten", "tcp"], pass_fds=(out.fileno(),),
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            for _ in range(100):
                if os.path.getsize(display_file):
                    break
                time.sleep(0.1)
            display = ":" + open(display_file).read().strip()
            framebuffer = Framebuffer(os.path.join(fbdir, "Xvfb_screen0"))
            server = serve(options.web)
            url = f"http://127.0.0.1:{server.server_address[1]}/index.html"
            home = os.path.join(run, "home")
            os.makedirs(home)
            env = dict(os.environ, DISPLAY=display, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                       XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_CACHE_HOME=os.path.join(home, "cache"),
                       WEBKIT_DISABLE_COMPOSITING_MODE="1", NO_AT_BRIDGE="1")
            commands = {
                "host": [options.host],
                "MiniBrowser": [MINIBROWSER, url],
                "chromium": ["chromium", "--no-sandbox", "--no-first-run", "--no-default-browser-check", "--password-store=basic",
                             f"--user-data-dir={os.path.join(run, 'chromium')}", "--window-position=0,0",
                             f"--window-size={WIDTH},{HEIGHT}", f"--app={url}"],
            }
            results = {name: ([], []) for name, _ in browsers}
            for round_number in range(options.rounds):
                for name, _ in browsers:
                    painted, memory = measure(name, commands[name], env, framebuffer, options.settle)
                    results[name][0].append(painted)
                    results[name][1].append(memory)
                    print(f"round {round_number + 1} {name:12} first paint {painted:6.3f} s  PSS {memory / 2**20:7.1f} MiB",
                          flush=True)
            server.shutdown()
        finally:
            xvfb.terminate()
            xvfb.wait()

    medians = {name: (statistics.median(t), statistics.median(m)) for name, (t, m) in results.items()}
    print()
    for name, (t, m) in medians.items():
        print(f"median {name:12} first paint {t:6.3f} s  PSS {m / 2**20:7.1f} MiB")
    host_t, host_m = medians["host"]
    for reference in ("MiniBrowser", "chromium"):
        if reference not in medians:
            print(f"{reference}: not installed, no ratio")
            continue
        ref_t, ref_m = medians[reference]
        print(f"host / {reference}: first paint {host_t / ref_t:.2f}, memory {host_m / ref_m:.2f}")


if __name__ == "__main__":
    main()
