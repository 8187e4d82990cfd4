#!/usr/bin/env python3
"""Writes the catalogue's bottle mesh (data/models/bottle.ase): a lathe of a bottle profile with a glass
body (material 1), a paper label band (material 0) and a cap (material 2), in the tab-indented ASCII
scene export layout that the mesh reader expects. The scene's +y points down, so the cap is at -y
(the lathe is turned half a turn about x, which keeps the winding). Run once; the output is kept in the repository."""
import math
import sys

SEGMENTS = 32
# (radius, height) from the bottom centre up to the top centre of the cap.
PROFILE = [(0.0, 0.0), (0.9, 0.0), (1.0, 0.08), (1.0, 0.6), (1.0, 1.6), (1.0, 2.2), (0.93, 2.45), (0.62, 2.8),
           (0.36, 3.05), (0.34, 3.3), (0.38, 3.3), (0.38, 3.62), (0.3, 3.68), (0.0, 3.68)]
LABEL = (0.6, 1.6)
CAP_FROM = 3.3


def material(y0, y1):
    mid = (y0 + y1) / 2
    if mid >= CAP_FROM - 1e-6:
        return 2
    if LABEL[0] <= mid <= LABEL[1] and y0 != y1:
        return 0
    return 1


def main(path):
    # Rings of vertices, one per profile point; the poles are single points repeated for simplicity.
    verts, tverts, faces, tfaces, mtl, fnormals, vnormals = [], [], [], [], [], [], []
    top = PROFILE[-1][1]
    for r, y in PROFILE:
        for s in range(SEGMENTS + 1):
            a = 2 * math.pi * s / SEGMENTS
            verts.append((r * math.sin(a), top / 2 - y, -r * math.cos(a)))
            # u runs against the angle: seen from the front the picture reads left to right.
            tverts.append(((SEGMENTS - s) / SEGMENTS, y / top))
    ring = SEGMENTS + 1
    # The label band gets texture vertices of its own, so that its picture spans the whole band
    # (v 0 at its upper edge, the picture's top, 1 at its lower edge) instead of the band's share of the bottle's height.
    label_tvert = {}

    def label_tv(i):
        if i not in label_tvert:
            y = PROFILE[i // ring][1]
            label_tvert[i] = len(tverts)
            tverts.append(((SEGMENTS - i % ring) / SEGMENTS, (LABEL[1] - y) / (LABEL[1] - LABEL[0])))
        return label_tvert[i]

    for k in range(len(PROFILE) - 1):
        (r0, y0), (r1, y1) = PROFILE[k], PROFILE[k + 1]
        dr, dy = r1 - r0, y1 - y0
        length = math.hypot(dr, dy) or 1.0
        nr, ny = dy / length, -dr / length  # outward normal of the profile segment
        m = material(y0, y1)
        for s in range(SEGMENTS):
            a0 = k * ring + s
            a1, b0, b1 = a0 + 1, a0 + ring, a0 + ring + 1
            for tri in ((a0, a1, b1), (a0, b1, b0)):
                if verts[tri[0]] == verts[tri[1]] or verts[tri[1]] == verts[tri[2]] or verts[tri[0]] == verts[tri[2]]:
                    continue
                faces.append(tri)
                tfaces.append(tuple(label_tv(i) for i in tri) if m == 0 else tri)
                mtl.append(m)
                ac = [2 * math.pi * ((i % ring)) / SEGMENTS for i in tri]
                amid = sum(ac) / 3
                fnormals.append((nr * math.sin(amid), -ny, -nr * math.cos(amid)))
                vnormals.append([(nr * math.sin(x), -ny, -nr * math.cos(x)) for x in ac])
    out = []
    w = out.append
    w('*3DSMAX_ASCIIEXPORT\t200')
    w('*COMMENT "Lumivex bottle, made by data/tools/make_bottle_ase.py"')
    w('*GEOMOBJECT {')
    w('\t*NODE_NAME "Bottle"')
    w('\t*MESH {')
    w('\t\t*TIMEVALUE 0')
    w('\t\t*MESH_NUMVERTEX %d' % len(verts))
    w('\t\t*MESH_NUMFACES %d' % len(faces))
    w('\t\t*MESH_VERTEX_LIST {')
    for i, v in enumerate(verts):
        w('\t\t\t*MESH_VERTEX %d %.4f %.4f %.4f' % (i, *v))
    w('\t\t}')
    w('\t\t*MESH_FACE_LIST {')
    for i, f in enumerate(faces):
        w('\t\t\t*MESH_FACE %d:    A: %d B: %d C: %d AB: 1 BC: 1 CA: 1\t *MESH_SMOOTHING 1 \t*MESH_MTLID %d'
          % (i, f[0], f[1], f[2], mtl[i]))
    w('\t\t}')
    w('\t\t*MESH_NUMTVERTEX %d' % len(tverts))
    w('\t\t*MESH_TVERTLIST {')
    for i, t in enumerate(tverts):
        w('\t\t\t*MESH_TVERT %d %.4f %.4f 0.0000' % (i, t[0], t[1]))
    w('\t\t}')
    w('\t\t*MESH_NUMTVFACES %d' % len(tfaces))
    w('\t\t*MESH_TFACELIST {')
    for i, f in enumerate(tfaces):
        w('\t\t\t*MESH_TFACE %d\t%d\t%d\t%d' % (i, f[0], f[1], f[2]))
    w('\t\t}')
    w('\t\t*MESH_NORMALS {')
    for i, f in enumerate(faces):
        w('\t\t\t*MESH_FACENORMAL %d %.4f %.4f %.4f' % (i, *fnormals[i]))
        for c in range(3):
            w('\t\t\t\t*MESH_VERTEXNORMAL %d %.4f %.4f %.4f' % (f[c], *vnormals[i][c]))
    w('\t\t}')
    w('\t}')
    w('}')
    with open(path, 'w', newline='\n') as fh:
        fh.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'bottle.ase')
