"""What a screen reader finds in the window: every control named and described
in Chinese, the links as links, a real search's status, button state and
rows, compared with what the sample site served, and the watches for new offers:
switched on over AT-SPI, a row the site adds reads as new; with two watches, a
new offer for the one not shown shows in its entry and in one notification.

Usage: check_accessibility.py PROGRAM SAMPLE_SITE   (inside run_on_display.sh)
"""
import re
import sys
import unicodedata

import pyatspi

from desktop_session import (COLUMNS, DONE, UPDATING, Session, check, expected_rows, find,
                             run_checks, wait_for, walk, xdotool)

CHINESE = re.compile('[\u4e00-\u9fff]')
# Containers without a job of their own, and the list's cells and headers,
# whose names are data.
UNNAMED_ROLES = {pyatspi.ROLE_FILLER, pyatspi.ROLE_TABLE_CELL, pyatspi.ROLE_TABLE_COLUMN_HEADER}


def passes(row, text):
    """Whether a row passes the filter text: every word in one of its cells,
    full-width forms and letter case aside."""
    fold = lambda s: unicodedata.normalize('NFKC', s).casefold()
    return all(any(word in fold(cell) for cell in row) for word in fold(text).split())


def main(program, site_binary):
    with Session(site_binary, ['--fault-next-search', 'hold/']) as session:
        session.start_notification_recorder()
        window = session.start_program(program)

        def named_and_described():
            unnamed = []
            for accessible in walk(window.frame):
                if accessible.getRole() in UNNAMED_ROLES:
                    continue
                if not (CHINESE.search(accessible.name) and CHINESE.search(accessible.description)):
                    unnamed.append(f'{accessible.getRoleName()} name={accessible.name!r} '
                                   f'description={accessible.description!r}')
            check(not unnamed, 'without a Chinese name and description: ' + '; '.join(unnamed))

        def links_are_links():
            for name in ('访问官方网站', '访问DunixIT资讯'):
                link = find(window.frame, name=name)
                check(link is not None, f'no control named {name}')
                check(link.getRole() == pyatspi.ROLE_LINK, f'{name} reads as {link.getRoleName()}')
            check(window.ad().getRole() == pyatspi.ROLE_LINK, 'the ad does not read as a link')

        def search_read_over_atspi():
            check(window.headers() == COLUMNS, f'column headers read {window.headers()}')
            window.search_by_assistive_tech('T25')
            # The site holds this first search, so the updating state can be read.
            wait_for('the updating status', lambda: window.status() == UPDATING, 30)
            check(not window.button_enabled(), 'the button reads as enabled while updating')
            # Released only once the site holds the request, or the release would come first.
            wait_for('the search to reach the site', lambda: 'search.php' in session.site_output(), 30)
            session.site_get('release')
            wait_for('the finished status', lambda: window.status() == DONE, 60)
            wait_for('the button to read as enabled', window.button_enabled, 30)
            served = expected_rows('T25')
            check(len(served) > 1, 'the sample site served too few T25 listings to compare')
            check(window.rows() == served, f'list reads {window.rows()}, site served {served}')

        def chinese_search_read_over_atspi():
            window.search_by_assistive_tech('潍坊')
            served = expected_rows('潍坊')
            check(served, 'the sample site served no listings for 潍坊')
            wait_for('the rows of the second search', lambda: window.rows() == served, 60)
            check(window.status() == DONE, f'status reads {window.status()!r}')

        def filter_read_over_atspi():
            served = expected_rows('潍坊')
            word = 'k51'
            shown = [row for row in served if passes(row, word)]
            check(0 < len(shown) < len(served), f'{word} does not narrow the 潍坊 rows: {shown}')
            window.focus()
            xdotool('key', 'ctrl+f')
            box = wait_for('the filter box', lambda: find(window.frame, role=pyatspi.ROLE_TEXT, name='筛选',
                                                          showing=True), 10)
            wait_for('the filter box to have the focus', lambda: box.getState().contains(pyatspi.STATE_FOCUSED), 10)
            xdotool('type', '--delay', 60, word)
            wait_for(f'the rows with {word}', lambda: window.rows() == shown, 30)
            counted = f'{DONE} 显示 {len(shown)}/{len(served)} 条'
            check(window.status() == counted, f'status reads {window.status()!r}, not {counted!r}')
            xdotool('key', 'Escape')
            wait_for('the whole list again', lambda: window.rows() == served and window.status() == DONE, 30)
            check(not box.getState().contains(pyatspi.STATE_SHOWING), 'the filter box still shows')

        def watch_reads_new_rows_as_new():
            # A combo box reads its value as its name; the label it is
            # labelled by names it, as a screen reader says it.
            chooser = find(window.frame, role=pyatspi.ROLE_COMBO_BOX)
            check(chooser is not None and chooser.name == '5分钟', 'no interval chooser at 5分钟')
            labels = [r.getTarget(i).name for r in chooser.getRelationSet()
                      if r.getRelationType() == pyatspi.RELATION_LABELLED_BY for i in range(r.getNTargets())]
            check(labels == ['刷新间隔'], f'the chooser is labelled by {labels}')
            window.switch_watch_on()
            # A new offer for the watched 潍坊; F5 refreshes at once rather
            # than after the interval.
            served = window.refresh_with_new_offer('潍坊', 'id=9901&train=K51&from=%E6%B5%8E%E5%8D%97&to=%E6%BD%8D%E5%9D%8A')
            check('K51' in served[0][0], f'the site lists first {served[0]}')
            check(window.status().startswith('自动刷新: 新增1条'), f'status reads {window.status()!r}')
            table = window.list.queryTable()
            described = [table.getAccessibleAt(r, 0).description for r in range(table.nRows)]
            check(described[0] == '新', f'the new row is described as {described[0]!r}')
            check(all(d != '新' for d in described[1:]), 'rows other than the new one read as new')

        def second_watch_tells_of_its_new_offer():
            window.show_search('T25')
            window.switch_watch_on()
            entries = wait_for('the watch panel', lambda: find(window.frame, role=pyatspi.ROLE_LIST, name='关注',
                                                                 showing=True), 30)
            names = lambda: [entries.getChildAtIndex(i).name for i in range(entries.childCount)]
            wait_for('an entry per watch', lambda: names() == ['潍坊', 'T25'], 30)
            # One round a minute: each watch is refreshed within it, the one
            # not shown too.
            chooser = find(window.frame, role=pyatspi.ROLE_COMBO_BOX)
            window.focus()
            xdotool('mousemove', *window.centre(chooser), 'click', 1)
            xdotool('key', 'Escape', 'Home')
            wait_for('the chooser at 1分钟', lambda: chooser.name == '1分钟', 10)
            xdotool('key', 'ctrl+1')
            wait_for('the 潍坊 watch shown', lambda: window.rows() == expected_rows('潍坊'), 30)
            session.site_get('add?id=9902&train=T25&from=%E5%8C%97%E4%BA%AC&to=%E4%B8%8A%E6%B5%B7')
            wait_for('the new offer in the T25 entry', lambda: names() == ['潍坊', 'T25 (1新)'], 200)
            # The notification follows the entry over the bus: it is waited for.
            told = lambda: [summary for summary in session.notifications() if summary.endswith(': T25')]
            wait_for('one notification naming T25', lambda: told() == ['新增1条转让信息: T25'], 60)
            xdotool('key', 'ctrl+2')
            served = expected_rows('T25')
            wait_for('the T25 watch shown', lambda: window.rows() == served, 30)
            table = window.list.queryTable()
            check(table.getAccessibleAt(0, 0).description == '新', 'the new T25 row does not read as new')
            wait_for('the entry read as looked at', lambda: names() == ['潍坊', 'T25'], 30)

        def closes_cleanly():
            code = session.close_program()
            check(code == 0, f'the program exited with {code}')

        run_checks([('every control is named and described in Chinese', named_and_described),
                    ('the link labels read as links', links_are_links),
                    ('a search reads over AT-SPI as the site served it', search_read_over_atspi),
                    ('a Chinese query reads back the same', chinese_search_read_over_atspi),
                    ('Ctrl+F and a typed word leave the rows that have it', filter_read_over_atspi),
                    ('the watch, switched on over AT-SPI, marks a new row as new', watch_reads_new_rows_as_new),
                    ('a second watch tells of its new offer in its entry and one notification',
                     second_watch_tells_of_its_new_offer),
                    ('closing the window exits with 0', closes_cleanly)])


if __name__ == '__main__':
    main(*sys.argv[1:3])
