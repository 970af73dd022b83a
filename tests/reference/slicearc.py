def slicearc(werte):
    summe = sum(werte)
    return [round(w / summe * 360, 1) for w in werte]
