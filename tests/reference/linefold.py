def linefold(text, max_breite):
    if not text:
        return []
    worte = text.split()
    zeilen = []
    aktuelle_zeile = ""
    for wort in worte:
        if len(aktuelle_zeile) + len(wort) + (1 if aktuelle_zeile else 0) <= max_breite:
            if aktuelle_zeile:
                aktuelle_zeile += " " + wort
            else:
                aktuelle_zeile = wort
        else:
            if aktuelle_zeile:
                zeilen.append(aktuelle_zeile)
            aktuelle_zeile = wort
    if aktuelle_zeile:
        zeilen.append(aktuelle_zeile)
    return zeilen
