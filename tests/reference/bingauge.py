def bingauge(x, y, h):
    return [x * 42 - 0.5, y * 42 - 0.5, h * 7]
