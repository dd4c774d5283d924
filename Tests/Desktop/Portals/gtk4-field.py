# A GTK 4 window with one focused field, drawn by the desktop's own toolkit: `gtk4-field.py [password] [TEXT]`
# starts the field with TEXT, or makes it a password field.
import sys

import gi

gi.require_version("Gtk", "4.0")
from gi.repository import Gio, Gtk


def activate(app):
    window = Gtk.ApplicationWindow(application=app, title="Field")
    password = "password" in sys.argv[1:]
    field = Gtk.PasswordEntry() if password else Gtk.Entry()
    words = [word for word in sys.argv[1:] if word != "password"]
    if words and not password:
        field.set_text(words[0])
    window.set_child(field)
    window.present()
    field.grab_focus()


# Each start a window of its own, not a second window of the first one.
application = Gtk.Application(application_id="org.example.Gtk4Field", flags=Gio.ApplicationFlags.NON_UNIQUE)
application.connect("activate", activate)
application.run([])
