def recallgap(letztes_intervall, ef, qualitaet):
    if qualitaet < 3:
        return 1
    if letztes_intervall == 0:
        return 1
    if letztes_intervall == 1:
        return 6
    return round(letztes_intervall * ef)
