#!/usr/bin/env python3
"""Writes the small catalogue icons (data/models/icon_<code>.svg): one flat drawing per catalogue entry
and per group, 32 x 32 user units. Run once; the output is kept in the repository."""
import os
import sys

FILL, EDGE, SHADE = '#d94a38', '#5a1d16', '#a8382a'

SHAPES = {
    'box': '<path d="M6 11 L18 6 L27 10 L27 24 L15 29 L6 25 Z" fill="%s"/><path d="M6 11 L15 15 L27 10 M15 15 L15 29" fill="none" stroke="%s"/>',
    'rounded_box': '<rect x="6" y="6" width="20" height="20" rx="6" fill="%s"/><rect x="6" y="6" width="20" height="20" rx="6" fill="none" stroke="%s"/>',
    'cylinder': '<path d="M7 8 V24 A9 4 0 0 0 25 24 V8 Z" fill="%s"/><ellipse cx="16" cy="8" rx="9" ry="4" fill="none" stroke="%s"/>',
    'cone': '<path d="M7 8 L16 28 L25 8 Z" fill="%s"/><ellipse cx="16" cy="8" rx="9" ry="4" fill="none" stroke="%s"/>',
    'sphere': '<circle cx="16" cy="16" r="11" fill="%s"/><ellipse cx="16" cy="16" rx="11" ry="4" fill="none" stroke="%s"/>',
    'pyramid': '<path d="M5 8 L27 8 L16 28 Z" fill="%s"/><path d="M5 8 L16 12 L27 8 M16 12 L16 28" fill="none" stroke="%s"/>',
    'prism': '<path d="M8 10 L16 6 L24 10 L24 24 L16 28 L8 24 Z" fill="%s"/><path d="M8 10 L16 14 L24 10 M16 14 V28" fill="none" stroke="%s"/>',
    'cd': '<circle cx="16" cy="16" r="12" fill="%s"/><circle cx="16" cy="16" r="2" fill="#fff" stroke="%s"/>',
    'card': '<rect x="4" y="9" width="24" height="15" rx="2" fill="%s"/><rect x="4" y="9" width="24" height="15" rx="2" fill="none" stroke="%s"/>',
    'card_hole': '<rect x="4" y="9" width="24" height="15" rx="2" fill="%s"/><circle cx="8" cy="16.5" r="1.6" fill="#fff" stroke="%s"/>',
    'business_card': '<rect x="4" y="10" width="24" height="13" rx="4" fill="%s"/><path d="M8 15 H20 M8 18 H16" stroke="%s"/>',
    'booklet': '<path d="M5 8 L12 6 L19 8 L26 6 V24 L19 26 L12 24 L5 26 Z" fill="%s"/><path d="M12 6 V24 M19 8 V26" stroke="%s"/>',
    'screenshot': '<rect x="4" y="7" width="24" height="16" fill="%s"/><rect x="4" y="7" width="24" height="16" fill="none" stroke="%s"/>',
    'curved_screenshot': '<path d="M4 8 Q16 12 28 8 V23 Q16 27 4 23 Z" fill="%s"/><path d="M4 8 Q16 12 28 8" fill="none" stroke="%s"/>',
    'cdbox': '<rect x="5" y="7" width="20" height="18" fill="%s"/><circle cx="23" cy="16" r="6" fill="#c8ccd2" stroke="%s"/>',
    'bottle': '<path d="M13 3 H19 V9 L22 13 V28 H10 V13 L13 9 Z" fill="%s"/><rect x="10" y="16" width="12" height="6" fill="#f4f1ea" stroke="%s"/>',
    'text': '<path d="M7 7 H25 V11 H18 V27 H14 V11 H7 Z" fill="%s" stroke="%s"/>',
    'imported': '<path d="M16 4 L27 10 V22 L16 28 L5 22 V10 Z" fill="%s"/><path d="M5 10 L16 16 L27 10 M16 16 V28" fill="none" stroke="%s"/>',
}


def main(folder):
    for code, body in SHAPES.items():
        svg = ('<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">'
               + body % (FILL, EDGE) + '</svg>\n')
        with open(os.path.join(folder, 'icon_%s.svg' % code), 'w', newline='\n') as fh:
            fh.write(svg)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else '.')
