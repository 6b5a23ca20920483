#!/usr/bin/env python3
"""Checks every figure of doe-sim-analyze's analyses of variance against
statsmodels (ordinary least squares, anova_lm with type II sums of
squares) and scipy's F distribution, on a table of fixtures: the L9 design
with three replicates, the L9 design run once, the full factorial run
once, and an unbalanced set in random order. The pooling is worked out
here with statsmodels' fits, and the table after pooling compared with
statsmodels fitting only the factors kept. The prediction of the mean
(statsmodels' fit of all four factors) and its interval, from the model
of each configuration's variance worked out here with scipy's digamma and
trigamma, are checked on balanced and unbalanced fixtures, and so are the
intervals and verdicts of confirmation runs.

Tolerance: a printed figure is the oracle's, rounded to six significant
digits; where the oracle lies within a relative 1e-9 of a half-way point,
either neighbour is taken.

Usage: anova_test.py PATH-TO-DOE-SIM-BATCH PATH-TO-DOE-SIM-ANALYZE SOURCE-DIR
"""

import csv
import io
import math
import os
import random
import subprocess
import sys
import unittest

try:
    import pandas as pd
    import statsmodels.formula.api as smf
    import numpy as np
    from scipy import optimize, special, stats
    from statsmodels.stats.anova import anova_lm
except ImportError as missing:
    sys.exit("anova_test.py needs statsmodels and scipy (Debian: apt-get install "
             "python3-statsmodels python3-scipy): %s" % missing)

import scratch

BATCH = ANALYZE = SOURCE = None
HEADER = "experiment,replicate,A,B,C,D,performance"
LEVELS = [(20, 30, 40), (-10, -5, 0), (16, 37, 95), (0, -3, -7)]
FACTORS = "ABCD"
RELATIVE = 1e-9


def run(args, stdin=b""):
    proc = subprocess.run(args, input=stdin, capture_output=True, timeout=120)
    return proc.stdout.decode(), proc.stderr.decode(), proc.returncode


def batch(design, replicates, second=1797327000):
    out, err, code = run([BATCH, "--second=%d" % second, design, str(replicates)])
    assert code == 0, err
    return out


def rows_of(text):
    """[(experiment, replicate, (A, B, C, D), performance)] of a results table."""
    rows = []
    for row in list(csv.reader(io.StringIO(text)))[1:]:
        rows.append((int(row[0]), int(row[1]), tuple(float(x) for x in row[2:6]),
                     float(row[6])))
    return rows


def table_of(rows):
    return HEADER + "\n" + "".join(
        "%d,%d,%s,%r\n" % (e, r, ",".join("%g" % x for x in config), y)
        for e, r, config, y in rows)


def unbalanced(rows):
    """rows (the L9 run three times) with runs taken out, a configuration
    added, and all of it in a random order from a fixed seed."""
    by_config = {}
    for row in rows:
        by_config.setdefault(row[2], []).append(row)
    kept = []
    for i, (config, runs) in enumerate(by_config.items()):
        kept += runs[:[3, 3, 2, 3, 1, 3, 3, 2, 3][i]]
    extra = (20.0, -10.0, 37.0, 0.0)
    kept += [(10, 1, extra, 402.5), (10, 2, extra, 436.25), (10, 3, extra, 388.0)]
    random.Random(7).shuffle(kept)
    return kept


def frame(rows):
    return pd.DataFrame({"y": [r[3] for r in rows],
                         **{"x" + f: [r[2][i] for r in rows] for i, f in enumerate(FACTORS)}})


def sn_frame(rows, kind="variance"):
    """One S/N per configuration with two runs or more: of the variance
    only (doe-sim-analyze's own), or nominal-the-best."""
    by_config = {}
    for row in rows:
        by_config.setdefault(row[2], []).append(row[3])
    data = []
    for config, ys in by_config.items():
        if len(ys) < 2:
            continue
        mean = sum(ys) / len(ys)
        variance = sum((y - mean) ** 2 for y in ys) / (len(ys) - 1)
        square = mean * mean if kind == "nominal" else 1
        data.append((10 * math.log10(square / variance), config))
    return pd.DataFrame({"y": [d[0] for d in data],
                         **{"x" + f: [d[1][i] for d in data] for i, f in enumerate(FACTORS)}})


def fit(data, factors):
    # The factors' columns are xA to xD: C is patsy's own.
    formula = "y ~ " + (" + ".join("C(x%s)" % f for f in factors) if factors else "1")
    return smf.ols(formula, data=data).fit()


def oracle(data):
    """{source: (df, ss, ms, f, p, percent)} as statsmodels gives them, with
    the pooling rule worked out on statsmodels' fits; also the final fit."""
    n = len(data)
    total_df = n - 1
    total_ss = float(((data.y - data.y.mean()) ** 2).sum())
    model = list(FACTORS)
    pooled = {}
    while True:
        full = fit(data, model)
        error_df = n - int(round(full.df_model)) - 1
        rows = {}
        for f in model:
            dropped = fit(data, [g for g in model if g != f])
            df = int(round(full.df_model - dropped.df_model))
            rows[f] = (df, dropped.ssr - full.ssr)
        pool = None
        if 2 * error_df < total_df:
            for f in model:
                if rows[f][0] > 0 and (pool is None or rows[f][1] < rows[pool][1]):
                    pool = f
        elif error_df > 0:
            error_ms = full.ssr / error_df
            for f in model:
                ms = rows[f][1] / rows[f][0]
                if ms < error_ms and (pool is None or ms < rows[pool][1] / rows[pool][0]):
                    pool = f
        if pool is None:
            break
        pooled[pool] = rows[pool]
        model.remove(pool)
    table = anova_lm(full, typ=2)
    result = {}
    error_df = int(table.loc["Residual", "df"])
    error_ss = float(table.loc["Residual", "sum_sq"])
    error_ms = error_ss / error_df
    for f in model:
        source = "C(x%s)" % f
        df, ss = int(table.loc[source, "df"]), float(table.loc[source, "sum_sq"])
        f_value = float(table.loc[source, "F"])
        p = float(table.loc[source, "PR(>F)"])
        # scipy's F distribution, directly.
        assert math.isclose(p, stats.f.sf(ss / df / error_ms, df, error_df),
                            rel_tol=RELATIVE)
        result[f] = (df, ss, ss / df, f_value, p, 100 * ss / total_ss)
    for f, (df, ss) in pooled.items():
        result[f + " (pooled)"] = (df, ss, ss / df, None, None, 100 * ss / total_ss)
    result["error"] = (error_df, error_ss, error_ms, None, None, 100 * error_ss / total_ss)
    result["total"] = (total_df, total_ss, None, None, None, 100.0)
    return result, full, model


def by_configuration(rows):
    """{levels: [performances]} of rows, in the order configurations came."""
    runs = {}
    for row in rows:
        runs.setdefault(row[2], []).append(row[3])
    return runs


def dispersion(runs):
    """The model of each configuration's variance: a function of a
    configuration's levels giving (variance, df). The logs of the sample
    variances, less the bias of the log of a chi-square over its df, each
    factor's level averages less the average shrunk by t^2 / (t^2 + v)."""
    logs = []
    for config, ys in runs.items():
        n = len(ys)
        if n < 2 or np.var(ys) == 0:
            continue
        k = n - 1
        logs.append((math.log(np.var(ys, ddof=1)) - (special.digamma(k / 2) - math.log(k / 2)),
                     special.polygamma(1, k / 2), config))
    count = len(logs)
    average = sum(z for z, _, _ in logs) / count
    average_noise = sum(v for _, v, _ in logs) / count ** 2
    effects = []
    for f in range(4):
        d, v = {}, {}
        for level in LEVELS[f]:
            at = [(z, noise) for z, noise, config in logs if config[f] == level]
            if not at:
                continue
            d[level] = sum(z for z, _ in at) / len(at) - average
            v[level] = sum(noise for _, noise in at) / len(at) ** 2 * (1 - len(at) / count)
        spread = sum(d[l] ** 2 - v[l] for l in d)
        tau = spread / len(d) if len(d) >= 2 and spread > 0 else 0
        effects.append({l: (tau / (tau + v[l]) * d[l], tau / (tau + v[l]) * v[l]) if tau > 0
                        else (0, 0) for l in d})

    def at(config):
        log = average + sum(effects[f].get(config[f], (0, 0))[0] for f in range(4))
        noise = average_noise + sum(effects[f].get(config[f], (0, 0))[1] for f in range(4))
        x = optimize.brentq(lambda x: special.polygamma(1, x) - noise, 1e-9, 1e15,
                            xtol=1e-300, rtol=1e-14)
        return math.exp(log + noise / 2), 2 * x
    return at


def mean_prediction(rows, point):
    """The predicted mean at point (A, B, C, D) with statsmodels' fit of
    all four factors to the runs, the weight of each configuration's mean
    in it, and the parts of its variance, [(w^2 sigma^2 / n, df)]."""
    data = frame(rows)
    model = fit(data, FACTORS)
    at = pd.DataFrame({"x" + f: [point[i]] for i, f in enumerate(FACTORS)})
    value = float(model.predict(at).iloc[0])
    # The weights: what the fit gives at point of runs that are 1 at one
    # configuration and 0 elsewhere, over that configuration's runs.
    runs = by_configuration(rows)
    variance_at = dispersion(runs)
    parts = []
    for config, ys in runs.items():
        unit = data.copy()
        unit["y"] = [1.0 if r[2] == config else 0.0 for r in rows]
        w = float(fit(unit, FACTORS).predict(at).iloc[0])
        if w == 0:
            continue
        variance, model_df = variance_at(config)
        n = len(ys)
        parts.append((w * w * variance / n, n - 1 if n > 1 else model_df))
    return value, parts, variance_at


def satterthwaite(parts, level=0.95):
    """The half-width of the interval of a level (95% unless told) of a sum
    of parts [(variance, df)], and its df."""
    total = sum(v for v, _ in parts)
    df = total ** 2 / sum(v * v / d for v, d in parts)
    return stats.t.ppf(1 - (1 - level) / 2, df) * math.sqrt(total), df


def sn_of_all_factors(data, point, left_out=""):
    """The S/N statsmodels' fit of all four factors' main effects (but
    those left out) to the configurations' S/N gives at point."""
    model = fit(data, [f for f in FACTORS if f not in left_out])
    return float(model.predict(pd.DataFrame(
        {"x" + f: [point[i]] for i, f in enumerate(FACTORS)})).iloc[0])


def log_variance_interval(runs, level=0.95):
    """The interval of a level (95% unless told) of 10 log10(chi-square / k)
    less its mean, k = runs - 1, how far below its configuration's an S/N
    of the log of s^2 of runs normal runs lies: its exact quantiles, from
    scipy's chi-square."""
    k = runs - 1
    scale = 10 / math.log(10)
    mean = float(special.digamma(k / 2)) - math.log(k / 2)
    tail = (1 - level) / 2
    return (scale * (math.log(stats.chi2.ppf(tail, k) / k) - mean),
            scale * (math.log(stats.chi2.ppf(1 - tail, k) / k) - mean))


def printed_as(shown, exact):
    """Whether shown (text) is exact rounded to six significant digits (None:
    an empty field)."""
    if exact is None:
        return shown == ""
    if shown == "":
        return False
    candidates = {"%.6g" % exact, "%.6g" % (exact * (1 + RELATIVE)),
                  "%.6g" % (exact * (1 - RELATIVE))}
    return float(shown) in {float(c) for c in candidates}


class AnovaTest(scratch.Folder):

    def fixtures(self):
        l9 = os.path.join(SOURCE, "examples", "l9.csv")
        full = os.path.join(SOURCE, "examples", "full-factorial.csv")
        three = rows_of(batch(l9, 3))
        return [
            ("the L9 run three times", three),
            ("the L9 run once", rows_of(batch(l9, 1))),
            ("the full factorial run once", rows_of(batch(full, 1))),
            ("the full factorial run twice", rows_of(batch(full, 2))),
            ("an unbalanced set in random order", unbalanced(three)),
        ]

    def test_every_figure_against_statsmodels(self):
        for name, rows in self.fixtures():
            self.save("results.csv", table_of(rows))
            out, err, code = run([ANALYZE, "--csv=anova", "results.csv"])
            self.assertEqual((err, code), ("", 0), name)
            printed = list(csv.reader(io.StringIO(out)))
            self.assertEqual(printed[0], ["response", "source", "df", "ss", "ms", "f",
                                          "p", "contribution"])
            data = {"mean": frame(rows), "sn": sn_frame(rows)}
            for response in ["mean", "sn"]:
                got = {row[1]: row[2:] for row in printed[1:] if row[0] == response}
                if len(data[response]) < 2:
                    self.assertEqual(got, {}, name)
                    continue
                expected, _, _ = oracle(data[response])
                self.assertEqual(sorted(got), sorted(expected), (name, response))
                for source, figures in expected.items():
                    shown = got[source]
                    where = (name, response, source, shown, figures)
                    self.assertEqual(int(shown[0]), figures[0], where)
                    for text, exact in zip(shown[1:], figures[1:]):
                        self.assertTrue(printed_as(text, exact), where)

    def test_the_prediction_by_hand(self):
        # The mean at the levels of step 1 is statsmodels' fit of all four
        # factors, its interval t with Satterthwaite's df over the parts
        # w_i^2 sigma_i^2 / n_i, sigma_i^2 from the model of the
        # configurations' variances. The S/N is the fit of the factors its
        # analysis of variance kept, its interval sqrt(F(0.05; 1, error df)
        # * error MS / n_eff), n_eff = the data / (1 + the df of the
        # factors kept). On the L9 run three times and on the unbalanced
        # set (its mean's fit weighs the configurations unequally).
        for name, rows in [self.fixtures()[0], self.fixtures()[4]]:
            self.save("results.csv", table_of(rows))
            out, err, code = run([ANALYZE, "results.csv"])
            self.assertEqual((err, code), ("", 0))
            flat = " ".join(out[out.index("Prediction at "):].split())
            at = flat[len("Prediction at "):flat.index(" (the levels of step 1)")]
            levels = dict(item.split(" = ") for item in at.split(", "))
            point = tuple(float(levels[f]) for f in FACTORS)
            value, parts, _ = mean_prediction(rows, point)
            half, df = satterthwaite(parts)
            words = flat[flat.index("- mean: ") + len("- mean: "):].split()
            where = (name, words, value, half, df)
            self.assertTrue(printed_as(words[0], value), where)
            self.assertTrue(printed_as(words[2], half), where)
            self.assertEqual(words[3:11], ["(from", "the", "spread", "of", "the", "runs",
                                           "at", "each"], where)
            self.assertEqual(float(words[14]), round(df, 1), where)

            # The S/N, the fit of all four factors, its interval said to
            # allow for the levels' being picked by the data.
            words = flat[flat.index("- S/N: ") + len("- S/N: "):].split()
            left_out = words[words.index("without") + 1] if "without" in words else ""
            sn = sn_of_all_factors(sn_frame(rows), point, left_out)
            self.assertTrue(printed_as(words[0], sn), (name, words, sn))
            self.assertEqual(words[2:5:2], ["from", "to"], (name, words))
            self.assertIn("these levels were picked as those of highest S/N", flat)

    def test_the_s_n_interval_by_hand(self):
        # The L9 run three times is saturated: at one of its rows the
        # fitted S/N is that row's, so its noise is that of one S/N of
        # three runs, exactly known for the S/N of the log of s^2; the
        # interval, from 4,000 draws of it, is within the draws' error
        # (about 0.4 dB at its low end, where the noise's long tail is,
        # 0.1 dB at its high end) of scipy's exact quantiles.
        rows = self.fixtures()[0][1]
        self.save("results.csv", table_of(rows))
        row = (30.0, -10.0, 37.0, -7.0)
        for kind in ["variance"]:
            value = sn_of_all_factors(sn_frame(rows, kind), row)
            out, err, code = run([ANALYZE, "--sn=" + kind, "--at=A=30,B=-10,C=37,D=-7",
                                  "results.csv"])
            self.assertEqual((err, code), ("", 0))
            flat = " ".join(out[out.index("Prediction at "):].split())
            words = flat[flat.index("- S/N: ") + len("- S/N: "):].split()
            self.assertTrue(printed_as(words[0], value), (words, value))
            # The noise lifts the S/N where the chi-square is small: the
            # interval is the S/N plus the quantiles of the log's.
            below, above = log_variance_interval(3)
            low, high = value + below, value + above
            self.assertLess(abs(float(words[3]) - low), 1.3, (words, low))
            self.assertLess(abs(float(words[5]) - high), 0.4, (words, high))

    def test_confirmations_by_hand(self):
        # The L9 run three times, and runs at levels none of its rows given
        # as the runs outside the design: each set beside the prediction's
        # interval for a confirmation of r runs (see expected).
        l9 = os.path.join(SOURCE, "examples", "l9.csv")
        rows = self.fixtures()[0][1]
        step_one = (40.0, -10.0, 95.0, 0.0)
        self.save("design.csv", "A,B,C,D\n40,-10,95,0\n")
        confirmation = rows_of(batch("design.csv", 3, second=1797327001))
        tables = {"mean": oracle(frame(rows)), "S/N": oracle(sn_frame(rows))}
        point = pd.DataFrame({"x" + f: [step_one[i]] for i, f in enumerate(FACTORS)})

        def expected(response, ys):
            # Both figures compared: each interval of 97.5%. The mean's:
            # the prediction's parts and the confirmation's own variance of
            # a mean of r runs, the larger of its runs' and the model's
            # there, with the smaller df. The S/N's: the fit of all four
            # factors (its ends, at levels picked by the data, from draws
            # of the noise, are not worked out here).
            mean = sum(ys) / len(ys)
            sd = math.sqrt(sum((y - mean) ** 2 for y in ys) / (len(ys) - 1))
            if response == "mean":
                value, parts, variance_at = mean_prediction(rows, step_one)
                variance, df = variance_at(step_one)
                r = len(ys)
                half, _ = satterthwaite(
                    parts + [(max(variance, sd * sd) / r, min(df, r - 1))], 0.975)
                return mean, value, half
            value = sn_of_all_factors(sn_frame(rows), step_one)
            return -10 * math.log10(sd * sd), value, None

        ys = [r[3] for r in confirmation]
        _, mean_value, mean_half = expected("mean", ys)
        far = [y + 3 * mean_half for y in ys]
        for name, runs, verdict in [
                ("runs made at the levels of step 1", ys, "within: no evidence against the additive model"),
                ("the same runs, moved three half-widths up", far,
                 "outside: look for interactions or more noise than measured")]:
            extra = [(10, i + 1, step_one, y) for i, y in enumerate(runs)]
            self.save("results.csv", table_of(rows + extra))
            out, err, code = run([ANALYZE, "--design=" + l9, "results.csv"])
            self.assertEqual((err, code), ("", 0), name)
            self.assertIn("27 runs in 9 experiments", out, name)
            flat = " ".join(out[out.index("Confirmation at "):].split())
            self.assertTrue(flat.startswith("Confirmation at A = 40, B = -10, C = 95, "
                                            "D = 0 (experiment 10, 3 runs), beside the "
                                            "97.5% intervals "), flat)
            within = []
            for response, unit in [("mean", ""), ("S/N", " dB")]:
                observed, value, half = expected(response, runs)
                start = flat.index("- %s: " % response) + len("- %s: " % response)
                words = flat[start:].split()
                shift = 1 if unit else 0
                self.assertTrue(printed_as(words[0].rstrip(";"), observed), (name, words))
                self.assertEqual(words[1 + shift], "predicted", (name, words))
                self.assertTrue(printed_as(words[2 + shift].rstrip(","), value),
                                (name, words, value))
                if half is None:
                    self.assertEqual(words[5:9:2], ["from", "to"], (name, words))
                    low, high = float(words[6]), float(words[8])
                    inside = low <= observed <= high
                    self.assertLess(low, value, (name, words))
                    self.assertLess(value, high, (name, words))
                    self.assertEqual(words[10], "within" if inside else "outside",
                                     (name, words))
                else:
                    self.assertTrue(printed_as(words[4].rstrip(":"), half),
                                    (name, words, half))
                    inside = abs(observed - value) <= half
                    self.assertEqual(words[5], "within" if inside else "outside",
                                     (name, words))
                within.append(inside)
            self.assertTrue(flat.endswith(
                "within: no evidence against the additive model" if all(within) else
                "outside: look for interactions or more noise than measured"), flat)
            self.assertTrue(flat.endswith(verdict), flat)

        # A single run has no S/N and no spread of its own: its variance is
        # the model's there, with the model's df; the verdict is the mean's.
        value, parts, variance_at = mean_prediction(rows, step_one)
        variance, df = variance_at(step_one)
        half, _ = satterthwaite(parts + [(variance, df)])
        for y in [value + 0.9 * half, value - 1.1 * half]:
            self.save("results.csv", table_of(rows + [(10, 1, step_one, y)]))
            out, err, code = run([ANALYZE, "--design=" + l9, "results.csv"])
            self.assertEqual((err, code), ("", 0))
            flat = " ".join(out[out.index("Confirmation at "):].split())
            words = flat[flat.index("- mean: ") + len("- mean: "):].split()
            self.assertTrue(printed_as(words[4].rstrip(":"), half), (words, half))
            inside = abs(y - value) <= half
            self.assertEqual(words[5], "within" if inside else "outside", words)
            self.assertIn("- S/N: none (a single run, or no spread); predicted",
                          flat)
            self.assertTrue(flat.endswith(
                "within: no evidence against the additive model" if inside else
                "outside: look for interactions or more noise than measured"), flat)


if __name__ == "__main__":
    BATCH = os.path.abspath(sys.argv.pop(1))
    ANALYZE = os.path.abspath(sys.argv.pop(1))
    SOURCE = os.path.abspath(sys.argv.pop(1))
    unittest.main()
