def setmeet(a, b):
    return list(set(a) & set(b))
