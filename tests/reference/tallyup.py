def tallyup(antworten, loesungen):
    anzahl_richtig = sum([1 for a, l in zip(antworten, loesungen) if a == l])
    gesamt = len(antworten)
    return [anzahl_richtig, gesamt]
