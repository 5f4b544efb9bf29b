"""Python 3 baselines over the generated inputs, timed inside the process:
    baseline.py decode PAGE [REPEATS]         raw.decode('utf-8','replace').encode('gbk','replace')
    baseline.py extract PATTERN TEXT [REPEATS]  re (bytes, DOTALL), every match with its groups
    baseline.py store N                       the offer store's two refreshes of bench_store
                                              write N, the same statements through sqlite3
Prints "seconds" (median over the repeats), and for extract the row count; for
store the seconds of the first refresh and of the next one."""
import os
import re
import sqlite3
import struct
import sys
import tempfile
import time


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


def decode(page_path, repeats):
    raw = open(page_path, 'rb').read()
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        raw.decode('utf-8', 'replace').encode('gbk', 'replace')
        times.append(time.perf_counter() - start)
    print('%.6f' % median(times))


def extract(pattern_path, text_path, repeats):
    pattern = re.compile(open(pattern_path, 'rb').read(), re.DOTALL)
    text = open(text_path, 'rb').read()
    times = []
    rows = 0
    for _ in range(repeats):
        start = time.perf_counter()
        rows = sum(1 for m in pattern.finditer(text) if m.groups())
        times.append(time.perf_counter() - start)
    print('%.6f %d' % (median(times), rows))


STORE_SCHEMA = """
PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA temp_store = MEMORY;
CREATE TABLE watches (id INTEGER PRIMARY KEY, text TEXT NOT NULL UNIQUE, last_refreshed INTEGER, page BLOB);
CREATE TABLE listings (id INTEGER PRIMARY KEY, watch_id INTEGER NOT NULL, url BLOB NOT NULL,
  title TEXT NOT NULL, train TEXT NOT NULL, carriage TEXT NOT NULL, departure TEXT NOT NULL,
  updated TEXT NOT NULL, first_seen INTEGER NOT NULL, last_seen INTEGER NOT NULL, gone_since INTEGER,
  UNIQUE (watch_id, url));
"""


def store_page(prefix, count):
    """The listings bench_store makes: (title, train, carriage, departure, updated, url)."""
    return [('北京-上海 T25 硬卧下铺转让 %d' % i, 'T25', '硬卧', '2026-12-%d' % (i % 28 + 1),
             '12-01 10:%02d' % (i % 60), b'http://tickets.example.cn/ticket/%s%d.html' % (prefix, i))
            for i in range(count)]


def store_record(db, page, at):
    """One refresh as the store writes it: read what the watch holds, tell the
    news (known address, or the same offer seen in 48 hours), add the new, write
    the changed, mark the missing gone, one last-seen update, the page's order."""
    start = time.perf_counter()
    db.execute('BEGIN IMMEDIATE')
    db.execute('INSERT INTO watches (text) VALUES (?) ON CONFLICT (text) DO NOTHING', ('T25',))
    watch = db.execute('SELECT id FROM watches WHERE text = ?', ('T25',)).fetchone()[0]
    held = {row[1]: row for row in db.execute(
        'SELECT id, url, title, train, carriage, departure, updated, first_seen, last_seen, gone_since'
        ' FROM listings WHERE watch_id = ?', (watch,))}
    recent = {row[2:6] for row in held.values() if row[8] >= at - 48 * 3600 * 1000}
    news, order, on_page = [], [], set()
    for listing in page:
        url = listing[5]
        news.append('known' if url in held or url in on_page else 'reposted' if listing[:4] in recent else 'new')
        if url in on_page:
            continue
        on_page.add(url)
        row = held.get(url)
        if row is None:
            order.append(db.execute(
                'INSERT INTO listings (title, train, carriage, departure, updated, watch_id, url,'
                ' first_seen, last_seen) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)',
                listing[:5] + (watch, url, at, at)).lastrowid)
            continue
        order.append(row[0])
        if row[9] is not None or row[2:7] != listing[:5]:
            db.execute('UPDATE listings SET title = ?, train = ?, carriage = ?, departure = ?, updated = ?,'
                       ' gone_since = NULL WHERE id = ?', listing[:5] + (row[0],))
    db.executemany('UPDATE listings SET gone_since = ? WHERE id = ?',
                   [(at, row[0]) for url, row in held.items() if url not in on_page and row[9] is None])
    db.execute('UPDATE listings SET last_seen = ? WHERE watch_id = ? AND gone_since IS NULL', (at, watch))
    db.execute('UPDATE watches SET last_refreshed = ?, page = ? WHERE id = ?',
               (at, struct.pack('<%dq' % len(order), *order), watch))
    db.execute('COMMIT')
    return time.perf_counter() - start


def store(count):
    with tempfile.TemporaryDirectory() as folder:
        db = sqlite3.connect(os.path.join(folder, 'offers.sqlite'), isolation_level=None)
        db.executescript(STORE_SCHEMA)
        at = int(time.time() * 1000)
        first = store_page(b'a', count)
        following = store_page(b'b', count // 100) + first[:count - count // 100]
        print('%.6f %.6f' % (store_record(db, first, at), store_record(db, following, at + 300000)))
        db.close()


if __name__ == '__main__':
    if sys.argv[1] == 'decode':
        decode(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 5)
    elif sys.argv[1] == 'store':
        store(int(sys.argv[2]))
    else:
        extract(sys.argv[2], sys.argv[3], int(sys.argv[4]) if len(sys.argv) > 4 else 5)
