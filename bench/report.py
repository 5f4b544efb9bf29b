"""Runs every measurement of bench/run.sh and prints the table. Called by
run.sh with the build folder, and optionally the parts to run (decode,
extract, window, filter, narrowed, watches, startup, store, fetch, pattern); the
baselines (PCRE2,
Python) run as processes of their own under a 60 s cap."""
import json
import os
import re
import statistics
import subprocess
import sys
import time

BUILD = sys.argv[1]
BENCH = os.path.join(BUILD, 'bench')
HERE = os.path.dirname(os.path.abspath(__file__))
INPUTS = os.path.join(BUILD, 'bench-inputs')
CAP = 60
OFFSCREEN = dict(os.environ, QT_QPA_PLATFORM='offscreen')
rows = []  # (section, what, figure, ratio text)


def capped(args, env=None):
    """Output of a capped process, or None when it ran out of time."""
    try:
        return subprocess.run(args, capture_output=True, text=True, timeout=CAP, check=True, env=env).stdout
    except subprocess.TimeoutExpired:
        return None


def mb_per_s(seconds, path):
    return os.path.getsize(path) / seconds / 1e6


def add(section, what, figure, ratio=''):
    rows.append((section, what, figure, ratio))


def pipeline():
    out = subprocess.run([os.path.join(BENCH, 'bench_pipeline'), '--benchmark_format=json',
                          '--benchmark_repetitions=5', '--benchmark_report_aggregates_only=true',
                          '--benchmark_min_time=0.3', INPUTS],
                         capture_output=True, text=True, check=True).stdout
    medians = {}
    for b in json.loads(out)['benchmarks']:
        if b.get('aggregate_name') == 'median':
            medians[b['run_name']] = b
    return medians


def decode_rows(medians):
    for page in ('realistic', 'ascii', 'cjk'):
        path = os.path.join(INPUTS, page + '.html')
        ours = medians['decode/ours/' + page]['bytes_per_second'] / 1e6
        iconv = medians['decode/iconv/' + page]['bytes_per_second'] / 1e6
        copy = medians['decode/memcpy/' + page]['bytes_per_second'] / 1e6
        py = capped(['python3', os.path.join(HERE, 'baseline.py'), 'decode', path])
        py_mb = mb_per_s(float(py.split()[0]), path) if py else None
        section = 'decode %s (%.2f MB)' % (page, os.path.getsize(path) / 1e6)
        add(section, 'ours', '%.0f MB/s' % ours)
        add(section, 'glibc iconv', '%.0f MB/s' % iconv, 'ours %.2fx%s' % (ours / iconv, ' (goal >= 1x)' if page == 'realistic' else ''))
        add(section, 'python3', '%.0f MB/s' % py_mb if py_mb else '> 60 s',
            'ours %.1fx%s' % (ours / py_mb, ' (goal >= 10x)' if page == 'realistic' else '') if py_mb else '')
        add(section, 'memcpy', '%.0f MB/s' % copy, 'ours %.1f %%%s' % (100 * ours / copy, ' (goal >= 20 %)' if page == 'ascii' else ''))


def extract_rows(medians):
    pattern = os.path.join(INPUTS, 'pattern.txt')
    per_mb = {}
    for name, label in (('listings1000', '1,000 listings'), ('hostile', 'hostile: 10,000, no update time')):
        path = os.path.join(INPUTS, name + '.txt')
        size_mb = os.path.getsize(path) / 1e6
        b = medians['extract/ours/' + name]
        ours_ms = b['real_time'] * {'ns': 1e-6, 'us': 1e-3, 'ms': 1.0, 's': 1e3}[b['time_unit']]
        per_mb[name] = ours_ms / size_mb
        section = 'extract %s (%.2f MB)' % (label, size_mb)
        add(section, 'ours', '%.2f ms (%d rows)' % (ours_ms, b['rows']))
        pc = capped([os.path.join(BENCH, 'bench_pcre2'), pattern, path])
        if pc is None:
            add(section, 'PCRE2-JIT', '> 60 s')
        elif pc.startswith('match-limit'):
            add(section, 'PCRE2-JIT', 'gave up (match limit)')
        else:
            pc_ms = float(pc.split()[0]) * 1000
            add(section, 'PCRE2-JIT', '%.2f ms (%s rows)' % (pc_ms, pc.split()[1]), 'ours %.2fx%s' % (pc_ms / ours_ms, ' (aim >= 1x)' if name == 'listings1000' else ''))
        py = capped(['python3', os.path.join(HERE, 'baseline.py'), 'extract', pattern, path,
                     '5' if name == 'listings1000' else '1'])
        if py is None:
            add(section, 'python3 re', '> 60 s')
        else:
            py_ms = float(py.split()[0]) * 1000
            add(section, 'python3 re', '%.2f ms (%s rows)' % (py_ms, py.split()[1]), 'ours %.2fx%s' % (py_ms / ours_ms, ' (goal >= 1x)' if name == 'listings1000' else ''))
    add('extract linearity', 'hostile ms/MB over normal ms/MB', '%.2f' % (per_mb['hostile'] / per_mb['listings1000']), 'goal <= 2')


def start_site():
    site = subprocess.Popen([os.path.join(BUILD, 'sample-site', 'sample-site'), '--port', '0'],
                            stdout=subprocess.PIPE, text=True)
    line = site.stdout.readline()
    root = re.search(r'(http://\S+)', line).group(1)
    return site, root


def window_rows():
    """The search of the window against its page served from memory, beside
    the floor measured by turns in a process of its own on the same page;
    every ratio is taken within one pair of runs, then the median of the
    pairs is shown."""
    site, root = start_site()
    try:
        figures = {}
        for label, count, runs, suffix in (('1,000 listings', 1000, 7, ''),
                                           ('10,000 listings', 10000, 5, ''),
                                           ('10,000 real-sized listings', 10000, 5, '-real-sized')):
            results = []
            for _ in range(runs):
                fields = {}
                for mode in ('search', 'floor'):
                    out = capped([os.path.join(BENCH, 'bench_window'), mode + suffix, root, str(count)], OFFSCREEN)
                    fields.update({k: float(v) for k, v in (kv.split('=') for kv in out.split())})
                fields['floor_ms'] = (fields['floor_read_ms'] + fields['floor_decode_ms'] +
                                      fields['floor_extract_ms'] + fields['list_paint_ms'])
                results.append(fields)
            figures[label] = results
    finally:
        site.terminate()
        site.wait()
    for label, results in figures.items():
        med = lambda f: statistics.median(f(r) for r in results)
        key = lambda name: med(lambda r: r[name])
        section = 'end to end, %s (%.1f MB page from memory, loopback)' % (label, results[0]['page_bytes'] / 1e6)
        add(section, 'floor: read as curl does + decode + extract, warm + one full paint',
            '%.1f ms' % key('floor_ms'), '%.1f + %.1f + %.1f + %.1f ms' % (
                key('floor_read_ms'), key('floor_decode_ms'), key('floor_extract_ms'), key('list_paint_ms')))
        if all(r['curl_read_ms'] > 0 for r in results):
            add(section, 'check: curl reading the same page', '%.1f ms' % key('curl_read_ms'),
                'floor read %.2fx curl' % med(lambda r: r['floor_read_ms'] / r['curl_read_ms']))
        else:
            add(section, 'check: curl reading the same page', 'no curl here')
        add(section, 'Enter to last row painted', '%.1f ms' % key('enter_to_last_row_ms'),
            '%.2fx the floor (goal <= 3x)' % med(lambda r: r['enter_to_last_row_ms'] / r['floor_ms']))
        add(section, 'phases from Enter: request sent / page read / decoded / extracted',
            '%.1f / %.1f / %.1f / %.1f ms' % (key('request_ms'), key('read_ms'), key('decoded_ms'), key('extracted_ms')))
        add(section, 'phases from Enter: first row in / first row shown / all rows in / painted',
            '%.1f / %.1f / %.1f / %.1f ms' % (key('first_row_in_ms'), key('first_row_ms'), key('all_rows_in_ms'),
                                             key('enter_to_last_row_ms')))
        add(section, 'Enter to first row shown', '%.1f ms' % key('first_row_ms'),
            '%.2fx read + decode + extract (goal <= 2x)' % med(
                lambda r: r['first_row_ms'] / (r['floor_read_ms'] + r['floor_decode_ms'] + r['floor_extract_ms'])))
        add(section, 'longest UI stall', '%.1f ms' % key('max_stall_ms'), 'goal <= 16 ms')
        add(section, 'anonymous resident memory grown / the rows\' own heap',
            '%.1f MB / %.1f MB' % (key('anon_growth_kb') / 1024, key('rows_heap_kb') / 1024),
            '%.2fx%s' % (med(lambda r: r['anon_growth_kb'] / r['rows_heap_kb']),
                         ' (goal <= 1.5x)' if label == '10,000 listings' else ''))
        add(section, 'heap in use grown (mallinfo2)', '%.1f MB' % (key('heap_growth_kb') / 1024))
    grown = [(r['rss_rows_kb'] - r['rss_idle_kb']) / 1024 for r in figures['10,000 listings']]
    add('memory (offscreen)', 'RSS growth with 10,000 rows', '%.1f MB' % statistics.median(grown), 'goal <= 8 MB')


def window_runs(mode, count, runs=3):
    """The figures of bench_window MODE against a sample site of its own, one dict a run."""
    site, root = start_site()
    try:
        results = []
        for _ in range(runs):
            out = capped([os.path.join(BENCH, 'bench_window'), mode, root, str(count)], OFFSCREEN)
            results.append(dict(kv.split('=') for kv in out.split()))
    finally:
        site.terminate()
        site.wait()
    return results


def filter_rows():
    results = window_runs('filter', 10000)
    med = lambda key: statistics.median(float(r[key]) for r in results)
    keys = results[0]['keys']
    base = med('search_box_worst_key_ms')
    section = 'filter 10,000 rows (offscreen)'
    add(section, 'search box (no filter): per keystroke, worst of %s' % keys, '%.1f ms' % base)
    add(section, 'first keystroke (folds every row)', '%.1f ms' % med('first_key_ms'), 'goal <= 16 ms')
    add(section, 'per keystroke, median', '%.1f ms' % med('median_key_ms'))
    add(section, 'per keystroke, worst', '%.1f ms' % med('worst_key_ms'),
        '%.1fx the search box (goal <= 16 ms)' % (med('worst_key_ms') / base))
    add(section, 'sorted by date: per keystroke, median', '%.1f ms' % med('sorted_median_key_ms'))
    add(section, 'sorted by date: per keystroke, worst', '%.1f ms' % med('sorted_worst_key_ms'),
        '%.1fx the search box (goal <= 16 ms)' % (med('sorted_worst_key_ms') / base))


def narrowed_rows():
    results = window_runs('narrowed', 10000)
    med = lambda key: statistics.median(float(r[key]) for r in results)
    base = med('words_median_key_ms')
    section = 'filter 10,000 rows, narrowed (offscreen)'
    add(section, 'words alone: per keystroke, median', '%.1f ms' % base)
    add(section, 'words alone: per keystroke, worst', '%.1f ms' % med('words_worst_key_ms'))
    add(section, 'words to leave out, 2 train types, a date window: per keystroke, median',
        '%.1f ms' % med('narrowed_median_key_ms'),
        '%.2fx words alone (goal <= 1.2x)' % (med('narrowed_median_key_ms') / base))
    add(section, 'the same: per keystroke, worst', '%.1f ms' % med('narrowed_worst_key_ms'),
        '%.2fx words alone' % (med('narrowed_worst_key_ms') / med('words_worst_key_ms')))


def watch_rows():
    results = window_runs('watches', 1000)
    med = lambda key: statistics.median(float(r[key]) for r in results)
    section = '%s watches of 1,000 listings (offscreen)' % results[0]['watches']
    add(section, 'RSS growth, all lists', '%.1f MB' % (med('rss_watches_kb') / 1024), 'goal <= 25 MB')
    add(section, 'one round: time', '%.0f ms' % med('round_ms'))
    add(section, 'one round: longest UI stall', '%.1f ms' % med('round_max_stall_ms'), 'goal <= 16 ms')
    add(section, 'new TCP connections, one round of 20 watches', '%.0f' % med('round_new_connections'),
        'goal <= 2')


def fetch_rows():
    site, root = start_site()
    fetch = os.path.join(BENCH, 'bench_fetch')
    fields = lambda out: dict(kv.split('=') for kv in out.split())
    try:
        many = fields(capped([fetch, 'refresh', root + 'many/1000/search.php?T=Ticket&Cat=sale&q=T', '15']))
        peaks = [fields(capped([fetch, 'peak', root + 'chunked/big/300/search.php?T=Ticket&Cat=sale&q=T']))
                 for _ in range(3)]
        ads = [fields(capped([fetch, 'adlist', root + 'chunked/big/300/adlist.xml'])) for _ in range(3)]
    finally:
        site.terminate()
        site.wait()
    section = 'unchanged refresh, 1,000 listings (loopback)'
    plain_bytes, plain_ms = int(many['plain_bytes']), float(many['plain_ms'])
    cond_bytes, cond_ms = int(many['conditional_bytes']), float(many['conditional_ms'])
    add(section, 'unconditional: fetch, decode, extract (%s rows)' % many['plain_rows'],
        '%d bytes, %.2f ms' % (plain_bytes, plain_ms))
    add(section, 'conditional: If-None-Match, HTTP %s' % many['conditional_status'],
        '%d bytes, %.2f ms' % (cond_bytes, cond_ms),
        '%.0fx fewer bytes (goal >= 20x), %.1fx less time' % (plain_bytes / cond_bytes, plain_ms / cond_ms))
    med = lambda runs, key: statistics.median(float(r[key]) for r in runs)
    add('300 MiB chunked page (search fetch, 32 MiB cap)', 'peak resident memory of the process',
        '%.1f MB' % (med(peaks, 'peak_kb') / 1024), 'goal <= 150 MB')
    add('300 MiB chunked page (search fetch, 32 MiB cap)', 'of which before the fetch',
        '%.1f MB' % (med(peaks, 'rss_before_kb') / 1024))
    add('300 MiB chunked ad list (UI thread, 4 MiB cap)', 'longest UI stall',
        '%.1f ms' % med(ads, 'max_stall_ms'), 'goal <= 50 ms')
    add('300 MiB chunked ad list (UI thread, 4 MiB cap)', 'peak resident memory of the process',
        '%.1f MB' % (med(ads, 'peak_kb') / 1024))


def startup_rows():
    """The window's start against a bare Qt window of the same shape, run by
    turns the same number of times, so both see the same machine."""
    def one(args):
        start = time.monotonic()
        fields = dict(kv.split('=') for kv in capped([os.path.join(BENCH, args[0])] + args[1:], OFFSCREEN).split())
        return (float(fields['paint']) - start) * 1000, float(fields['rss_idle_kb']) / 1024
    ours, bare = [], []
    for _ in range(9):
        ours.append(one(['bench_window', 'startup']))
        bare.append(one(['bench_bare_window']))
    time_ms = statistics.median(t for t, _ in ours)
    bare_ms = statistics.median(t for t, _ in bare)
    idle = statistics.median(m for _, m in ours)
    bare_idle = statistics.median(m for _, m in bare)
    add('start-up (offscreen)', 'process start to first paint', '%.1f ms' % time_ms,
        '%.2fx the bare window (goal <= 1.3x); goal <= 150 ms' % (time_ms / bare_ms))
    add('start-up (offscreen)', 'a bare Qt window of the same shape (baseline)', '%.1f ms' % bare_ms)
    add('memory (offscreen)', 'RSS idle', '%.1f MB' % idle,
        '%.2fx the bare window (goal <= 1.3x); goal <= 40 MB' % (idle / bare_idle))
    add('memory (offscreen)', 'RSS idle, a bare Qt window of the same shape (baseline)', '%.1f MB' % bare_idle)


def remembering_startup_rows():
    """Start-up of the window as the program runs it, remembering: with 20
    watches of 1,000 stored listings against an empty start, each in XDG
    folders of its own."""
    import tempfile
    figures = {}
    for label, fill in (('empty', False), ('20 x 1,000', True)):
        with tempfile.TemporaryDirectory() as home:
            env = dict(OFFSCREEN, XDG_CONFIG_HOME=os.path.join(home, 'config'), XDG_DATA_HOME=os.path.join(home, 'data'))
            if fill:
                subprocess.run([os.path.join(BENCH, 'bench_window'), 'fill-store'], env=env, check=True,
                               capture_output=True, timeout=CAP)
            paints, loads = [], []
            for _ in range(9):
                start = time.monotonic()
                fields = dict(kv.split('=') for kv in capped([os.path.join(BENCH, 'bench_window'), 'remembering-startup'], env).split())
                paints.append((float(fields['paint']) - start) * 1000)
                loads.append((float(fields['loaded']) - start) * 1000)
            figures[label] = (statistics.median(paints), statistics.median(loads))
    section = 'start-up remembering (offscreen)'
    add(section, 'process start to first paint, empty store', '%.1f ms' % figures['empty'][0])
    add(section, 'the same, 20 watches x 1,000 stored listings', '%.1f ms' % figures['20 x 1,000'][0],
        '%+.1f ms (goal <= +30 ms)' % (figures['20 x 1,000'][0] - figures['empty'][0]))
    add(section, 'then every watch showing its rows', '%.1f ms' % figures['20 x 1,000'][1])


def sqlite_shell_ms(count):
    """The sqlite3 shell making the first refresh's writes (count new listings
    in one transaction, the store's schema and pragmas): the shell's time with
    them less its time with the schema alone, in ms; None without the shell."""
    import shutil
    import tempfile
    if not shutil.which('sqlite3'):
        return None
    schema = ('PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA temp_store = MEMORY;\n'
              'CREATE TABLE listings (id INTEGER PRIMARY KEY, watch_id INTEGER NOT NULL, url BLOB NOT NULL,'
              ' title TEXT NOT NULL, train TEXT NOT NULL, carriage TEXT NOT NULL, departure TEXT NOT NULL,'
              ' updated TEXT NOT NULL, first_seen INTEGER NOT NULL, last_seen INTEGER NOT NULL,'
              ' gone_since INTEGER, UNIQUE (watch_id, url));\n')
    rows = ''.join("INSERT INTO listings (title, train, carriage, departure, updated, watch_id, url,"
                   " first_seen, last_seen) VALUES ('北京-上海 T25 硬卧下铺转让 %d', 'T25', '硬卧',"
                   " '2026-12-%d', '12-01 10:%02d', 1, CAST('http://tickets.example.cn/ticket/a%d.html'"
                   " AS BLOB), 1, 1);\n" % (i, i % 28 + 1, i % 60, i) for i in range(count))
    times = {}
    for label, script in (('schema', schema), ('writes', schema + 'BEGIN IMMEDIATE;\n' + rows + 'COMMIT;\n')):
        with tempfile.TemporaryDirectory() as folder:
            start = time.monotonic()
            subprocess.run(['sqlite3', os.path.join(folder, 'shell.sqlite')], input=script, text=True,
                           check=True, capture_output=True, timeout=CAP)
            times[label] = (time.monotonic() - start) * 1000
    return times['writes'] - times['schema']


def store_rows():
    """The store of offers seen, on its own thread, from the asking thread's side;
    the baseline makes the same two refreshes with the same statements through
    Python's sqlite3 module."""
    fields = lambda args: dict(kv.split('=') for kv in capped([os.path.join(BENCH, 'bench_store')] + args).split())
    # Ours and the baseline by turns, so both see the same machine.
    writes, py, bare, shell = [], [], [], []
    for _ in range(9):
        writes.append(fields(['write', '10000']))
        bare.append(fields(['sqlite', '10000']))
        shell.append(sqlite_shell_ms(10000))
        py.append([float(s) * 1000 for s in capped(['python3', os.path.join(HERE, 'baseline.py'), 'store', '10000']).split()])
    loads = [fields(['load', '20', '1000']) for _ in range(9)]
    med = lambda results, key: statistics.median(float(r[key]) for r in results)
    section = 'offer store (SQLite file)'
    for key, index, what, goal in (('first_write_ms', 0, '10,000 new listings', 25),
                                   ('next_write_ms', 1, '10,000 listings, 1 % new, 1 % gone', 10)):
        ours = med(writes, key)
        base = statistics.median(p[index] for p in py)
        add(section, 'record a refresh: ' + what, '%.1f ms' % ours, 'goal <= %d ms' % goal)
        add(section, 'python3 sqlite3, the same statements (baseline)', '%.1f ms' % base,
            'ours %.2fx faster (goal >= 2x)' % statistics.median(p[index] / float(w[key]) for p, w in zip(py, writes)))
        add(section, 'floor: the same writes alone on SQLite\'s C interface', '%.1f ms' % med(bare, key),
            'ours %.2fx its time' % statistics.median(float(w[key]) / float(b[key]) for w, b in zip(writes, bare)))
        if index == 0 and None not in shell:
            add(section, 'check: the sqlite3 shell making those inserts', '%.1f ms' % statistics.median(shell),
                'floor %.2fx its time' % statistics.median(float(b[key]) / s for b, s in zip(bare, shell)))
    add(section, 'longest stall of a 1 ms timer on the asking thread meanwhile', '%.1f ms' % med(writes, 'max_stall_ms'),
        'goal <= 16 ms')
    add(section, 'open a store of 20 watches x 1,000 listings (check, prune)', '%.1f ms' % med(loads, 'open_ms'),
        '%+.1f ms against an empty store' % (med(loads, 'open_ms') - med(loads, 'empty_open_ms')))
    add(section, 'then load the 20 watches', '%.1f ms' % med(loads, 'load_ms'))


def pattern_rows():
    """The history dialog's 规律 tab over 10,000 recorded offers."""
    fields = lambda: dict(kv.split('=') for kv in capped([os.path.join(BENCH, 'bench_pattern')], OFFSCREEN).split())
    runs = [fields() for _ in range(5)]
    med = lambda key: statistics.median(float(r[key]) for r in runs)
    section = 'history pictures, %s offers (offscreen)' % runs[0]['offers']
    add(section, 'figures worked out on the store\'s thread', '%.1f ms' % med('figures_ms'))
    add(section, 'tab picked as the dialog opens: to the charts drawn', '%.1f ms' % med('picked_at_open_ms'),
        'goal <= 100 ms')
    add(section, 'tab picked once the figures are in: to the charts drawn', '%.1f ms' % med('picked_later_ms'),
        'goal <= 100 ms')
    add(section, 'longest UI stall, tab picked at open to charts drawn', '%.1f ms' % med('max_stall_ms'), 'goal <= 16 ms')


def main():
    # Parts to run, e.g. "store"; all of them when none is named.
    wanted = set(sys.argv[2:])
    want = lambda part: not wanted or part in wanted
    if want('decode') or want('extract'):
        os.makedirs(INPUTS, exist_ok=True)
        subprocess.run([os.path.join(BENCH, 'bench_make_inputs'), INPUTS], check=True, stdout=subprocess.DEVNULL)
        medians = pipeline()
        if want('decode'):
            decode_rows(medians)
        if want('extract'):
            extract_rows(medians)
    if want('window'):
        window_rows()
    if want('filter'):
        filter_rows()
    if want('narrowed'):
        narrowed_rows()
    if want('watches'):
        watch_rows()
    if want('startup'):
        startup_rows()
        remembering_startup_rows()
    if want('store'):
        store_rows()
    if want('fetch'):
        fetch_rows()
    if want('pattern'):
        pattern_rows()
    print('| Measure | Run | Figure | Ratio / goal |')
    print('|---|---|---|---|')
    last = None
    for section, what, figure, ratio in rows:
        print('| %s | %s | %s | %s |' % (section if section != last else '', what, figure, ratio))
        last = section


main()
