#!/usr/bin/python3
"""Start-up benchmark of the desktop host against two references showing the same built web client.

For each round, alternating host, MiniBrowser (WebKitGTK's own browser: the floor of this web view) and
`chromium --app=`: first content, the time from process start to the first frame in which the page's own
content shows (the splash's orange avatar, recognised by its colours in the X framebuffer that Xvfb
keeps in a file, with the pointer parked in a corner outside the measured area), and the memory (PSS
summed over the whole process tree) once the page is live, MiniBrowser's window brought to the host's
size first. The references load the built web client from a local file server. The frame each browser was detected in is saved once per run as a PNG (the path is
printed), so anyone can look at what was taken for content. Prints medians and the ratios.

--trace adds the road to first content, as medians from process start: the host's own milestones (it
prints them when VANTLE_STARTUP_TRACE is set: bus and GTK start, services, window, setup hook, requests on
the app scheme, the page's parse, requests and paints), and for every browser when its web and network
processes started. MiniBrowser is also measured on a page holding nothing but the splash's picture: the
web view's own fixed cost, which no program on it can go below.

Usage: benchmarks/startup.py [--rounds N] [--trace] [--frames DIR] [--host BINARY] [--web DIR]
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
import zlib

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
SCREEN_WIDTH, SCREEN_HEIGHT = 1600, 1000
WIDTH, HEIGHT = 1280, 820  # the window, at the screen's top left corner
# The avatar's orange, from its centre (#ff6a1f) to its edge (#ffa85c), also at the pulse's lowest
# opacity over the page's cream. Neither the cream, white, grey nor a dark pointer or bar matches.
RED_AT_LEAST, GREEN_AT_MOST, BLUE_AT_MOST = 0xE0, 0xC8, 0xA0
CONTENT_PIXELS = 400  # of about 2,400 orange pixels of the 56-pixel picture
FLOOR_PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>floor</title></head>
<body style="margin:0;height:100vh;display:grid;place-items:center;background:#fff8f0">
<img src="{avatar}" width="56" height="56" alt="" style="border-radius:14px"></body></html>
"""


def default_path(*candidates):
    return next((c for c in candidates if os.path.exists(c)), candidates[-1])


def channel_table(test):
    return bytes(1 if test(value) else 0 for value in range(256))


class Framebuffer:
    """Xvfb's screen 0 as an XWD file, read in place."""

    TESTS = {"red": channel_table(lambda v: v >= RED_AT_LEAST), "green": channel_table(lambda v: v <= GREEN_AT_MOST),
             "blue": channel_table(lambda v: v <= BLUE_AT_MOST)}

    def __init__(self, path):
        self.file = open(path, "rb")
        self.map = mmap.mmap(self.file.fileno(), 0, access=mmap.ACCESS_READ)
        fields = struct.unpack(">25I", self.map[0:100])
        header_size, byte_order, bits_per_pixel, self.bytes_per_line = fields[0], fields[7], fields[11], fields[12]
        if bits_per_pixel != 32 or byte_order != 0:
            raise RuntimeError("the framebuffer is not 32 bits per pixel, least significant byte first")
        self.pixels = header_size + fields[19] * 12
        # Where each colour sits in a pixel's four bytes, from the masks.
        self.offsets = {name: (mask.bit_length() - 1) // 8 for name, mask in zip(("red", "green", "blue"), fields[14:17])}

    def rows(self, first, last):
        return self.map[self.pixels + first * self.bytes_per_line:self.pixels + last * self.bytes_per_line]

    def content_pixels(self):
        """How many pixels of the window's area have the avatar's colour (the pointer is parked outside it)."""
        area = self.rows(0, HEIGHT)
        green = area[self.offsets["green"]::4].translate(self.TESTS["green"])
        if green.count(1) < CONTENT_PIXELS:  # the quick answer while the page is blank
            return 0
        matched = int.from_bytes(green, "little")
        for name in ("red", "blue"):
            matched &= int.from_bytes(area[self.offsets[name]::4].translate(self.TESTS[name]), "little")
        return matched.bit_count()

    def snapshot(self):
        return self.rows(0, HEIGHT)

    def save_png(self, snapshot, path):
        raw = bytearray()
        r, g, b = (self.offsets[name] for name in ("red", "green", "blue"))
        for row in range(HEIGHT):
            line = snapshot[row * self.bytes_per_line:row * self.bytes_per_line + WIDTH * 4]
            rgb = bytearray(WIDTH * 3)
            rgb[0::3], rgb[1::3], rgb[2::3] = line[r::4], line[g::4], line[b::4]
            raw += b"\0" + rgb

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0)) +
                      chunk(b"IDAT", zlib.compress(bytes(raw), 6)) + chunk(b"IEND", b""))


def process_table():
    """pid -> (parent pid, command name, start in seconds since boot)."""
    ticks = os.sysconf("SC_CLK_TCK")
    table = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                text = stat.read()
        except OSError:
            continue
        name = text[text.index("(") + 1:text.rindex(")")]
        fields = text.rsplit(")", 1)[1].split()
        table[int(entry)] = (int(fields[1]), name, int(fields[19]) / ticks)
    return table


def descendants(root, table=None):
    table = table or process_table()
    children = {}
    for pid, (ppid, _, _) in table.items():
        children.setdefault(ppid, []).append(pid)
    tree, todo = [], [root]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo.extend(children.get(pid, []))
    return tree


def pss_by_process(root):
    """PSS of each process of the tree, by command name (the first process is the browser itself)."""
    table = process_table()
    sizes = {}
    for pid in descendants(root, table):
        name = "main process" if pid == root else table.get(pid, (0, "?", 0))[1]
        try:
            with open(f"/proc/{pid}/smaps_rollup") as rollup:
                for line in rollup:
                    if line.startswith("Pss:"):
                        sizes[name] = sizes.get(name, 0) + int(line.split()[1]) * 1024
        except OSError:
            pass
    return sizes


def child_starts(root, started_boottime):
    """When the web view's helper processes started, from process start (10 ms resolution)."""
    table = process_table()
    starts = {}
    for pid in descendants(root, table):
        if pid == root or pid not in table:
            continue
        name = table[pid][1]
        for kind, label in (("WebKitWebProces", "web process started"), ("WebKitNetworkP", "network process started")):
            if name.startswith(kind):
                starts.setdefault(label, table[pid][2] - started_boottime)
    return starts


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


def host_milestones(trace_file, started):
    """The host's "vantle-trace <monotonic seconds> <label>" lines, from process start; first of each."""
    milestones = {}
    with open(trace_file, errors="replace") as lines:
        for line in lines:
            parts = line.rstrip("\n").split(" ", 2)
            if len(parts) == 3 and parts[0] == "vantle-trace":
                milestones.setdefault(parts[2], float(parts[1]) - started)
    return milestones


class NoContent(RuntimeError):
    def __init__(self, name, timeout, snapshot):
        super().__init__(f"{name} showed no content within {timeout} s")
        self.name, self.snapshot = name, snapshot


class Round:
    def __init__(self, content, memory, snapshot, milestones):
        self.content, self.snapshot, self.milestones = content, snapshot, milestones
        self.memory_by_process, self.memory = memory, sum(memory.values())


def resize_window(process, display):
    """Gives a browser that opens at a size of its own the host's window size, so both keep the same page."""
    env = dict(os.environ, DISPLAY=display)
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(process.pid)], env=env,
                           capture_output=True, text=True)
    for window in found.stdout.split():
        subprocess.run(["xdotool", "windowsize", window, str(WIDTH), str(HEIGHT)], env=env, check=True)


def measure(name, command, env, framebuffer, settle, trace_file=None, resize=False, timeout=30):
    while framebuffer.content_pixels() >= CONTENT_PIXELS:  # the previous window must be gone
        time.sleep(0.05)
    park_pointer(env["DISPLAY"])
    stderr = open(trace_file, "w") if trace_file else subprocess.DEVNULL
    started_boottime = time.clock_gettime(time.CLOCK_BOOTTIME)
    started = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=stderr, start_new_session=True)
    try:
        while framebuffer.content_pixels() < CONTENT_PIXELS:
            if process.poll() is not None:
                raise RuntimeError(f"{name} ended with {process.returncode} before showing content")
            if time.monotonic() - started > timeout:
                raise NoContent(name, timeout, framebuffer.snapshot())
            time.sleep(0.002)
        content = time.monotonic() - started
        snapshot = framebuffer.snapshot()
        if resize:
            resize_window(process, env["DISPLAY"])
        time.sleep(settle)
        memory = pss_by_process(process.pid)
        milestones = child_starts(process.pid, started_boottime)
    finally:
        stop(process)
        if trace_file:
            stderr.close()
    if trace_file:
        milestones.update(host_milestones(trace_file, started))
    milestones["first content (framebuffer)"] = content
    return Round(content, memory, snapshot, milestones)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(folder):
    handler = functools.partial(QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def start_display(run):
    fbdir = os.path.join(run, "fb")
    os.mkdir(fbdir)
    display_file = os.path.join(run, "display")
    with open(display_file, "w") as out:
        # Xvfb picks a free display and writes its number to the given descriptor.
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(out.fileno()), "-screen", "0",
                                 f"{SCREEN_WIDTH}x{SCREEN_HEIGHT}x24", "-wr", "-noreset", "-fbdir", fbdir, "-nolisten", "tcp"],
                                pass_fds=(out.fileno(),), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(100):
        if os.path.getsize(display_file):
            break
        time.sleep(0.1)
    display = ":" + open(display_file).read().strip()
    return xvfb, display, Framebuffer(os.path.join(fbdir, "Xvfb_screen0"))


def park_pointer(display):
    """Xvfb draws the pointer into the framebuffer: keep it in the corner, outside the window's area."""
    subprocess.run(["xdotool", "mousemove", str(SCREEN_WIDTH - 1), str(SCREEN_HEIGHT - 1)],
                   env=dict(os.environ, DISPLAY=display), check=True)


def floor_page(web, run):
    """A folder with the web client's picture and a page that shows nothing else."""
    folder = os.path.join(run, "floor")
    os.makedirs(os.path.join(folder, "assets"))
    avatar = next(name for name in os.listdir(os.path.join(web, "assets")) if name.startswith("vek-avatar-"))
    shutil.copy(os.path.join(web, "assets", avatar), os.path.join(folder, "assets", avatar))
    with open(os.path.join(folder, "index.html"), "w") as page:
        page.write(FLOOR_PAGE.format(avatar=f"/assets/{avatar}"))
    return folder


def print_breakdown(name, rounds):
    print(f"\n{name}: road to first content, medians from process start (ms)")
    labels = {}
    for round_ in rounds:
        for label, at in round_.milestones.items():
            labels.setdefault(label, []).append(at)
    for label, times in sorted(labels.items(), key=lambda item: statistics.median(item[1])):
        print(f"  {statistics.median(times) * 1000:7.1f}  {label}")
    processes = {}
    for round_ in rounds:
        for process, size in round_.memory_by_process.items():
            processes.setdefault(process, []).append(size)
    print(f"{name}: PSS by process, medians (MiB)")
    for process, sizes in sorted(processes.items(), key=lambda item: -statistics.median(item[1])):
        print(f"  {statistics.median(sizes) / 2**20:7.1f}  {process}")


def main():
    build = os.environ.get("VANTLE_BUILD_DIR", os.path.join(TOP, "build", "dev"))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--settle", type=float, default=2.0, help="seconds after first content before PSS is read")
    parser.add_argument("--trace", action="store_true", help="print the road to first content of each browser")
    parser.add_argument("--frames", default=os.path.join(build, "benchmarks", "startup-frames"),
                        help="where the detected frame of each browser is saved")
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
    browsers = ["host"]
    if os.path.exists(MINIBROWSER):
        browsers.append("MiniBrowser")
        if options.trace:
            browsers.append("MiniBrowser floor")
    if shutil.which("chromium"):
        browsers.append("chromium")
    os.makedirs(options.frames, exist_ok=True)

    with tempfile.TemporaryDirectory(prefix="vantle-startup-") as run:
        xvfb, display, framebuffer = start_display(run)
        try:
            server = serve(options.web)
            floor_server = serve(floor_page(options.web, run))
            url = f"http://127.0.0.1:{server.server_address[1]}/index.html"
            floor_url = f"http://127.0.0.1:{floor_server.server_address[1]}/index.html"
            home = os.path.join(run, "home")
            os.makedirs(home)
            env = dict(os.environ, DISPLAY=display, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                       XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_CACHE_HOME=os.path.join(home, "cache"),
                       WEBKIT_DISABLE_COMPOSITING_MODE="1", NO_AT_BRIDGE="1")
            host_env = dict(env, VANTLE_STARTUP_TRACE="1") if options.trace else env
            commands = {
                "host": [options.host],
                "MiniBrowser": [MINIBROWSER, url],
                "MiniBrowser floor": [MINIBROWSER, floor_url],
                "chromium": ["chromium", "--no-sandbox", "--no-first-run", "--no-default-browser-check",
                             "--password-store=basic", f"--user-data-dir={os.path.join(run, 'chromium')}",
                             "--window-position=0,0", f"--window-size={WIDTH},{HEIGHT}", f"--app={url}"],
            }
            results = {name: [] for name in browsers}
            for round_number in range(options.rounds):
                for name in browsers:
                    trace_file = os.path.join(run, "host-trace.log") if options.trace and name == "host" else None
                    round_ = measure(name, commands[name], host_env if name == "host" else env, framebuffer,
                                     options.settle, trace_file, resize=name.startswith("MiniBrowser"))
                    results[name].append(round_)
                    if round_number == 0:
                        frame = os.path.join(options.frames, name.replace(" ", "-") + ".png")
                        framebuffer.save_png(round_.snapshot, frame)
                    round_.snapshot = None
                    print(f"round {round_number + 1} {name:18} first content {round_.content:6.3f} s  "
                          f"PSS {round_.memory / 2**20:7.1f} MiB", flush=True)
            server.shutdown()
            floor_server.shutdown()
        except NoContent as failure:
            frame = os.path.join(options.frames, failure.name.replace(" ", "-") + "-no-content.png")
            framebuffer.save_png(failure.snapshot, frame)
            sys.exit(f"{failure}; the screen at that moment: {frame}")
        finally:
            xvfb.terminate()
            xvfb.wait()

    print(f"\ndetected frames: {options.frames}/<browser>.png")
    if options.trace:
        for name, rounds in results.items():
            print_breakdown(name, rounds)
        print()
    medians = {name: (statistics.median(r.content for r in rounds), statistics.median(r.memory for r in rounds))
               for name, rounds in results.items()}
    for name, (t, m) in medians.items():
        print(f"median {name:18} first content {t:6.3f} s  PSS {m / 2**20:7.1f} MiB")
    host_t, host_m = medians["host"]
    for reference in ("MiniBrowser", "chromium"):
        if reference not in medians:
            print(f"{reference}: not installed, no ratio")
            continue
        ref_t, ref_m = medians[reference]
        # PSS shares each page among every process that maps it, other programs on the machine too, so a
        # program starting or ending beside the run moves all figures at once: each round's own ratio (the
        # two measured one after the other) is steadier than the ratio of the medians.
        paired = statistics.median(h.memory / r.memory for h, r in zip(results["host"], results[reference]))
        print(f"host / {reference}: first content {host_t / ref_t:.2f}, memory {host_m / ref_m:.2f} "
              f"(median of each round's ratio {paired:.2f})")


if __name__ == "__main__":
    main()
