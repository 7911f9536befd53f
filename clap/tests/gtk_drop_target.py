#!/usr/bin/python3
# A drop target made with GTK 3, whose drag and drop is the toolkit's own, not ours: a window that
# takes text/uri-list, reads the dropped file and compares its bytes with an expected file.
#   gtk_drop_target.py EXPECTED LEFT TOP
# Prints "ready" once its window is up. Exit status: 0 the dropped file matched, 1 it did not (or
# could not be read), 2 nothing was dropped in time.
import sys
import urllib.parse

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

SIZE = 300
GIVE_UP_MS = 30000


def main():
    expected, left, top = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    outcome = {"status": 2}

    window = Gtk.Window(type=Gtk.WindowType.POPUP)
    window.move(left, top)
    window.set_default_size(SIZE, SIZE)
    area = Gtk.EventBox()
    window.add(area)
    area.drag_dest_set(Gtk.DestDefaults.ALL, [], Gdk.DragAction.COPY)
    area.drag_dest_add_uri_targets()

    def received(_widget, _context, _x, _y, data, _info, _time):
        uris = data.get_uris()
        path = urllib.parse.unquote(urllib.parse.urlparse(uris[0]).path) if uris else ""
        try:
            with open(path, "rb") as dropped, open(expected, "rb") as wanted:
                outcome["status"] = 0 if dropped.read() == wanted.read() else 1
        except OSError:
            outcome["status"] = 1
        GLib.timeout_add(200, Gtk.main_quit)

    def announce():
        print("ready", flush=True)
        return False

    area.connect("drag-data-received", received)
    window.show_all()
    GLib.timeout_add(300, announce)
    GLib.timeout_add(GIVE_UP_MS, Gtk.main_quit)
    Gtk.main()
    return outcome["status"]


if __name__ == "__main__":
    sys.exit(main())
