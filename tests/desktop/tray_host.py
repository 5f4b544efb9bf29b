"""A tray host that only records: it owns org.kde.StatusNotifierWatcher on the
session bus, says a host is registered (what Qt asks before it shows a tray
icon), and writes each item that registers, one line each ("SENDER SERVICE"),
to the file it is given, so a desktop check can find the program's tray item.

Usage: tray_host.py RECORD_FILE   (started by a desktop check)
"""
import sys

from gi.repository import GLib

from bus_service import serve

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

    serve('org.kde.StatusNotifierWatcher', '/StatusNotifierWatcher', INTERFACE, record, call, get_property)


if __name__ == '__main__':
    main(sys.argv[1])
