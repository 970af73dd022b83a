def superlativ(liste, modus):
    if not liste:
        return None
    max_min = max if modus == "max" else min
    paar_mit_groesstem_wert = max_min(liste, key=lambda x: x[1])
    return paar_mit_groesstem_wert
