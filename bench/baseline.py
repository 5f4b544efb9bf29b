"""Python 3 baselines over the generated inputs, timed inside the process:
    baseline.py decode PAGE [REPEATS]         raw.decode('utf-8','replace').encode('gbk','replace')
    baseline.py extract PATTERN TEXT [REPEATS]  re (bytes, DOTALL), every match with its groups
Prints "seconds" (median over the repeats), and for extract the row count."""
import re
import sys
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


if __name__ == '__main__':
    if sys.argv[1] == 'decode':
        decode(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 5)
    else:
        extract(sys.argv[2], sys.argv[3], int(sys.argv[4]) if len(sys.argv) > 4 else 5)
