#!/usr/bin/env python3
"""An independent reference of the viewer's whole pipeline, in plain Python.

Written without looking at the C++ engine: single precision is emulated by packing into a
C float, Python's floats are the double intermediates. It replays a capture key list and
compares its frames with capture's PGM frames pixel for pixel (the frame-rate text cells in
the top-left corner aside). Exit status 1 when any pixel differs.
"""
import math, re, struct, sys, os

_pk = struct.Struct('f')


def f32(x):
    return _pk.unpack(_pk.pack(x))[0]


def i16(v):
    v = int(v)
    v &= 0xFFFF
    return v - 0x10000 if v >= 0x8000 else v


_num = re.compile(r'[ ]*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)')


def readnum(t):
    m = _num.match(t)
    return float(m.group(1)) if m else 0.0


def lstrip_sp(t):
    return t.lstrip(' ')


def split_fields(line, n):
    """Return n fields following the splitting rule; the last is the rest."""
    rem = lstrip_sp(line)
    out = []
    for _ in range(n - 1):
        k = rem.find(' ')
        if k < 0:
            out.append('')
        else:
            out.append(rem[:k + 1])
            rem = lstrip_sp(rem[k + 1:])
    out.append(rem)
    return out


STATS = {'rejected': 0, 'dropped': 0, 'negative': 0}


class Mesh:
    def __init__(self, path):
        with open(path, 'rb') as fh:
            data = fh.read().decode('latin-1')
        lines = data.split('\n')
        lines = [l[:-1] if l.endswith('\r') else l for l in lines]
        hdr = split_fields(lines[0], 3)
        self.name = hdr[0]
        self.nPoints = f32(readnum(hdr[1]))
        self.nPolys = f32(readnum(hdr[2]))
        npa = round(self.nPoints)
        nfa = round(self.nPolys)
        self.npa, self.nfa = npa, nfa
        self.vx = [0.0] * (npa + 1)
        self.vy = [0.0] * (npa + 1)
        self.vz = [0.0] * (npa + 1)
        self.pv = [[0, 0, 0, 0] for _ in range(nfa + 1)]
        li = 1
        v = 1
        while v <= self.nPoints:
            f = split_fields(lines[li], 3); li += 1
            self.vx[v] = f32(readnum(f[0]))
            self.vy[v] = f32(readnum(f[1]))
            self.vz[v] = f32(readnum(f[2]))
            v += 1
        fc = 1
        self.warnings = 0
        while fc <= self.nPolys:
            f = split_fields(lines[li], 5); li += 1
            readnum(f[0])
            if readnum(f[1]) == 4:
                self.warnings += 1
            for s in range(3):
                self.pv[fc][s + 1] = i16(round(readnum(f[2 + s]) + 1.0))
            fc += 1
        self.centre()
        self.vertfaces()
        self.normals()

    def centre(self):
        vx, vy, vz = self.vx, self.vy, self.vz
        maxX = minX = vx[1]; maxY = minY = vy[1]; maxZ = minZ = vz[1]
        v = 1
        while v <= self.nPoints:
            if vx[v] > maxX: maxX = vx[v]
            if vx[v] < minX: minX = vx[v]
            if vy[v] > maxY: maxY = vy[v]
            if vy[v] < minY: minY = vy[v]
            if vz[v] > maxZ: maxZ = vz[v]
            if vz[v] < minZ: minZ = vz[v]
            v += 1
        cX = f32((maxX + minX) / 2); cY = f32((maxY + minY) / 2); cZ = f32((maxZ + minZ) / 2)
        m = maxX if maxX > maxY else maxY
        if m < maxZ: m = maxZ
        s = f32(30.0 / m) if m != 0 else 1.0
        self.centreS = (cX, cY, cZ, m, s)
        v = 1
        while v <= self.nPoints:
            vx[v] = f32((vx[v] - cX) * s)
            vy[v] = f32((vy[v] - cY) * s)
            vz[v] = f32((vz[v] - cZ) * s)
            v += 1

    def vertfaces(self):
        self.vf = [[0] * 21 for _ in range(self.npa + 1)]
        v = 1
        while v <= self.nPoints:
            n = 0
            f = 1
            while f <= self.nPolys:
                if n == 19:
                    break
                p = self.pv[f]
                if p[1] == v or p[2] == v or p[3] == v:
                    n += 1
                    self.vf[v][n] = f
                f += 1
            self.vf[v][20] = n
            v += 1

    def normals(self):
        self.fn = [[0.0, 0.0, 0.0, 0.0] for _ in range(self.nfa + 1)]
        vx, vy, vz = self.vx, self.vy, self.vz
        f = 1
        while f <= self.nPolys:
            p1, p2, p3 = self.pv[f][1], self.pv[f][2], self.pv[f][3]
            ax = vx[p1] - vx[p2]; ay = vy[p1] - vy[p2]; az = vz[p1] - vz[p2]
            bx = vx[p2] - vx[p3]; by = vy[p2] - vy[p3]; bz = vz[p2] - vz[p3]
            nx = f32(ay * bz - az * by)
            ny = f32(az * bx - ax * bz)
            nz = f32(ax * by - ay * bx)
            L = f32(math.sqrt(nx * nx + ny * ny + nz * nz))
            if L != 0:
                nx = f32(nx / L); ny = f32(ny / L); nz = f32(nz / L)
            self.fn[f] = [0.0, nx, ny, nz]
            f += 1


SIN = [f32(math.sin(d * 0.017453292519944444)) for d in range(451)]


def rot_matrix(ax, ay, az):
    a, b, c = round(ax), round(ay), round(az)
    sx = SIN[a]; cx = SIN[a + 90]
    sy = SIN[b]; cy = SIN[b + 90]
    sz = SIN[c]; cz = SIN[c + 90]
    M = [[0.0] * 4 for _ in range(4)]
    M[1][1] = f32(cy * cz)
    M[1][2] = f32(cx * sz + sx * sy * cz)
    M[1][3] = f32(sx * sz - cx * sy * cz)
    M[2][1] = f32(-cy * sz)
    M[2][2] = f32(cx * cz - sx * sy * sz)
    M[2][3] = f32(sx * cz + cx * sy * sz)
    M[3][1] = f32(sy)
    M[3][2] = f32(-sx * cy)
    M[3][3] = f32(cx * cy)
    return M


class State:
    pass


def sort_faces(dk, dl, lo, hi):
    i, j = lo, hi
    m = (lo + hi) // 2
    pivot = dk[m]
    while i <= j:
        while dk[i] < pivot: i += 1
        while dk[j] > pivot: j -= 1
        if i <= j:
            dl[i], dl[j] = dl[j], dl[i]
            dk[i], dk[j] = dk[j], dk[i]
            i += 1; j -= 1
    if lo < j: sort_faces(dk, dl, lo, j)
    if i < hi: sort_faces(dk, dl, i, hi)


class Renderer:
    def __init__(self, mesh, smooth):
        self.m = mesh
        self.smooth = smooth
        self.spanX = [0] * 201
        self.spanShade = [0.0] * 201
        self.acceptTop, self.acceptBottom = (15, 185) if smooth else (0, 200)
        self.debug = None

    def frame(self, ax, ay, az, target):
        m = self.m
        M = rot_matrix(ax, ay, az)
        self.M = M
        np_ = m.npa
        rx = [0.0] * (np_ + 1); ry = [0.0] * (np_ + 1); rz = [0.0] * (np_ + 1)
        sx = [0] * (np_ + 1); sy = [0] * (np_ + 1)
        v = 1
        while v <= m.nPoints:
            x, y, z = m.vx[v], m.vy[v], m.vz[v]
            rx[v] = f32(M[1][1] * x + M[2][1] * y + M[3][1] * z)
            ry[v] = f32(M[1][2] * x + M[2][2] * y + M[3][2] * z)
            rz[v] = f32(M[1][3] * x + M[2][3] * y + M[3][3] * z)
            sx[v] = i16(round(rx[v] + 160.0))
            sy[v] = i16(round(rz[v] + 100.0))
            v += 1
        self.rx, self.ry, self.rz, self.sx, self.sy = rx, ry, rz, sx, sy
        fs = [0.0] * (m.nfa + 1)
        dl = [0] * (m.nfa + 1); dk = [0.0] * (m.nfa + 1)
        vc = 0
        A1 = M[1][1] + M[1][3]; A2 = M[2][1] + M[2][3]; A3 = M[3][1] + M[3][3]
        f = 1
        while f <= m.nPolys:
            nx, ny, nz = m.fn[f][1], m.fn[f][2], m.fn[f][3]
            a = f32(A1 * nx + A2 * ny + A3 * nz)
            b = f32(M[1][2] * nx + M[2][2] * ny + M[3][2] * nz)
            sh = f32((a + b) * 63.0)
            if sh > 63.0: sh = 63.0
            if sh < 0: sh = 0.0
            fs[f] = sh
            if b >= 0:
                vc += 1
                dl[vc] = f
                p = m.pv[f]
                dk[vc] = f32((ry[p[1]] + ry[p[2]] + ry[p[3]]) / 3.0)
            f += 1
        vs = [0.0] * (np_ + 1)
        v = 1
        while v <= m.nPoints:
            n = m.vf[v][20]
            s = 0.0
            for j in range(1, n + 1):
                s = f32(fs[m.vf[v][j]] + s)
            vs[v] = f32(s / n) if n else 0.0
            v += 1
        self.fs, self.vs = fs, vs
        self.dl_unsorted = dl[1:vc + 1]
        sort_faces(dk, dl, 1, vc)
        self.dl, self.dk, self.vc = dl, dk, vc
        for i in range(vc, 0, -1):
            self.tri(dl[i], target)

    def walk(self, xU, yU, sU, xL, yL, sL):
        xStep = f32((xL - xU) / (yL - yU))
        sStep = f32((sL - sU) / (yL - yU))
        x = float(xU); s = sU
        for y in range(yU, yL + 1):
            self.spanX[y] = i16(math.floor(x))
            self.spanShade[y] = s
            x = f32(x + xStep); s = f32(s + sStep)

    def tri(self, f, target):
        m = self.m
        p = m.pv[f]
        sy = self.sy; sx = self.sx; vs = self.vs
        row = [0, sy[p[1]], sy[p[2]], sy[p[3]]]
        if row[1] > row[2]:
            t, b = 2, 1
        else:
            t, b = 1, 2
        if row[b] < row[3]:
            b = 3
        elif row[t] > row[3]:
            t = 3
        mid = 6 - (t + b)
        yT, yB, yM = row[t], row[b], row[mid]
        if not (yT != yB and yT > self.acceptTop and yB < self.acceptBottom):
            if yT != yB: STATS['rejected'] += 1
            return
        vT, vB, vM = p[t], p[b], p[mid]
        xT, xB, xM = sx[vT], sx[vB], sx[vM]
        sT, sB, sM = vs[vT], vs[vB], vs[vM]
        if yM != yT:
            self.walk(xT, yT, sT, xM, yM, sM)
        if yB != yM:
            self.walk(xM, yM, sM, xB, yB, sB)
        xStep = f32((xB - xT) / (yB - yT))
        sStep = f32((sB - sT) / (yB - yT))
        x = float(xT); s = sT
        for y in range(yT, yB + 1):
            xa = self.spanX[y]; xb = i16(math.floor(x))
            if xa != xb:
                self.span(y, xa, self.spanShade[y], xb, s, target)
            x = f32(x + xStep); s = f32(s + sStep)

    def span(self, y, xA, sA, xB, sB, target):
        if xA > xB:
            xA, xB = xB, xA
            sA, sB = sB, sA
        step = f32((sB - sA) / (xB - xA))
        sh = sA
        for c in range(xA, xB + 1):
            target(c, y, i16(math.floor(sh)))
            sh = f32(sh + step)


def shade_map(i):
    return math.floor(i / 4) if i > 0 else 0


def run(obj, keys, frames, smooth, outdir=None, want=None):
    mesh = Mesh(obj)
    rend = Renderer(mesh, smooth)
    zoom = 1.0
    stepz = f32(0.2) if smooth else f32(0.1)
    ang = [0.0, 0.0, 0.0]
    spd = [0.0, 0.0, 0.0]
    elems = split_keys(keys)
    buf = list(elems[0]) if elems else []
    if buf:
        buf.pop(0)
    results = {}
    for k in range(1, frames + 1):
        if smooth:
            grid = {}

            def target(c, r, v, grid=grid):
                if 74 <= c <= 246 and 14 <= r <= 186:
                    grid[(c, r)] = v
                else: STATS['dropped'] += 1
                if v < 0: STATS['negative'] += 1
        else:
            img = bytearray(320 * 200)

            def target(c, r, v, img=img):
                if 0 <= c <= 319:
                    img[r * 320 + c] = v & 0xFF
                else: STATS['dropped'] += 1
                if v < 0: STATS['negative'] += 1
        rend.frame(ang[0], ang[1], ang[2], target)
        if smooth:
            img = bytearray(320 * 200)
            off = 18678
            for r in range(15, 186, 2):
                for c in range(75, 246, 2):
                    s = i16(grid.get((c, r), 0) + grid.get((c + 1, r), 0) + grid.get((c, r + 1), 0) + grid.get((c + 1, r + 1), 0))
                    off += 1
                    img[off] = shade_map(s) & 0xFF
                off += 234
        if want is None or k in want:
            results[k] = bytes(img)
        # keys
        if k < len(elems):
            buf.extend(elems[k])
        if buf:
            key = buf.pop(0).upper()
            if key == '\x1b':
                break
            elif key == 'Q': spd[0] = f32(spd[0] + 2.0)
            elif key == 'A': spd[0] = f32(spd[0] - 2.0)
            elif key == 'W': spd[1] = f32(spd[1] + 2.0)
            elif key == 'S': spd[1] = f32(spd[1] - 2.0)
            elif key == 'E': spd[2] = f32(spd[2] + 2.0)
            elif key == 'D': spd[2] = f32(spd[2] - 2.0)
            elif key in ('+', '-'):
                st = stepz if key == '+' else -stepz
                nz = f32(zoom + st)
                v = 1
                while v <= mesh.nPoints:
                    mesh.vx[v] = f32(mesh.vx[v] * nz / zoom)
                    mesh.vy[v] = f32(mesh.vy[v] * nz / zoom)
                    mesh.vz[v] = f32(mesh.vz[v] * nz / zoom)
                    v += 1
                zoom = nz
            elif key == 'X':
                spd = [0.0, 0.0, 0.0]
        for i in range(3):
            ang[i] = f32(ang[i] + spd[i])
        for i in range(3):
            n = int(round(ang[i]))
            r = abs(n) % 360
            if n < 0: r = -r
            r = float(r)
            if r < 0: r += 360.0
            ang[i] = r
    return results, rend, mesh


def split_keys(s):
    names = {'esc': '\x1b', 'space': ' ', 'comma': ',', 'lt': '<', 'gt': '>', 'enter': '\r'}
    out = []
    for el in s.split(','):
        chars = []
        i = 0
        while i < len(el):
            if el[i] == '<' and '>' in el[i:]:
                j = el.index('>', i)
                nm = el[i + 1:j]
                if nm in names:
                    chars.append(names[nm]); i = j + 1; continue
                chars.append('\0' + nm); i = j + 1; continue  # extended key: matches nothing
            chars.append(el[i]); i += 1
        out.append(chars)
    return out


def read_pgm(path):
    d = open(path, 'rb').read()
    assert d[:2] == b'P5'
    # header: P5\n320 200\n255\n
    parts = d.split(b'\n', 3)
    return parts[3]


def compare(a, b):
    diffs = []
    for y in range(200):
        for x in range(320):
            if y < 8 and x < 40:
                continue
            i = y * 320 + x
            if a[i] != b[i]:
                diffs.append((x, y, a[i], b[i]))
    return diffs


if __name__ == '__main__':
    import argparse
    ap = argparse.ArgumentParser()
    ap.add_argument('--object', required=True)
    ap.add_argument('--keys', default=' ')
    ap.add_argument('--frames', type=int, default=40)
    ap.add_argument('--smooth', action='store_true')
    ap.add_argument('--dir', required=True)
    ap.add_argument('--check', default='')
    a = ap.parse_args()
    want = set(int(x) for x in a.check.split(',')) if a.check else None
    res, _, _ = run(a.object, a.keys, a.frames, a.smooth, want=want)
    tot = 0
    for k in sorted(res):
        p = os.path.join(a.dir, 'frame-%05d.pgm' % k)
        if not os.path.exists(p):
            print('frame %d: missing in program output' % k); continue
        d = compare(res[k], read_pgm(p))
        tot += len(d)
        nz = sum(1 for i, v in enumerate(res[k]) if v and not (i // 320 < 8 and i % 320 < 40))
        print('frame %3d: %6d differing pixels (ref non-zero %d)%s' % (k, len(d), nz, ('  first ' + str(d[:5])) if d else ''))
    print('TOTAL differing', tot, 'stats', STATS)
    sys.exit(1 if tot else 0)
