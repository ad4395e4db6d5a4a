"""A parameter sweep: the example embankment with the soft clay's coefficient of consolidation at five values,
and one calculation point's settlement-time curves in one figure (settlement growing downward).

    /usr/bin/python3 python/examples/sweep.py [-o sweep.png] [--model examples/two-clay-layers.json] [--point ID]

docs/python.md walks through it.
"""

import argparse
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
try:
    import consol1d
except ImportError:  # used in place, from a checkout
    sys.path.insert(0, str(HERE.parent))
    import consol1d

CV_VALUES = [0.004, 0.006, 0.008, 0.012, 0.016]  # m2/day, the soft clay's cv at its first stress point


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("-o", "--output", default="sweep.png", help="PNG to write (default sweep.png)")
    parser.add_argument("--model", default=str(HERE.parent.parent / "examples" / "two-clay-layers.json"))
    parser.add_argument("--point", type=int, default=None, help="calculation point id (default: the first point)")
    args = parser.parse_args()
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        sys.exit("sweep.py needs matplotlib: install Debian's python3-matplotlib")

    base = consol1d.Model.load(args.model)
    soft_clay = base["materials"][0]  # the first material is the soft clay; its cv curve is curve_c
    cv_curve = base["curves"]["c"][soft_clay["curve_c"] - 1]["points"]
    fig, ax = plt.subplots(figsize=(9, 5.5), dpi=110)
    for cv in CV_VALUES:
        model = base.copy()
        points = model["curves"]["c"][soft_clay["curve_c"] - 1]["points"]
        factor = cv / cv_curve[0][1]
        for point in points:  # the whole curve scaled: its shape over the stress stays
            point[1] *= factor
        r = consol1d.run(model).result
        try:
            p = 0 if args.point is None else r.model.point_index(args.point)
        except KeyError as e:
            sys.exit(f"--point {args.point}: {e.args[0]}")
        settlement = r.point_total_settlement(p)
        ax.plot(r.days, settlement, label=f"cv = {cv:g} m²/day", linewidth=1.6)
        point_id = int(r.model.point_id[p])
        print(f"cv {cv:g} m2/day: settlement of point id {point_id} on day {r.days[-1]}: {settlement[-1]:.3f} m")
    start, end, _ = r.stage_periods()
    for stage_id, a, b in zip(r.model.stage_id, start, end):
        ax.axvspan(a, b, color="0.85", zorder=0)
        # From the band's start rightward: a short first stage centred on day 0 would run off the axis.
        ax.text(a, 0.01, f" stage {stage_id}", transform=ax.get_xaxis_transform(), ha="left", va="bottom",
                fontsize=8, color="0.35")
    ax.invert_yaxis()  # settlement grows downward
    ax.set_xlabel("time (days)")
    ax.set_ylabel("settlement (m)")
    ax.set_title(f"{base['title']}: total settlement of calculation point id {point_id} for five cv of the soft clay")
    ax.set_xlim(0, r.days[-1])
    ax.grid(True, alpha=0.3)
    ax.legend(title=f"soft clay, cv at {cv_curve[0][0]:g} kN/m²", loc="upper right")
    fig.tight_layout()
    fig.savefig(args.output)
    print(f"wrote {args.output}")


if __name__ == "__main__":
    main()
