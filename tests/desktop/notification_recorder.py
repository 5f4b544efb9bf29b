"""A desktop notification service that only records: it owns
org.freedesktop.Notifications on the session bus and writes each notification's
summary, one line each, to the file it is given, so a desktop check can read
what the program told the desktop.

Usage: notification_recorder.py RECORD_FILE   (started by a desktop check)
"""
import sys

from gi.repository import Gio, GLib

INTERFACE = '''
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>'''


def main(record):
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]
    sent = [0]

    def call(connection, sender, path, interface, method, args, invocation):
        if method == 'GetCapabilities':
            invocation.return_value(GLib.Variant('(as)', (['actions', 'body'],)))
        elif method == 'Notify':
            sent[0] += 1
            with open(record, 'a') as f:
                f.write(args.unpack()[3].replace('\n', ' ') + '\n')
            invocation.return_value(GLib.Variant('(u)', (sent[0],)))
        elif method == 'GetServerInformation':
            invocation.return_value(GLib.Variant('(ssss)', ('recorder', 'test', '1', '1.2')))
        else:
            invocation.return_value(None)

    def acquired(connection, name):
        connection.register_object('/org/freedesktop/Notifications', info, call, None, None)

    Gio.bus_own_name(Gio.BusType.SESSION, 'org.freedesktop.Notifications', Gio.BusNameOwnerFlags.NONE,
                     acquired, lambda *a: open(record, 'a').close(), lambda *a: sys.exit(1))
    GLib.MainLoop().run()


if __name__ == '__main__':
    main(sys.argv[1])
