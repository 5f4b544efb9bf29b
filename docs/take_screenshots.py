"""Takes the README's screenshots: the window watching T25, with an offer the
site has just added marked new, and the mouse resting on the search button
(whose short balloon leaves the new row's title in view), at 1x and at
QT_SCALE_FACTOR=2.

Usage: bash tests/desktop/run_on_display.sh docs/take_screenshots.py \\
           build/app/PelmoSearch build/sample-site/sample-site docs
"""
import os
import sys

import pyatspi

from desktop_session import Session, visible_windows, wait_for, window_image, write_png, xdotool


def main(program, site_binary, folder):
    for scale, name in ((1, 'window.png'), (2, 'window-2x.png')):
        with Session(site_binary) as session:
            window = session.start_program(program, QT_SCALE_FACTOR=str(scale))
            window.show_search('T25')
            # The watch on, and an offer the site has just added, shown as new.
            window.switch_watch_on()
            window.refresh_with_new_offer('T25', 'id=9901&train=T25&from=%E5%8C%97%E4%BA%AC&to=%E4%B8%8A%E6%B5%B7'
                                          '&carriage=%E8%BD%AF%E5%8D%A7&depart=2026-12-31')
            window.focus()  # hints show for the active window
            # AT-SPI gives device-independent pixels; the pointer moves in the screen's.
            x, y = window.centre(window.button)
            frame = window.frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            xdotool('mousemove', frame.x + (x - frame.x) * scale, frame.y + (y - frame.y) * scale)
            wait_for('the balloon hint', lambda: len(visible_windows(session.program.pid)) > 1, 10)
            write_png(os.path.join(folder, name), *window_image(session.program.pid))
            print('wrote', os.path.join(folder, name))


if __name__ == '__main__':
    main(*sys.argv[1:4])
