# Reference values of the technical indicators, computed here straight from their textbook definitions so that the
# product's indicators are checked against an independent implementation. Run through testenv::PythonPeer (which
# defines `announce`); announces one JSON line: the candle series and the expected values over the newest candles
# that each indicator keeps.
import json, math, random

rng = random.Random(20260615)
candles = []
price = 30000.0
for i in range(200):
    o = price
    c = round(o * (1 + rng.uniform(-0.02, 0.021)), 4)
    h = round(max(o, c) * (1 + rng.uniform(0, 0.01)), 4)
    l = round(min(o, c) * (1 - rng.uniform(0, 0.01)), 4)
    v = round(rng.uniform(0.5, 20), 4)
    candles.append([1700000000 + 3600 * i, round(o, 4), h, l, c, v])
    price = c


def newest(n):
    return candles[-n:]


def ema(xs, p):
    out = [0.0] * len(xs)
    out[p - 1] = sum(xs[:p]) / p
    a = 2.0 / (p + 1)
    for i in range(p, len(xs)):
        out[i] = a * xs[i] + (1 - a) * out[i - 1]
    return out


def rsi(cs, p):
    closes = [c[4] for c in cs]
    diffs = [closes[i] - closes[i - 1] for i in range(1, len(closes))]
    gain = sum(d for d in diffs[:p] if d > 0) / p
    loss = sum(-d for d in diffs[:p] if d <= 0) / p
    for d in diffs[p:]:
        gain = (gain * (p - 1) + max(d, 0)) / p
        loss = (loss * (p - 1) + max(-d, 0)) / p
    return 100 - 100 / (1 + gain / loss)


def macd(cs, f, s, g):
    closes = [c[4] for c in cs]
    line = [a - b for a, b in zip(ema(closes, f), ema(closes, s))][s - 1:]
    sig = ema(line, g)
    return [line[-1], sig[-1], line[-1] - sig[-1]], [line[-2], sig[-2]]


def stoch(cs, k, d):
    raws = []
    for j in range(len(cs) - d, len(cs)):
        win = cs[j - k + 1:j + 1]
        hh = max(c[2] for c in win)
        ll = min(c[3] for c in win)
        raws.append(100 * (cs[j][4] - ll) / (hh - ll))
    return [raws[-1], sum(raws) / d]


def boll(cs, p, m):
    closes = [c[4] for c in cs[-p:]]
    mid = sum(closes) / p
    dev = math.sqrt(sum((x - mid) ** 2 for x in closes) / p)
    up, lo = mid + m * dev, mid - m * dev
    return [up, mid, lo, (cs[-1][4] - lo) / (up - lo)]


def true_ranges(cs):
    return [max(cs[i][2] - cs[i][3], abs(cs[i][2] - cs[i - 1][4]), abs(cs[i][3] - cs[i - 1][4]))
            for i in range(1, len(cs))]


def atr(cs, p):
    trs = true_ranges(cs)
    value = sum(trs[:p]) / p
    for tr in trs[p:]:
        value = (value * (p - 1) + tr) / p
    return value


def adx(cs, p):
    trs = true_ranges(cs)
    plus, minus = [], []
    for i in range(1, len(cs)):
        up = cs[i][2] - cs[i - 1][2]
        down = cs[i - 1][3] - cs[i][3]
        plus.append(up if up > down and up > 0 else 0.0)
        minus.append(down if down > up and down > 0 else 0.0)
    st, sp, sm = sum(trs[:p]) / p, sum(plus[:p]) / p, sum(minus[:p]) / p

    def di():
        pdi, mdi = 100 * sp / st, 100 * sm / st
        return pdi, mdi, 100 * abs(pdi - mdi) / (pdi + mdi)

    pdi, mdi, dx = di()
    value = dx
    for i in range(p, len(trs)):
        st = (st * (p - 1) + trs[i]) / p
        sp = (sp * (p - 1) + plus[i]) / p
        sm = (sm * (p - 1) + minus[i]) / p
        pdi, mdi, dx = di()
        value = (value * (p - 1) + dx) / p
    return [value, pdi, mdi]


def vwap(cs):
    tps = [(c[2] + c[3] + c[4]) / 3 for c in cs]
    vol = sum(c[5] for c in cs)
    v = sum(tp * c[5] for tp, c in zip(tps, cs)) / vol
    dev = math.sqrt(sum(c[5] * (tp - v) ** 2 for tp, c in zip(tps, cs)) / vol)
    return [v, v + dev, v + 2 * dev, cs[-1][4]]


# A short series whose MACD line crosses up through its signal line on the newest candle while still negative.
def find_cross():
    for seed in range(1, 5000):
        r = random.Random(seed)
        p, cs = 100.0, []
        for i in range(85):
            p = round(p * (1 + r.uniform(-0.03, 0.03)), 4)
            cs.append([1700000000 + 3600 * i, p, p + 1, p - 1, p, 1.0])
        now, before = macd(cs, 12, 26, 9)
        if before[1] > before[0] and now[1] <= now[0] and now[0] < 0:
            return cs, now
    return [], []


cross, cross_values = find_cross()
announce(json.dumps({
    "candles": candles,
    "rsi": rsi(newest(38), 14),
    "macd": macd(newest(85), 12, 26, 9)[0],
    "stoch": stoch(newest(27), 14, 3),
    "boll": boll(newest(25), 20, 2.0),
    "atr": atr(newest(33), 14),
    "adx": adx(newest(33), 14),
    "vwap": vwap(newest(100)),
    "cross": cross,
    "cross_values": cross_values,
}, separators=(",", ":")))
