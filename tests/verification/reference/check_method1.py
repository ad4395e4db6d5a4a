"""Self-check of the reference's method-1 building blocks against values worked
out by hand or taken from the published Terzaghi table:
python3 check_method1.py (exit status 0 when every check holds)."""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import method1 as m1  # noqa: E402

failures = []


def check(name, ok, detail=''):
    if not ok:
        failures.append('%s %s' % (name, detail))


class Model:
    """The few switches the degree functions read."""

    def __init__(self, co0=0, co3=0, improvements=None):
        self.CalcOption = [co0, 1, 0, co3, 0, 0, 0, 0, 0]
        self.ImprovementTable = [None] + (improvements or [])


# Terzaghi's table: U = 50 % at Tv = 0.197, U = 90 % at Tv = 0.848 (the closed
# forms are accurate to a fraction of a percent there).
check('U(0.197)', abs(m1.vertical_degree(0.197) - 0.5) < 0.005, m1.vertical_degree(0.197))
check('U(0.848)', abs(m1.vertical_degree(0.848) - 0.9) < 0.001, m1.vertical_degree(0.848))

# The switch is on the parabolic estimate: sqrt(4T/pi) = 0.53 at T = pi*0.53^2/4.
T_switch = math.pi * 0.53 * 0.53 / 4.0
below = m1.vertical_degree(T_switch * 0.999)
above = m1.vertical_degree(T_switch * 1.001)
check('switch below', below == math.sqrt(4.0 * T_switch * 0.999 / math.pi), below)
check('switch above', abs(above - (1.0 - 10.0 ** ((1.781 - T_switch * 1.001) / 0.933) / 100.0))
      < 1e-15, above)
check('switch continuity', abs(above - below) < 0.001, (below, above))

# Barron: Uh = 1 - exp(-8 Th / F); Th = 0.1, F = 2 gives 1 - exp(-0.4) = 0.329680.
check('radial', abs(m1.radial_degree(0.1, 2.0) - 0.3296799539643607) < 1e-12)

# Equivalent time inverts the vertical degree: U(teq cv / L^2) = Ur for both forms
# (no drain: L = Hdr = 5 m, cv = 0.02 m^2/day).
M = Model()
DP, DPZ, ETZ = [0.0] * 16, [None] + [[0.0] * 16 for _ in range(3)], [0.0] * 4
for Ur in (0.2, 0.45, 0.7, 0.95):
    teq = m1.equivalent_time(M, 0, 1.0, Ur, 0.02, 0.0, 5.0, DP, DPZ, ETZ)
    U = m1.U_after(M, 0, 10.0, 0.0, 20.0, teq, 0.02, 0.0, 5.0, DP, DPZ, ETZ, 0.0)
    check('equivalent time %g' % Ur, abs(U - Ur) < 1e-12, (teq, U))
# Sprev >= S enters the curve at Ur = 0.9999: T = 1.781 - 0.933 log10(0.01) = 3.647.
teq = m1.equivalent_time(M, 0, 1.0, 1.2, 0.02, 0.0, 5.0, DP, DPZ, ETZ)
check('equivalent time above S', abs(teq - 25.0 * 3.647 / 0.02) < 1e-9, teq)

# Drains with vertical flow (CalcOption(0) = 2): U = 1 - (1 - Uh)(1 - Uv).
# Method 1 record: De = element 2 = 1.692 m, F = element 3 = 2.0; ch = cv = 0.02,
# Hdr = 5 m, t = 60 days after construction from 0 to 20: time 50 days.
imp = [None, 1.0, 1.0, 0.0, 1.0, 1.5, 0.05, 0.0, 1.0, 0.0, 0.0]
DP[2], DP[3] = 1.692, 2.0
Uh = 1.0 - math.exp(-8.0 * (50.0 * 0.02 / (1.692 * 1.692)) / 2.0)
Uv = math.sqrt(4.0 * (50.0 * 0.02 / 25.0) / math.pi)
for co0, expected in ((0, Uh), (2, 1.0 - (1.0 - Uh) * (1.0 - Uv))):
    U = m1.U_after(Model(co0, 0, [imp]), 1, 60.0, 0.0, 20.0, 0.0, 0.02, 0.02, 5.0, DP, DPZ, ETZ,
                   0.0)
    check('drain degree, option %d' % co0, abs(U - expected) < 1e-12, (U, expected))
# the removal family uses the radial degree alone
U = m1.U_unload_after(Model(2, 0, [imp]), 1, 60.0, 0.0, 20.0, 0.0, 0.02, 0.02, 5.0, DP, DPZ, ETZ,
                      0.0, [0.0] * 4)
check('removal drain degree', abs(U - Uh) < 1e-12, (U, Uh))

# Zoned drains: the third zone counts twice. Zone degrees from F = 2, 4, 8 with
# De = 1 and Th = 0.25: Uz = 1 - exp(-1), 1 - exp(-0.5), 1 - exp(-0.25);
# weights 1, 2, 3 -> (U1 + 2 U2 + 6 U3) / 9.
zoned = [None, 4.0, 1.0, 0.0, 1.0, 1.5, 0.05, 0.0, 1.0, 0.0, 0.0]
Z = [None] + [[0.0] * 16 for _ in range(3)]
for z, (F, w) in enumerate(((2.0, 1.0), (4.0, 2.0), (8.0, 3.0)), start=1):
    Z[z][2], Z[z][3], Z[z][15] = 1.0, F, w
U = m1.U_after(Model(0, 1, [zoned]), 1, 12.5, 0.0, 0.0, 0.0, 0.02, 0.02, 5.0, Z[1], Z, [0.0] * 4,
               0.0)
expected = ((1 - math.exp(-1.0)) + 2 * (1 - math.exp(-0.5)) + 6 * (1 - math.exp(-0.25))) / 9.0
check('zoned mean', abs(U - expected) < 1e-12, (U, expected))

# The shift search brackets the shift at which the mismatch changes sign. With
# a mismatch growing linearly with the shift and its root at 37.3 days it
# accepts a shift above the root (mismatch >= 0) once the next bisection step
# toward the lower bracket (below the root) moves it by 2 days or less: at most
# 5 days above the root; by hand the sequence is 100, 50, 25, 37, 43, 40 -> 40.
search = m1.ShiftSearch()
tshift, n, flag = 0.0, 0, False
while not flag:
    dS = (tshift - 37.3) * 1e-3
    if 0.0 <= dS <= m1.F32_1E5:
        break
    tshift, n, flag = search.step(dS, tshift, n, flag, 365.0)
check('search result', tshift == 40.0 and n == 7, (tshift, n))
# A mismatch that never changes sign stops after 100 iterations.
search = m1.ShiftSearch()
tshift, n, flag = 0.0, 0, False
while not flag:
    tshift, n, flag = search.step(-1.0, tshift, n, flag, 365.0)
check('search stop', n == 101, n)

if failures:
    print('\n'.join(failures))
    sys.exit(1)
print('method 1 building blocks: all checks hold')
