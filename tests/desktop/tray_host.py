"""A tray host that only records: it owns org.kde.StatusNotifierWatcher on the
session bus, says a host is registered (what Qt asks before it shows a tray
icon), and writes each item that registers, one line each ("SENDER SERVICE"),
to the file it is given, so a desktop check can find the program's tray item.

Usage: tray_host.py RECORD_FILE   (started by a desktop check)
"""
import sys

from gi.repository import Gio, GLib

INTERFACE = '''
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>'''


def main(record):
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]
    items = []

    def call(connection, sender, path, interface, method, args, invocation):
        if method == 'RegisterStatusNotifierItem':
            service = args.unpack()[0]
            items.append(service)
            with open(record, 'a') as f:
                f.write(f'{sender} {service}\n')
        invocation.return_value(None)

    def get_property(connection, sender, path, interface, name):
        if name == 'IsStatusNotifierHostRegistered':
            return GLib.Variant('b', True)
        if name == 'ProtocolVersion':
            return GLib.Variant('i', 0)
        return GLib.Variant('as', items)

    def acquired(connection, name):
        connection.register_object('/StatusNotifierWatcher', info, call, get_property, None)

    Gio.bus_own_name(Gio.BusType.SESSION, 'org.kde.StatusNotifierWatcher', Gio.BusNameOwnerFlags.NONE,
                     acquired, lambda *a: open(record, 'a').close(), lambda *a: sys.exit(1))
    GLib.MainLoop().run()


if __name__ == '__main__':
    main(sys.argv[1])
