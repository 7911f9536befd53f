#!/usr/bin/python3
# A drag source made with GTK 3, whose drag and drop is the toolkit's own, not ours: a window that
# offers one file as text/uri-list when the pointer presses on it and moves away.
#   gtk_drag_source.py FILE LEFT TOP
# Prints "ready" once its window is up. Exit status: 0 the drop was taken, 1 it was refused,
# 2 no drag ended in time.
import pathlib
import sys

import gtk_test_window  # first: it chooses the GTK version
from gi.repository import Gdk, GLib, Gtk

SIZE = 100


def main():
    path, left, top = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    outcome = {"status": 2}

    window, area = gtk_test_window.popup(left, top, SIZE)
    area.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
    area.drag_source_add_uri_targets()

    def data_get(_widget, _context, data, _info, _time):
        data.set_uris([pathlib.Path(path).absolute().as_uri()])

    def ended(status):
        outcome["status"] = status
        GLib.timeout_add(200, Gtk.main_quit)

    def failed(_widget, _context, _result):
        ended(1)
        return False

    area.connect("drag-data-get", data_get)
    area.connect("drag-failed", failed)
    # A failed drag ends too, after saying so.
    area.connect("drag-end", lambda *_: outcome["status"] == 2 and ended(0))
    gtk_test_window.run(window)
    return outcome["status"]


if __name__ == "__main__":
    sys.exit(main())
