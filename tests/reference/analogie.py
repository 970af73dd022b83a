def analogie(pairs, a, b, c):
    for x, y in pairs:
        if x == a and y == b:
            for x2, y2 in pairs:
                if x2 == c:
                    return y2
    return ""
