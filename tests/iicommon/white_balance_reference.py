#!/usr/bin/env python3
"""White balance worked out apart from the library, for WhiteBalanceTest.cpp: Robertson's
published isotemperature table, the published Bradford matrix, the sRGB-to-XYZ matrices of
the D50 white and the 10-bit fixed-point application. Plain Python, no third-party modules.
Prints the transforms and pixels the test pins, and checks that a change of 0.0001 in any
Bradford entry, or truncating instead of rounding the fixed-point matrix or clip levels,
moves at least one pinned byte."""

import math

ROBERTSON = [
 (0, 0.18006, 0.26352, -0.24341), (10, 0.18066, 0.26589, -0.25479),
 (20, 0.18133, 0.26846, -0.26876), (30, 0.18208, 0.27119, -0.28539),
 (40, 0.18293, 0.27407, -0.30470), (50, 0.18388, 0.27709, -0.32675),
 (60, 0.18494, 0.28021, -0.35156), (70, 0.18611, 0.28342, -0.37915),
 (80, 0.18740, 0.28668, -0.40955), (90, 0.18880, 0.28997, -0.44278),
 (100, 0.19032, 0.29326, -0.47888), (125, 0.19462, 0.30141, -0.58204),
 (150, 0.19962, 0.30921, -0.70471), (175, 0.20525, 0.31647, -0.84901),
 (200, 0.21142, 0.32312, -1.0182), (225, 0.21807, 0.32909, -1.2168),
 (250, 0.22511, 0.33439, -1.4512), (275, 0.23247, 0.33904, -1.7298),
 (300, 0.24010, 0.34308, -2.0637), (325, 0.24792, 0.34655, -2.4681),
 (350, 0.25591, 0.34951, -2.9641), (375, 0.26400, 0.35200, -3.5814),
 (400, 0.27218, 0.35407, -4.3633), (425, 0.28039, 0.35577, -5.3762),
 (450, 0.28863, 0.35714, -6.7262), (475, 0.29685, 0.35823, -8.5955),
 (500, 0.30505, 0.35907, -11.324), (525, 0.31320, 0.35968, -15.628),
 (550, 0.32129, 0.36011, -23.325), (575, 0.32931, 0.36038, -40.770),
 (600, 0.33724, 0.36051, -116.45)]

BRADFORD = [0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296]
M4 = [0.4361, 0.3851, 0.1431, 0.2225, 0.7169, 0.0606, 0.0139, 0.0971, 0.7141]
M5 = [0.43607, 0.38515, 0.14307, 0.22249, 0.71687, 0.06061, 0.01392, 0.09708, 0.7141]
D50 = (0.3457, 0.3585)

def mul(a, b):
    return [sum(a[3*i+k]*b[3*k+j] for k in range(3)) for i in range(3) for j in range(3)]
def mulv(a, v):
    return [sum(a[3*i+k]*v[k] for k in range(3)) for i in range(3)]
def inv(m):
    a,b,c,d,e,f,g,h,i = m
    det = a*(e*i-f*h) - b*(d*i-f*g) + c*(d*h-e*g)
    assert abs(det) >= 1e-10
    cof = [e*i-f*h, c*h-b*i, b*f-c*e, f*g-d*i, a*i-c*g, c*d-a*f, d*h-e*g, b*g-a*h, a*e-b*d]
    return [x/det for x in cof]
def xy_to_xyz(x, y):
    x = max(x, 0.01); y = max(y, 0.01)
    if x + y > 0.99:
        s = 0.99/(x+y); x *= s; y *= s
    return [x/y, 1.0, (1-x-y)/y]

def temperature_to_xy(t, tint):
    r = 1e6/t
    off = tint / -3000.0
    i = 29
    for j in range(1, 31):
        if ROBERTSON[j][0] > r:
            i = j-1; break
    r0, u0, v0, t0 = ROBERTSON[i]; r1, u1, v1, t1 = ROBERTSON[i+1]
    f = (r1 - r)/(r1 - r0)
    u = u0*f + u1*(1-f); v = v0*f + v1*(1-f)
    l0 = math.sqrt(1+t0*t0); l1 = math.sqrt(1+t1*t1)
    du = f/l0 + (1-f)/l1; dv = f*t0/l0 + (1-f)*t1/l1
    l = math.sqrt(du*du+dv*dv); du /= l; dv /= l
    u += off*du; v += off*dv
    return (1.5*u/(u-4*v+2), v/(u-4*v+2))

def map_white(w1xy, w2xy, B):
    w1 = mulv(B, xy_to_xyz(*w1xy)); w2 = mulv(B, xy_to_xyz(*w2xy))
    A = [0.0]*9
    for k in range(3): A[4*k] = max(0.1, w2[k]/w1[k])
    return mul(inv(B), mul(A, B))

def transform(t, tint, B=BRADFORD):
    t = min(max(t, 2000), 12000); tint = min(max(tint, -150), 150)
    if t == 5000 and tint == 10:
        return [1,0,0,0,1,0,0,0,1], [1.0,1.0,1.0]
    W = map_white(D50, temperature_to_xy(t, tint), B)
    T = mul(inv(M4), W)
    w = mulv(T, xy_to_xyz(*D50))
    mx = max(w)
    T = [x/mx for x in T]
    F = mul(inv(M5), inv(T))
    # A clip level never falls below 0.05: at the ends of the range the light's white leaves
    # the gamut, and a channel clipped to nothing would turn a grey cyan instead of bluer.
    clip = [max(l, 0.05) for l in mulv(T, xy_to_xyz(*D50))]
    return F[::-1], clip[::-1]

def dec(x): return x/12.92 if x <= 0.03928 else ((x+0.055)/1.055)**2.4
def enc(x): return 12.92*x if x <= 0.00304 else 1.055*x**(1/2.4) - 0.055
DECODE8 = [int(dec(v/255)*4095 + 0.5) for v in range(256)]
ENCODE8 = [int(enc(i/4095)*255 + 0.5) for i in range(4096)]
assert [DECODE8[v] for v in (0,1,2,3,10,128,254,255)] == [0,1,2,4,12,884,4059,4095]

def apply(t, tint, bgr, B=BRADFORD, roundMatrix=True, roundClip=True):
    mat, clip = transform(t, tint, B)
    m = [int(x*1024 + (0.5 if roundMatrix else 0.0)) for x in mat]
    c = [0 if l < 0 else int(l*4095 + (0.5 if roundClip else 0.0)) for l in clip]
    lin = [min(DECODE8[bgr[k]], c[k]) for k in range(3)]
    out = []
    for k in range(3):
        s = (m[3*k]*lin[0] + m[3*k+1]*lin[1] + m[3*k+2]*lin[2]) >> 10
        out.append(ENCODE8[min(max(s, 0), 4095)])
    return out

TRANSFORMS = [(3000, 10), (7500, 60)]
PIXELS = [(3000, 10, (128, 128, 128)), (2000, 40, (39, 2, 241)), (20000, -999, (60, 30, 10)),
          (6000, -140, (245, 11, 11)), (11000, 110, (250, 77, 5)), (3250, 50, (126, 4, 86)),
          (9250, -60, (8, 248, 4)), (3250, 50, (3, 254, 152)), (6750, -40, (57, 250, 112))]

def pinned(**kw):
    return [apply(t, tint, px, **kw) for t, tint, px in PIXELS]

if __name__ == '__main__':
    for t, tint in TRANSFORMS:
        m, c = transform(t, tint)
        print(t, tint, 'xy %.12f %.12f' % temperature_to_xy(t, tint))
        print('  matrix', ', '.join('%.12f' % v for v in m))
        print('  clip', ', '.join('%.12f' % v for v in c))
    base = pinned()
    for (t, tint, px), out in zip(PIXELS, base):
        print(t, tint, 'blue, green, red', px, '->', out)
    unseen = []
    for k in range(9):
        for d in (1e-4, -1e-4):
            b = list(BRADFORD)
            b[k] += d
            if pinned(B=b) == base:
                unseen.append('Bradford entry %d %+g' % (k, d))
    for name, kw in (('matrix truncated', dict(roundMatrix=False)),
                     ('clip levels truncated', dict(roundClip=False))):
        if pinned(**kw) == base:
            unseen.append(name)
    print('changes no pinned byte shows:', unseen or 'none')
