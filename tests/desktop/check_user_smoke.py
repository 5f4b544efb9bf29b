"""The installed program used as a person would: click into the search box,
type T25, press Enter, wait for the rows, double-click the first one and see
the browser get its address; then the keyboard: the next row, Alt+Q, Tab.

Usage: check_user_smoke.py BUILD_DIR SAMPLE_SITE   (inside run_on_display.sh)
"""
import os
import subprocess
import sys
import tempfile

import pyatspi

from desktop_session import (DONE, Session, check, expected_rows, find, run_checks, served_rows, wait_for,
                             xdotool)


def main(build_dir, site_binary):
    with tempfile.TemporaryDirectory(prefix='pelmo-install-') as prefix, Session(site_binary) as session:
        subprocess.run(['cmake', '--install', build_dir, '--prefix', prefix],
                       check=True, stdout=subprocess.DEVNULL)
        program = os.path.join(prefix, 'bin', 'PelmoSearch')
        check(os.access(program, os.X_OK), f'{program} was not installed')
        window = session.start_program(program)
        served = served_rows('T25')
        check(len(served) > 1, 'the sample site served too few T25 listings')

        def search_and_double_click():
            window.focus()
            xdotool('mousemove', *window.centre(window.search_box), 'click', 1)
            xdotool('type', '--delay', 60, 'T25')
            xdotool('key', 'Return')
            wait_for('the rows of the T25 search', lambda: len(window.rows()) == len(served), 60)
            check(window.status() == DONE, f'status reads {window.status()!r}')
            check(window.rows()[0][0] == served[0]['title'],
                  f'first row reads {window.rows()[0]}, the site served {served[0]}')
            xdotool('mousemove', *window.cell_centre(0, 0), 'click', '--repeat', 2, '--delay', 80, 1)
            wait_for('the browser to be started', session.recorded, 30)
            check(session.recorded() == [served[0]['address']],
                  f'the browser got {session.recorded()}, expected {served[0]["address"]}')

        def next_row_by_keyboard():
            xdotool('key', 'Down', 'Return')
            expected = [served[0]['address'], served[1]['address']]
            wait_for('the browser to be started for the second row', lambda: len(session.recorded()) == 2, 30)
            check(session.recorded() == expected, f'the browser got {session.recorded()}, expected {expected}')

        def alt_q_and_tab():
            xdotool('mousemove', *window.centre(window.search_box), 'click', 1)
            xdotool('key', 'ctrl+a')
            xdotool('type', '--delay', 60, 'T26')
            xdotool('key', 'alt+q')
            other = expected_rows('T26')
            check(other, 'the sample site served no T26 listings')
            wait_for('the rows of the T26 search', lambda: window.rows() == other, 60)
            # Tab walks the window in its design's order, from the search box.
            xdotool('mousemove', *window.centre(window.search_box), 'click', 1)
            order = [window.search_box, window.button, find(window.frame, name='访问官方网站'),
                     find(window.frame, name='访问DunixIT资讯'), find(window.frame, name='自动刷新'),
                     find(window.frame, role=pyatspi.ROLE_COMBO_BOX), window.list]
            for step, control in enumerate(order):
                if step:
                    xdotool('key', 'Tab')
                wait_for(f'{control.name} to have the focus', lambda: control.getState().contains(pyatspi.STATE_FOCUSED), 10)

        def closes_cleanly():
            code = session.close_program()
            check(code == 0, f'the program exited with {code}')

        run_checks([('type T25, Enter, double-click the first row: the browser gets its address',
                     search_and_double_click),
                    ('Down and Enter open the next row', next_row_by_keyboard),
                    ('Alt+Q searches; Tab walks search box, button, links, watch, list', alt_q_and_tab),
                    ('closing the window exits with 0', closes_cleanly)])


if __name__ == '__main__':
    main(*sys.argv[1:3])
