"""Takes the README's screenshots: the window after a T25 search with the mouse
resting on the search box, at 1x and at QT_SCALE_FACTOR=2.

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
            window.focus()  # hints show for the active window
            # AT-SPI gives device-independent pixels; the pointer moves in the screen's.
            x, y = window.centre(window.search_box)
            frame = window.frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            xdotool('mousemove', frame.x + (x - frame.x) * scale, frame.y + (y - frame.y) * scale)
            wait_for('the balloon hint', lambda: len(visible_windows(session.program.pid)) > 1, 10)
            write_png(os.path.join(folder, name), *window_image(session.program.pid))
            print('wrote', os.path.join(folder, name))


if __name__ == '__main__':
    main(*sys.argv[1:4])
