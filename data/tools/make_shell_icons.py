#!/usr/bin/env python3
"""Writes the main window's icon set (data/models/icons/0/*.svg), the program icon and the object list's
"several objects" icon: flat drawings on a 24-unit grid in one palette, dark outlines 1.5 units wide so
they stay legible at 24 pixels. Run once; the output is kept in the repository.

The project files' type icon goes to the desktop folder beside the models folder (data/desktop).

Usage: make_shell_icons.py DATA_FOLDER"""
import os
import re
import sys

INK = '#27435f'      # outlines
BLUE = '#3b7dd8'
SKY = '#dce9f8'
PAPER = '#ffffff'
ORANGE = '#f08c2e'
YELLOW = '#f6c343'
GREEN = '#3aa45b'
RED = '#d9534f'
GREY = '#8a9bb0'

S = 'stroke="%s" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"' % INK


def line(d, colour=INK, width=1.5):
    return ('<path d="%s" fill="none" stroke="%s" stroke-width="%s" stroke-linejoin="round" '
            'stroke-linecap="round"/>' % (d, colour, width))


def shape(d, fill):
    return '<path d="%s" fill="%s" %s/>' % (d, fill, S)


# Small pieces shared by several icons.
def folder(dx=0, dy=0):
    return ('<g transform="translate(%g %g)">' % (dx, dy)
            + shape('M2.5 6.5 V18.5 H19.5 V8.5 H11 L9 6.5 Z', YELLOW)
            + shape('M2.5 18.5 L5 10.5 H21.5 L19.5 18.5 Z', '#fbd978') + '</g>')


def picture(x, y, w, h):
    # a framed picture: sky, sun and two hills
    return ('<rect x="%g" y="%g" width="%g" height="%g" rx="1" fill="%s" %s/>' % (x, y, w, h, SKY, S)
            + '<circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (x + w * 0.72, y + h * 0.3, h * 0.13, YELLOW)
            + '<path d="M%g %g L%g %g L%g %g L%g %g L%g %g Z" fill="%s"/>' % (
                x + 0.75, y + h - 0.75, x + w * 0.35, y + h * 0.45, x + w * 0.55, y + h * 0.7,
                x + w * 0.7, y + h * 0.55, x + w - 0.75, y + h - 0.75, GREEN)
            + '<rect x="%g" y="%g" width="%g" height="%g" rx="1" fill="none" %s/>' % (x, y, w, h, S))


def badge_arrow_down(cx, cy, colour=BLUE):
    return ('<circle cx="%g" cy="%g" r="5" fill="%s" %s/>' % (cx, cy, colour, S)
            + line('M%g %g V%g M%g %g L%g %g L%g %g' % (cx, cy - 2.6, cy + 2.4, cx - 2.3, cy + 0.2, cx, cy + 2.5,
                                                           cx + 2.3, cy + 0.2), PAPER, 1.6))


def clock(cx, cy):
    return ('<circle cx="%g" cy="%g" r="5" fill="%s" %s/>' % (cx, cy, PAPER, S)
            + line('M%g %g V%g H%g' % (cx, cy - 3, cy, cx + 2.2), INK, 1.4))


def magnifier(cx, cy, r, sign=''):
    out = ('<circle cx="%g" cy="%g" r="%g" fill="%s" %s/>' % (cx, cy, r, SKY, S)
           + line('M%g %g L%g %g' % (cx + r * 0.72, cy + r * 0.72, cx + r * 1.75, cy + r * 1.75), INK, 3))
    if sign:
        out += line('M%g %g H%g' % (cx - r * 0.5, cy, cx + r * 0.5), INK, 1.8)
        if sign == '+':
            out += line('M%g %g V%g' % (cx, cy - r * 0.5, cy + r * 0.5), INK, 1.8)
    return out


def arrow_turn(mirror):
    body = (shape('M9 5 L3 10 L9 15 V12 H14 C17.5 12 19 14 19 16.5 C19 18 18.3 19.2 17.5 20 '
                  'C21 19.5 22 16.5 22 14 C22 10.5 19 8 14.5 8 H9 Z', BLUE))
    if mirror:
        return '<g transform="translate(24 0) scale(-1 1)">' + body + '</g>'
    return body


def star(cx, cy, r, fill=YELLOW):
    k = r * 0.38
    return shape('M%g %g L%g %g L%g %g L%g %g L%g %g L%g %g L%g %g L%g %g Z' % (
        cx, cy - r, cx + k, cy - k, cx + r, cy, cx + k, cy + k, cx, cy + r, cx - k, cy + k, cx - r, cy, cx - k,
        cy - k), fill)


def cube(x, y, s):
    # an isometric cube with a light top, a blue left and a darker right face
    h = s * 0.5
    return ('<g %s>' % S
            + '<path d="M%g %g L%g %g L%g %g L%g %g Z" fill="#9cc3f0"/>' % (x, y + h, x + s, y, x + 2 * s, y + h,
                                                                          x + s, y + 2 * h)
            + '<path d="M%g %g L%g %g V%g L%g %g Z" fill="%s"/>' % (x, y + h, x + s, y + 2 * h, y + 2 * h + 2 * h,
                                                                   x, y + h + 2 * h, BLUE)
            + '<path d="M%g %g L%g %g V%g L%g %g Z" fill="#2a5ea8"/>' % (x + s, y + 2 * h, x + 2 * s, y + h,
                                                                        y + h + 2 * h, x + s, y + 4 * h)
            + '</g>')


ICONS = {
    't_wizard.svg': line('M4 20 L15 9', INK, 4) + line('M4 20 L15 9', ORANGE, 2)
    + star(17.5, 6.5, 4.5) + star(7, 6, 2.2, PAPER) + star(19.5, 16.5, 2.2, PAPER),
    't_open.svg': folder(0, 0),
    't_save_project.svg': shape('M3.5 3.5 H17 L20.5 7 V20.5 H3.5 Z', BLUE)
    + '<rect x="7" y="3.5" width="9" height="5.5" fill="%s" %s/>' % (PAPER, S)
    + '<rect x="6.5" y="12.5" width="11" height="8" fill="%s" %s/>' % (PAPER, S)
    + line('M13.5 5 V7.5', INK, 1.5) + line('M8.5 15.5 H15.5 M8.5 18 H13', GREY, 1.2),
    't_undo.svg': arrow_turn(False),
    't_redo.svg': arrow_turn(True),
    't_support.svg': '<circle cx="12" cy="12" r="8.5" fill="%s" %s/>' % (RED, S)
    + '<path d="M12 3.5 A8.5 8.5 0 0 1 18 6 L15.2 8.8 A4.5 4.5 0 0 0 12 7.5 Z M20.5 12 A8.5 8.5 0 0 1 18 18 '
    'L15.2 15.2 A4.5 4.5 0 0 0 16.5 12 Z M12 20.5 A8.5 8.5 0 0 1 6 18 L8.8 15.2 A4.5 4.5 0 0 0 12 16.5 Z '
    'M3.5 12 A8.5 8.5 0 0 1 6 6 L8.8 8.8 A4.5 4.5 0 0 0 7.5 12 Z" fill="%s"/>' % PAPER
    + '<circle cx="12" cy="12" r="4.5" fill="%s" %s/>' % (PAPER, S)
    + '<circle cx="12" cy="12" r="8.5" fill="none" %s/>' % S,
    't_help.svg': '<circle cx="12" cy="12" r="9" fill="%s" %s/>' % (BLUE, S)
    + line('M9 9.5 C9 7.5 10.5 6.5 12 6.5 C13.8 6.5 15 7.7 15 9.2 C15 11.5 12 11.5 12 14', PAPER, 2.2)
    + '<circle cx="12" cy="17.3" r="1.4" fill="%s"/>' % PAPER,
    't_homepage.svg': shape('M5 11 V20.5 H19 V11', SKY) + shape('M2.5 12 L12 3.5 L21.5 12', 'none')
    + '<path d="M2.5 12 L12 3.5 L21.5 12 L19.5 12 L12 5.8 L4.5 12 Z" fill="%s" %s/>' % (RED, S)
    + '<rect x="10" y="14" width="4" height="6.5" fill="%s" %s/>' % (ORANGE, S),
    't_open_last.svg': folder(-1, -1) + clock(17, 16.5),
    't_web_search.svg': '<circle cx="10" cy="10" r="7.5" fill="%s" %s/>' % (SKY, S)
    + line('M2.5 10 H17.5 M10 2.5 C6.5 6 6.5 14 10 17.5 M10 2.5 C13.5 6 13.5 14 10 17.5', BLUE, 1.2)
    + '<circle cx="10" cy="10" r="7.5" fill="none" %s/>' % S
    + '<circle cx="16" cy="16" r="3.6" fill="%s" %s/>' % (PAPER, S) + line('M18.6 18.6 L21.5 21.5', INK, 2.6),
    't_save_image.svg': picture(2.5, 3.5, 16, 12.5) + badge_arrow_down(17.5, 17.5),
    't_save_ani.svg': '<rect x="2.5" y="4" width="16" height="12" rx="1" fill="%s" %s/>' % (INK, S)
    + ''.join('<rect x="%g" y="5.2" width="1.8" height="1.8" fill="%s"/>'
              '<rect x="%g" y="13" width="1.8" height="1.8" fill="%s"/>' % (x, PAPER, x, PAPER)
              for x in (4, 7.5, 11, 14.5))
    + '<rect x="4" y="8" width="13" height="4" fill="%s"/>' % ORANGE + badge_arrow_down(17.5, 17.5),
    't_open_last_image.svg': picture(2.5, 3.5, 16, 12.5) + clock(17.5, 17.5),
    't_preview.svg': shape('M2.5 8 H7 L8.5 5.5 H15.5 L17 8 H21.5 V19.5 H2.5 Z', GREY)
    + '<circle cx="12" cy="13.3" r="4.5" fill="%s" %s/>' % (SKY, S)
    + '<circle cx="12" cy="13.3" r="2" fill="%s"/>' % BLUE + '<circle cx="18.5" cy="10.5" r="1" fill="%s"/>' % YELLOW,
    't_zoomin.svg': magnifier(10, 10, 6.5, '+'),
    't_zoomout.svg': magnifier(10, 10, 6.5, '-'),
    'add_24.svg': '<circle cx="12" cy="12" r="9" fill="%s" %s/>' % (GREEN, S)
    + line('M12 7 V17 M7 12 H17', PAPER, 2.6),
    'delete_24.svg': shape('M5.5 7 L7 21 H17 L18.5 7 Z', '#f3c4c2') + shape('M3.5 6.5 H20.5', 'none')
    + '<rect x="3.5" y="5" width="17" height="2.5" rx="1" fill="%s" %s/>' % (RED, S)
    + shape('M9.5 5 V3 H14.5 V5', 'none') + line('M10 10 V18 M14 10 V18', RED, 1.5),
    'duplicate_24.svg': '<rect x="3" y="3" width="12" height="12" rx="1.5" fill="%s" %s/>' % (SKY, S)
    + '<rect x="9" y="9" width="12" height="12" rx="1.5" fill="%s" %s/>' % (BLUE, S)
    + line('M15 12.5 V17.5 M12.5 15 H17.5', PAPER, 1.8),
    'rename_24.svg': '<rect x="2.5" y="7" width="19" height="10" rx="1.5" fill="%s" %s/>' % (PAPER, S)
    + line('M5.5 10 H10 M5.5 14 H8.5', GREY, 1.5) + line('M14 9 V15 M12.5 9 H15.5 M12.5 15 H15.5', BLUE, 1.6)
    + shape('M15 22 L15.7 19 L21 13.5 L22.8 15.3 L17.5 20.8 Z', ORANGE),
    'up_24.svg': shape('M12 3.5 L20.5 12 H15.5 V20.5 H8.5 V12 H3.5 Z', BLUE),
    'down_24.svg': shape('M12 20.5 L20.5 12 H15.5 V3.5 H8.5 V12 H3.5 Z', BLUE),
    'browse_24.svg': folder(0, -1)
    + ''.join('<circle cx="%g" cy="20.8" r="1.3" fill="%s"/>' % (x, INK) for x in (15, 18.5, 22)),
    'copy_to_clip_24.svg': '<rect x="4" y="4.5" width="16" height="17" rx="1.5" fill="%s" %s/>' % (ORANGE, S)
    + '<rect x="6.5" y="7" width="11" height="12" fill="%s" %s/>' % (PAPER, S)
    + '<rect x="8.5" y="2.5" width="7" height="3.5" rx="1" fill="%s" %s/>' % (GREY, S)
    + line('M9 11 H15 M9 14 H15 M9 17 H13', GREY, 1.2),
    'crop_24.svg': line('M6.5 2.5 V17.5 H21.5', INK, 2.4) + line('M2.5 6.5 H17.5 V21.5', BLUE, 2.4)
    + '<rect x="8.5" y="8.5" width="7" height="7" fill="%s"/>' % SKY,
    'gradient_24.svg': '<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="0">'
    '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/></linearGradient></defs>' % (YELLOW, BLUE)
    + '<rect x="3" y="4.5" width="18" height="15" rx="1.5" fill="url(#g)" %s/>' % S,
    'reload_24.svg': line('M19 12 A7 7 0 1 1 15.5 5.94', BLUE, 2.8)
    + '<path d="M17.3 2.6 L13.6 9 L20.6 8.8 Z" fill="%s" stroke="%s" stroke-width="0.8" stroke-linejoin="round"/>'
    % (BLUE, BLUE),
    'menu_24.svg': line('M4.5 6.5 H19.5 M4.5 12 H19.5 M4.5 17.5 H19.5', INK, 2.6),
    'tip_32.svg': '<circle cx="12" cy="9.5" r="6.5" fill="%s" %s/>' % (YELLOW, S)
    + shape('M9 14.5 V18 H15 V14.5', YELLOW) + '<rect x="9" y="17.5" width="6" height="3.5" rx="1" fill="%s" %s/>'
    % (GREY, S) + line('M10 9 L12 12.5 L14 9', ORANGE, 1.2) + line('M12 12.5 V16', ORANGE, 1.2)
    + '<path d="M9 7 A3.5 3.5 0 0 1 11.5 5" fill="none" stroke="%s" stroke-width="1.2" stroke-linecap="round"/>'
    % PAPER,
    'image_48.svg': picture(2.5, 4.5, 19, 15),
    'i_wizard_lumivex.svg': cube(3, 7, 7) + line('M12.5 21 L20 13.5', INK, 3.6) + line('M12.5 21 L20 13.5', ORANGE, 1.8)
    + star(18.5, 5, 3.8) + star(21.5, 12, 1.8, PAPER),
}

# Nominal sizes: the name tells the size where it has one, the toolbar icons are 24, the program's 48.
def nominal(name):
    for size in (24, 32, 48):
        if name.endswith('_%d.svg' % size):
            return size
    return 48 if name.startswith('i_') else 24


def document(body, size):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 24 24">%s</svg>\n'
            % (size, size, body))


# The program icon: a lit cube standing on a floor, with a spark of light.
APP_ICON = ('<defs><linearGradient id="bg" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#4f8fe6"/>'
            '<stop offset="1" stop-color="#1f4f96"/></linearGradient></defs>'
            '<rect x="1" y="1" width="22" height="22" rx="5" fill="url(#bg)"/>'
            '<ellipse cx="12" cy="19" rx="7.5" ry="2" fill="#173b70"/>'
            + cube(5, 5.5, 7)
            + star(18.5, 5.2, 3.2) + '</svg>')

# Several objects chosen at once (the object list's entry for a multiple selection), in the colours of
# the catalogue's icons beside it: a box, a ball and a cone overlapping.
CAT_FILL, CAT_EDGE = '#d94a38', '#5a1d16'
CAT = 'stroke="%s" stroke-width="1" stroke-linejoin="round"' % CAT_EDGE
MULTIPLE = ('<rect x="2" y="3" width="10" height="10" fill="%s" %s/>' % (CAT_FILL, CAT)
            + '<circle cx="16" cy="9" r="5.5" fill="#e8735f" %s/>' % CAT
            + '<path d="M6 22 L11.5 12 L17 22 Z" fill="#b8392b" %s/>' % CAT)


# The project file type: a page with a folded corner carrying the cube.
PROJECT_FILE = (shape('M4.5 1.5 H15 L20.5 7 V22.5 H4.5 Z', PAPER) + shape('M15 1.5 V7 H20.5', SKY)
                + cube(6.5, 9, 5.5))


def write(path, text):
    # A rectangle's rounding is given as rx and ry both: the program's reader rounds only with both.
    text = re.sub(r'(<rect[^>]*?) rx="([0-9.]+)"', r'\1 rx="\2" ry="\2"', text)
    with open(path, 'w', newline='\n') as fh:
        fh.write(text)


def main(data):
    models = os.path.join(data, 'models')
    icons = os.path.join(models, 'icons', '0')
    os.makedirs(icons, exist_ok=True)
    for name, body in ICONS.items():
        write(os.path.join(icons, name), document(body, nominal(name)))
    write(os.path.join(icons, 'lumivex.svg'),
          '<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" viewBox="0 0 24 24">' + APP_ICON + '\n')
    write(os.path.join(models, 'icons', 'icon_multiple.svg'),
          '<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 24 24">' + MULTIPLE
          + '</svg>\n')
    desktop = os.path.join(data, 'desktop')
    os.makedirs(desktop, exist_ok=True)
    write(os.path.join(desktop, 'application-x-lumivex-project.svg'),
          '<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" viewBox="0 0 24 24">' + PROJECT_FILE
          + '</svg>\n')


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else '.')
