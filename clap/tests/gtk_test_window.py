# The GTK 3 side of the window tests: a borderless window at a place on the screen, and a main
# loop that prints "ready" once the window is up and gives up after a while.
import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

GIVE_UP_MS = 30000


def popup(left, top, size):
    """The window, and the area in it that takes part in drags."""
    window = Gtk.Window(type=Gtk.WindowType.POPUP)
    window.move(left, top)
    window.set_default_size(size, size)
    area = Gtk.EventBox()
    window.add(area)
    return window, area


def run(window):
    def announce():
        print("ready", flush=True)
        return False

    window.show_all()
    GLib.timeout_add(300, announce)
    GLib.timeout_add(GIVE_UP_MS, Gtk.main_quit)
    Gtk.main()
