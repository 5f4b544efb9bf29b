"""The window at QT_SCALE_FACTOR=2 on a real X display: it has twice the
pixels, every control keeps its place and size and lies inside the window and
its parent, and draws what it drew at 1x, so nothing is cut off or misplaced.

Usage: check_hidpi.py PROGRAM SAMPLE_SITE   (inside run_on_display.sh)
"""
import sys

import pyatspi

from desktop_session import Session, check, run_checks, window_image

# Physical pixels a box may be off its doubled 1x place: text is measured
# anew at each size, and rounding moves an edge by a pixel or two.
TOLERANCE = 4
# Cells scroll, so they may lie outside the list.
SCROLLING_ROLES = {pyatspi.ROLE_TABLE_CELL}
# Controls whose drawing is compared, and by how many logical pixels the edge of
# what they draw may move (glyphs are hinted anew at each size).
INKED_ROLES = {'label', 'push button', 'link', 'text', 'table column header', 'table cell'}
INK_TOLERANCE = 2.5
BORDER = 2


def boxes(frame):
    """Every showing accessible's box relative to the window, with its parent's, keyed by its place in the tree."""
    origin = frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    found = {}

    def visit(accessible, path, parent_box):
        state = accessible.getState()
        if not state.contains(pyatspi.STATE_SHOWING):
            return
        e = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        box = (e.x - origin.x, e.y - origin.y, e.width, e.height)
        found[path] = (accessible.getRoleName(), accessible.name, box, parent_box,
                       accessible.getRole() in SCROLLING_ROLES)
        for i in range(accessible.childCount):
            child = accessible.getChildAtIndex(i)
            if child is not None:
                visit(child, path + (i,), box)

    visit(frame, (), None)
    return found


class Shot:
    """The window as the display shows it, with its controls' boxes as AT-SPI gives them."""

    def __init__(self, scale, program, site_binary):
        self.scale = scale
        with Session(site_binary) as session:
            window = session.start_program(program, QT_SCALE_FACTOR=str(scale))
            window.show_search('T25')
            self.boxes = boxes(window.frame)
            self.width, self.height, self.rgb = window_image(session.program.pid)

    def pixel(self, x, y):
        at = 3 * (y * self.width + x)
        return self.rgb[at:at + 3]

    def ink(self, box):
        """Bounding box, in the window's logical pixels, of what is drawn in box
        (a logical box) in colours other than the box's commonest one."""
        s = self.scale
        x0, y0, w, h = (v * s for v in box)
        x1, y1 = min(x0 + w, self.width), min(y0 + h, self.height)
        counts = {}
        for y in range(y0, y1):
            for x in range(x0, x1):
                colour = self.pixel(x, y)
                counts[colour] = counts.get(colour, 0) + 1
        if not counts:
            return None
        background = max(counts, key=counts.get)
        left, top, right, bottom = x1, y1, x0 - 1, y0 - 1
        for y in range(y0, y1):
            for x in range(x0, x1):
                colour = self.pixel(x, y)
                if sum(abs(a - b) for a, b in zip(colour, background)) > 96:
                    left, top, right, bottom = min(left, x), min(top, y), max(right, x), max(bottom, y)
        if right < left:
            return None
        return (left / s, top / s, (right + 1) / s, (bottom + 1) / s)


def inside(box, outer):
    x, y, w, h = box
    ox, oy, ow, oh = outer
    return x >= ox and y >= oy and x + w <= ox + ow and y + h <= oy + oh


def main(program, site_binary):
    single = Shot(1, program, site_binary)
    double = Shot(2, program, site_binary)

    def twice_the_pixels():
        check((double.width, double.height) == (2 * single.width, 2 * single.height),
              f'the window is {single.width}x{single.height} at 1x and {double.width}x{double.height} at 2x')

    def same_layout():
        # Qt gives AT-SPI device-independent pixels, so in proportion means equal.
        off = [f'{role} {name!r}: {box} at 1x, {double.boxes[path][2]} at 2x'
               for path, (role, name, box, _, _) in single.boxes.items()
               if path not in double.boxes or any(abs(a - b) > TOLERANCE for a, b in zip(box, double.boxes[path][2]))]
        check(not off, 'not in proportion: ' + '; '.join(off))

    def nothing_cut_off():
        cut = []
        frame_box = double.boxes[()][2]
        for path, (role, name, box, parent, scrolls) in double.boxes.items():
            if not path or scrolls or box[2] == 0 or box[3] == 0:
                continue
            if not inside(box, frame_box) or not inside(box, parent):
                cut.append(f'{role} {name!r} {box} outside {parent}')
        check(not cut, 'cut off at 2x: ' + '; '.join(cut))

    def drawn_in_proportion():
        # What each control draws covers the same part of it at both scales: a
        # text cut short or a picture drawn at the wrong size would not.
        off = []
        for path, (role, name, box, _, _) in single.boxes.items():
            if role not in INKED_ROLES or path not in double.boxes:
                continue
            x, y, w, h = box
            inner = (x + BORDER, y + BORDER, w - 2 * BORDER, h - 2 * BORDER)  # frames and gradients aside
            one, two = single.ink(inner), double.ink(inner)
            if (one is None) != (two is None) or (one and any(abs(a - b) > INK_TOLERANCE for a, b in zip(one, two))):
                off.append(f'{role} {name!r}: ink {one} at 1x, {two} at 2x')
        check(not off, 'drawn differently at 2x: ' + '; '.join(off))

    run_checks([('the window has twice the pixels at 2x', twice_the_pixels),
                ('every control keeps its place and size at 2x', same_layout),
                ('at 2x every control lies inside the window and its parent', nothing_cut_off),
                ('every control draws the same at 2x, at twice the detail', drawn_in_proportion)])


if __name__ == '__main__':
    main(*sys.argv[1:3])
