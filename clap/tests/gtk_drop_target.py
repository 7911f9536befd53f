#!/usr/bin/python3
# A drop target made with GTK 3, whose drag and drop is the toolkit's own, not ours: a window that
# takes text/uri-list, reads the dropped file and compares its bytes with an expected file.
#   gtk_drop_target.py EXPECTED LEFT TOP
# Prints "ready" once its window is up. Exit status: 0 the dropped file matched, 1 it did not (or
# could not be read), 2 nothing was dropped in time.
import sys
import urllib.parse

import gtk_test_window  # first: it chooses the GTK version
from gi.repository import Gdk, GLib, Gtk

SIZE = 300


def main():
    expected, left, top = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    outcome = {"status": 2}

    window, area = gtk_test_window.popup(left, top, SIZE)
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

    area.connect("drag-data-received", received)
    gtk_test_window.run(window)
    return outcome["status"]


if __name__ == "__main__":
    sys.exit(main())
