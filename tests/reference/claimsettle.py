def claimsettle(eintraege):
    from collections import Counter
    wert_counter = Counter(entry[0] for entry in eintraege)
    hoechster_rang = max(entry[1] for entry in eintraege)
    hoechste_rang_eintraege = [entry for entry in eintraege if entry[1] == hoechster_rang]
    gewinner_wert = max(hoechste_rang_eintraege, key=lambda x: wert_counter[x[0]])[0]
    stuetzen = wert_counter[gewinner_wert]
    gesamt = len(eintraege)
    return [gewinner_wert, stuetzen, gesamt]
