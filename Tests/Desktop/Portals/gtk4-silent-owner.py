# A GTK 4 window that takes the clipboard at each key pressed in it, offers it in the formats given on the command
# line, and never writes one: an app that hangs while it holds the clipboard. It prints each format it is asked for,
# a line each ("asked TYPE"), and keeps the pipe it was handed open.
import sys

import gi

gi.require_version("Gdk", "4.0")
gi.require_version("Gtk", "4.0")
from gi.repository import Gdk, Gio, Gtk


class SilentContent(Gdk.ContentProvider):
    def __init__(self, types):
        super().__init__()
        self.types = types
        self.streams = []

    def do_ref_formats(self):
        return Gdk.ContentFormats.new(self.types)

    def do_write_mime_type_async(self, mime_type, stream, io_priority, cancellable, callback, *user_data):
        self.streams.append(stream)
        print("asked", mime_type, flush=True)


def activate(app):
    window = Gtk.ApplicationWindow(application=app, title="Silent owner")
    field = Gtk.Entry()
    window.set_child(field)
    content = SilentContent(sys.argv[1:])
    keys = Gtk.EventControllerKey()
    keys.set_propagation_phase(Gtk.PropagationPhase.CAPTURE)

    def take(*_):
        window.get_clipboard().set_content(content)
        return False

    keys.connect("key-pressed", take)
    window.add_controller(keys)
    window.present()
    field.grab_focus()


# Each start a window of its own, not a second window of the first one.
application = Gtk.Application(application_id="org.example.SilentOwner", flags=Gio.ApplicationFlags.NON_UNIQUE)
application.connect("activate", activate)
application.run([])
