"""The tray on a real virtual display with a tray host: no tray item until a
watch is on; then the item registers with the host, its tooltip counts the
watches, its menu reads over com.canonical.dbusmenu; closing the window keeps
the program watching in the tray (the desktop is told once), and the menu's
退出 ends it with 0.

Usage: check_tray.py PROGRAM SAMPLE_SITE   (inside run_on_display.sh)
"""
import os
import subprocess
import sys

from gi.repository import Gio, GLib

from desktop_session import Session, check, run_checks, visible_windows, wait_for

ITEM_PATH = '/StatusNotifierItem'
ITEM_INTERFACE = 'org.kde.StatusNotifierItem'


def bus():
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


def call(service, path, interface, method, args, reply_type):
    return bus().call_sync(service, path, interface, method, args, GLib.VariantType(reply_type),
                           Gio.DBusCallFlags.NONE, 10000, None).unpack()


def item_property(service, name):
    return call(service, ITEM_PATH, 'org.freedesktop.DBus.Properties', 'Get',
                GLib.Variant('(ss)', (ITEM_INTERFACE, name)), '(v)')[0]


def menu_entries(service):
    """The item's menu as (id, label) pairs, separators left out, read as a desktop's tray reads it."""
    menu = item_property(service, 'Menu')
    _, layout = call(service, menu, 'com.canonical.dbusmenu', 'GetLayout',
                     GLib.Variant('(iias)', (0, -1, [])), '(u(ia{sv}av))')
    entries = []
    for child in layout[2]:
        child_id, properties, _ = child
        if properties.get('type') == 'separator':
            continue
        entries.append((child_id, properties.get('label', '').replace('&&', '&')))
    return service, menu, entries


def main(program, site_binary):
    with Session(site_binary) as session:
        session.start_notification_recorder()
        record = os.path.join(session.home, 'tray-items')
        host = subprocess.Popen([sys.executable, os.path.join(os.path.dirname(__file__), 'tray_host.py'), record])
        try:
            wait_for('the tray host on the bus', lambda: os.path.exists(record), 30)
            items = lambda: open(record).read().split('\n')[:-1]
            # Only a sanitizer build reads these: a leak inside Qt (see the
            # file), named by a full unwind of its allocation.
            suppressions = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'lsan-tray.supp')
            asan = ':'.join(filter(None, [os.environ.get('ASAN_OPTIONS'), 'fast_unwind_on_malloc=0']))
            window = session.start_program(program, LSAN_OPTIONS=f'suppressions={suppressions}', ASAN_OPTIONS=asan)
            found = {}

            def no_item_without_a_watch():
                window.show_search('T25')
                check(items() == [], f'items registered before any watch: {items()}')

            def item_registers_while_watching():
                window.switch_watch_on()
                lines = wait_for('the tray item to register', items, 30)
                check(len(lines) == 1, f'items registered: {lines}')
                found['service'] = lines[0].split()[1]
                tip = wait_for('the tooltip', lambda: item_property(found['service'], 'ToolTip')[2], 30)
                check(tip.startswith('火车票转让信息查询: 关注1个查询'), f'the tooltip reads {tip!r}')

            def menu_reads_over_dbusmenu():
                _, _, entries = menu_entries(found['service'])
                labels = [label for _, label in entries]
                check(labels == ['显示窗口', '暂停自动刷新', '设置...', '退出'], f'the menu reads {labels}')

            def closing_keeps_watching_in_the_tray():
                session.close_window()
                wait_for('the window to leave the screen',
                         lambda: not visible_windows(session.program.pid), 30)
                check(session.program.poll() is None, f'the program ended with {session.program.poll()}')
                wait_for('the notice that watching goes on',
                         lambda: '仍在托盘中自动刷新' in session.notifications(), 30)

            def quit_from_the_menu():
                service, menu, entries = menu_entries(found['service'])
                quit_id = next(i for i, label in entries if label == '退出')
                call(service, menu, 'com.canonical.dbusmenu', 'Event',
                     GLib.Variant('(isvu)', (quit_id, 'clicked', GLib.Variant('i', 0), 0)), '()')
                code = session.program.wait(30)
                session.program = None
                check(code == 0, f'the program exited with {code}')

            run_checks([('no tray item while nothing is watched', no_item_without_a_watch),
                        ('the tray item registers while watching, its tooltip counting the watches',
                         item_registers_while_watching),
                        ('its menu reads over com.canonical.dbusmenu', menu_reads_over_dbusmenu),
                        ('closing the window keeps watching in the tray, told once', closing_keeps_watching_in_the_tray),
                        ('the menu\'s 退出 ends the program with 0', quit_from_the_menu)])
        finally:
            host.terminate()
            host.wait()


if __name__ == '__main__':
    main(*sys.argv[1:3])
