"""A desktop session for end-to-end checks of the real program.

Runs inside `xvfb-run` + `dbus-run-session` (see run_on_display.sh): it starts
the sample site where the program looks for it by default, installs a
recording browser through private XDG directories, starts the program on the X
display and reads it the way a screen reader does, over AT-SPI.
"""
import html.parser
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

import pyatspi

# The program's compiled-in site root; the sample site is started there.
SITE_ROOT = 'http://127.0.0.1:8808/'
SEARCH_PATH = 'search.php?T=Ticket&Cat=sale&q='
UPDATING = '更新中...'
DONE = '更新完成.(双击标题查看详细信息)'
COLUMNS = ('标题', '车次', '车厢类型', '发车日期', '更新时间')


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, probe, timeout=60.0):
    """Polls probe until it returns something true; fails after timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            value = probe()
        except Exception as error:  # the accessible tree changes under us
            value, last_error = None, error
        else:
            last_error = None
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f'gave up after {timeout:.0f} s waiting for {what}'
                          + (f' (last error: {last_error})' if last_error else ''))
        time.sleep(0.05)


def run_checks(checks):
    """Runs each (name, function) in turn; exits 1 if any failed."""
    failed = 0
    for name, function in checks:
        try:
            function()
        except Exception as error:  # report every check, not just the first failure
            failed += 1
            print(f'FAIL {name}: {error}', flush=True)
        else:
            print(f'PASS {name}', flush=True)
    sys.exit(1 if failed else 0)


class SearchPageParser(html.parser.HTMLParser):
    """Reads the listings out of a search page, as a browser sees its markup."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows = []
        self._in_update = False

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        onclick = attrs.get('onclick') or ''
        if tag == 'a' and onclick.startswith('clickTicket('):
            args = onclick[len('clickTicket('):onclick.rindex(')')]
            train, carriage, depart, address = [a.strip().strip("'") for a in args.split(',')]
            self.rows.append({'title': attrs['title'], 'train': train, 'carriage': carriage,
                              'depart': depart, 'address': address, 'updated': ''})
        elif tag == 'li' and attrs.get('class') == '' and self.rows:
            self._in_update = True

    def handle_data(self, data):
        if self._in_update:
            self.rows[-1]['updated'] += data

    def handle_endtag(self, tag):
        if tag == 'li':
            self._in_update = False


def served_rows(query):
    """The listings the sample site serves for query, in page order, as list rows."""
    page = urllib.request.urlopen(SITE_ROOT + SEARCH_PATH + urllib.parse.quote(query.encode('gbk')),
                                  timeout=30).read().decode('utf-8')
    parser = SearchPageParser()
    parser.feed(page)
    return parser.rows


def switch_accessibility_on():
    """What a screen reader does when it starts: sets the accessibility bus's IsEnabled."""
    from gi.repository import Gio, GLib
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.call_sync('org.a11y.Bus', '/org/a11y/bus', 'org.freedesktop.DBus.Properties', 'Set',
                  GLib.Variant('(ssv)', ('org.a11y.Status', 'IsEnabled', GLib.Variant('b', True))),
                  None, Gio.DBusCallFlags.NONE, -1, None)


class Session:
    """Scratch directories, the sample site, the recording browser and the program."""

    def __init__(self, site_binary, site_args=()):
        self.home = tempfile.mkdtemp(prefix='pelmo-desktop-')
        self.record = os.path.join(self.home, 'browser-record')
        self.env = self._private_desktop()
        self.site_log = os.path.join(self.home, 'site.log')
        with open(self.site_log, 'w') as log:
            self.site = subprocess.Popen([site_binary, '--port', '8808', *site_args],
                                         stdout=log, stderr=subprocess.STDOUT)
        wait_for('the sample site on port 8808 (is the port free?)',
                 lambda: self.site.poll() is None and 'serving' in self.site_output(), 30)
        self.program = None
        self.notices = None
        # The accessibility bus must be up, and say accessibility is on, before
        # the program starts, as on a desktop where a screen reader runs.
        pyatspi.Registry.getDesktop(0)
        switch_accessibility_on()

    def _private_desktop(self):
        """XDG directories of our own, with a recorder as the default browser."""
        config, data = os.path.join(self.home, 'config'), os.path.join(self.home, 'data')
        os.makedirs(os.path.join(data, 'applications'))
        os.makedirs(config)
        recorder = os.path.join(self.home, 'recorder')
        with open(recorder, 'w') as f:
            f.write(f'#!/bin/sh\nprintf "%s\\n" "$@" >> "{self.record}"\n')
        os.chmod(recorder, 0o755)
        with open(os.path.join(data, 'applications', 'recorder.desktop'), 'w') as f:
            f.write(f'[Desktop Entry]\nType=Application\nName=Recorder\nExec="{recorder}" %u\n'
                    'MimeType=text/html;\n')
        with open(os.path.join(config, 'mimeapps.list'), 'w') as f:
            f.write('[Default Applications]\ntext/html=recorder.desktop\n')
        env = dict(os.environ)
        env.update(XDG_CONFIG_HOME=config, XDG_DATA_HOME=data,
                   XDG_CONFIG_DIRS=os.path.join(self.home, 'no-etc'),
                   XDG_DATA_DIRS=os.path.join(self.home, 'no-share'),
                   QT_QPA_PLATFORM='xcb', LC_ALL='C.UTF-8')
        for name in ('XDG_CURRENT_DESKTOP', 'QT_LINUX_ACCESSIBILITY_ALWAYS_ON'):
            env.pop(name, None)
        return env

    def site_output(self):
        with open(self.site_log) as log:
            return log.read()

    def site_get(self, path):
        return urllib.request.urlopen(SITE_ROOT + path, timeout=30).read()

    def recorded(self):
        if not os.path.exists(self.record):
            return []
        with open(self.record) as f:
            return f.read().splitlines()

    def start_notification_recorder(self):
        """Plays the desktop's notification service; notifications() reads what it got."""
        self.notice_record = os.path.join(self.home, 'notifications')
        self.notices = subprocess.Popen([sys.executable, os.path.join(os.path.dirname(__file__),
                                                                      'notification_recorder.py'),
                                         self.notice_record])
        wait_for('the notification service on the bus', lambda: os.path.exists(self.notice_record), 30)

    def notifications(self):
        """The summaries of the notifications the program sent, in order."""
        with open(self.notice_record) as f:
            return f.read().splitlines()

    def start_program(self, binary, **extra_env):
        env = dict(self.env, **extra_env)
        self.program = subprocess.Popen([binary], env=env)
        pid = self.program.pid
        app = wait_for('the program on the accessibility bus', lambda: next(
            (a for a in pyatspi.Registry.getDesktop(0) if a is not None and a.get_process_id() == pid), None))
        frame = wait_for('the main window', lambda: find(app, role=pyatspi.ROLE_FRAME, showing=True))
        return Window(self, frame)

    def close_program(self, timeout=30):
        """Closes the window as the window manager's close button does; returns the exit code."""
        from Xlib import X, display, protocol
        screen = display.Display()
        ids = visible_windows(self.program.pid)
        check(ids, 'no visible window of the program to close')
        protocols, delete = screen.intern_atom('WM_PROTOCOLS'), screen.intern_atom('WM_DELETE_WINDOW')
        for wid in ids:
            window = screen.create_resource_object('window', int(wid))
            message = protocol.event.ClientMessage(window=window, client_type=protocols,
                                                   data=(32, [delete, X.CurrentTime, 0, 0, 0]))
            window.send_event(message, event_mask=X.NoEventMask)
        screen.sync()  # a round trip: the message is out before we hang up
        screen.close()
        try:
            return self.program.wait(timeout)
        except subprocess.TimeoutExpired:
            self._show_stacks()
            raise
        finally:
            if self.program.poll() is None:
                self.program.kill()
                self.program.wait()
            self.program = None

    def _show_stacks(self):
        """Where a program that will not exit is stuck, for the test log."""
        print(f'the program has not exited; its visible windows: {visible_windows(self.program.pid)}', flush=True)
        if shutil.which('gdb'):
            subprocess.run(['gdb', '-p', str(self.program.pid), '-batch', '-ex', 'thread apply all bt 30'],
                           stdout=sys.stdout, stderr=subprocess.DEVNULL, timeout=120)

    def close(self):
        if self.program is not None and self.program.poll() is None:
            self.program.kill()
            self.program.wait()
        self.site.terminate()
        self.site.wait()
        if self.notices is not None:
            self.notices.terminate()
            self.notices.wait()
        shutil.rmtree(self.home, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def walk(accessible):
    yield accessible
    for i in range(accessible.childCount):
        child = accessible.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def find(root, role=None, name=None, showing=False):
    for accessible in walk(root):
        if role is not None and accessible.getRole() != role:
            continue
        if name is not None and accessible.name != name:
            continue
        if showing and not accessible.getState().contains(pyatspi.STATE_SHOWING):
            continue
        return accessible
    return None


class Window:
    """The main window as a screen reader sees it."""

    def __init__(self, session, frame):
        self.session, self.frame = session, frame
        self.search_box = find(frame, role=pyatspi.ROLE_TEXT)
        self.button = find(frame, role=pyatspi.ROLE_PUSH_BUTTON)
        self.list = find(frame, role=pyatspi.ROLE_TREE) or find(frame, role=pyatspi.ROLE_TREE_TABLE)
        self.status_bar = find(frame, role=pyatspi.ROLE_STATUS_BAR)
        check(None not in (self.search_box, self.button, self.list, self.status_bar),
              'the search box, the button, the list or the status bar is not on the bus')

    def status(self):
        """Text of the status bar's first panel."""
        return find(self.status_bar, role=pyatspi.ROLE_LABEL).name

    def button_enabled(self):
        return self.button.getState().contains(pyatspi.STATE_SENSITIVE)

    def rows(self):
        table = self.list.queryTable()
        return [tuple(table.getAccessibleAt(r, c).name for c in range(table.nColumns))
                for r in range(table.nRows)]

    def headers(self):
        # Read as the list's children: Qt's table interface only gives a column's
        # header once the list has a row.
        return tuple(child.name for child in (self.list.getChildAtIndex(i) for i in range(self.list.childCount))
                     if child.getRole() == pyatspi.ROLE_TABLE_COLUMN_HEADER)

    def cell_centre(self, row, column):
        """Screen position of a cell's centre, in the display's pixels."""
        box = self.list.queryTable().getAccessibleAt(row, column).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return box.x + box.width // 2, box.y + box.height // 2

    def centre(self, accessible):
        box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return box.x + box.width // 2, box.y + box.height // 2

    def focus(self):
        """Gives the window the keyboard focus, as a click on it would with a window manager."""
        xdotool('windowfocus', '--sync', visible_windows(self.session.program.pid, main_only=True)[0])

    def ad(self):
        """The status bar's ad link, once it shows an ad from the list."""
        return wait_for('an ad in the status bar', lambda: next(
            (a for a in [find(self.status_bar, role=pyatspi.ROLE_LINK)] if a is not None and a.name != '文字广告'),
            None))

    def show_search(self, query):
        """Searches over AT-SPI and waits for the site's rows, the finished status and an ad."""
        self.search_by_assistive_tech(query)
        served = expected_rows(query)
        wait_for(f'the rows of {query}', lambda: self.rows() == served and self.status() == DONE, 60)
        self.ad()

    def search_by_assistive_tech(self, query):
        """Types the query into the box and presses the button, both over AT-SPI."""
        self.search_box.queryEditableText().setTextContents(query)
        wait_for('the search box to hold the query',
                 lambda: self.search_box.queryText().getText(0, -1) == query, 10)
        action = self.button.queryAction()
        press = next(i for i in range(action.nActions) if action.getName(i) in ('press', 'Press', 'click'))
        action.doAction(press)


    def switch_watch_on(self):
        """Checks the auto-refresh box over AT-SPI, as a screen reader's user does."""
        box = find(self.frame, role=pyatspi.ROLE_CHECK_BOX, name='自动刷新')
        check(box is not None, 'no check box named 自动刷新')
        action = box.queryAction()
        names = [action.getName(i).lower() for i in range(action.nActions)]
        toggle = next((names.index(n) for n in ('toggle', 'press', 'click') if n in names), None)
        check(toggle is not None, f'the box offers the actions {names}')
        action.doAction(toggle)
        wait_for('the box to read as checked', lambda: box.getState().contains(pyatspi.STATE_CHECKED), 30)

    def refresh_with_new_offer(self, query, add_query):
        """Has the site add an offer (add_query: its fields) and refreshes at once with F5;
        returns the rows the site served, once the list shows them."""
        self.session.site_get('add?' + add_query)
        served = expected_rows(query)
        self.focus()
        xdotool('key', 'F5')
        wait_for('the refreshed rows', lambda: self.rows() == served, 60)
        return served


def xdotool(*args):
    subprocess.run(['xdotool', *map(str, args)], check=True)


def visible_windows(pid, main_only=False):
    """Ids of the program's mapped X windows (with main_only, the main window's, once it is there)."""
    command = ['xdotool', 'search', '--onlyvisible', '--pid', str(pid)]
    if main_only:
        command[2:2] = ['--sync']
        command += ['--name', '火车票']
    return subprocess.run(command, capture_output=True, text=True).stdout.split()


def expected_rows(query):
    return [(r['title'], r['train'], r['carriage'], r['depart'], r['updated']) for r in served_rows(query)]


def window_image(pid):
    """The screen where the program's main window is: (width, height, RGB bytes)."""
    from Xlib import X, display
    screen = display.Display()
    try:
        ids = visible_windows(pid, main_only=True)
        check(ids, 'no visible main window to grab')
        window = screen.create_resource_object('window', int(ids[0]))
        geometry = window.get_geometry()
        width, height = geometry.width, geometry.height
        root = screen.screen().root
        at = window.translate_coords(root, 0, 0)
        # Read off the screen, so a balloon hint over the window shows too.
        raw = root.get_image(-at.x, -at.y, width, height, X.ZPixmap, 0xffffffff).data
    finally:
        screen.close()
    rgb = bytearray(width * height * 3)  # the display's 32-bit pixels are B, G, R, unused
    rgb[0::3], rgb[1::3], rgb[2::3] = raw[2::4], raw[1::4], raw[0::4]
    return width, height, bytes(rgb)


def write_png(path, width, height, rgb):
    import struct
    import zlib

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    rows = b''.join(b'\0' + rgb[y * width * 3:(y + 1) * width * 3] for y in range(height))
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
                + chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b''))
