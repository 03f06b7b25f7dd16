# Watches one point of a window from the moment the window appears on the screen: prints "ready" once it
# watches, then, after the given seconds, the colours seen there (about every 10 ms) as one JSON list.
# Usage: screen_colours.py <window title> <x> <y> <seconds> (x and y inside the window).
import json
import re
import subprocess
import sys
import time

import gi

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk  # noqa: E402

title, x, y, seconds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
root = Gdk.get_default_root_window()
print("ready", flush=True)


def viewable_origin():
    """Where the window is on the screen while it is shown (a window manager maps it and moves it)."""
    info = subprocess.run(["xwininfo", "-name", title], capture_output=True, text=True).stdout
    if "Map State: IsViewable" not in info:
        return None
    return (int(re.search(r"Absolute upper-left X:\s+(-?\d+)", info)[1]),
            int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", info)[1]))


deadline = time.monotonic() + 30
while viewable_origin() is None and time.monotonic() < deadline:
    time.sleep(0.005)

colours = []
end = time.monotonic() + seconds
while time.monotonic() < end:
    origin = viewable_origin()
    if origin is not None:
        pixels = Gdk.pixbuf_get_from_window(root, origin[0] + x, origin[1] + y, 1, 1).get_pixels()
        colours.append("#%02X%02X%02X" % (pixels[0], pixels[1], pixels[2]))
    time.sleep(0.01)
print(json.dumps(colours), flush=True)
