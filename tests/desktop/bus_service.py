"""What the desktop checks' stand-in services share: owning a name on the
session bus, serving one interface at one path, and creating the record file
once the name is theirs, so a check knows the service is up."""
import sys

from gi.repository import Gio, GLib


def serve(bus_name, path, interface_xml, record, call, get_property=None):
    """Serves until killed; exits 1 if the name is taken."""
    info = Gio.DBusNodeInfo.new_for_xml(interface_xml).interfaces[0]

    def acquired(connection, name):
        connection.register_object(path, info, call, get_property, None)

    Gio.bus_own_name(Gio.BusType.SESSION, bus_name, Gio.BusNameOwnerFlags.NONE,
                     acquired, lambda *a: open(record, 'a').close(), lambda *a: sys.exit(1))
    GLib.MainLoop().run()
