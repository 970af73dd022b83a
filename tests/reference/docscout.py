import math
import re
from collections import Counter


def _toks(s):
    return re.findall(r"[a-zA-ZäöüÄÖÜß0-9]+", (s or "").lower())


def docscout(frage, dokumente, n=3):
    """Finde die n relevantesten Dokumente zu einer Frage per TF-IDF-Cosinus (stdlib, key-frei).
    frage: Suchtext; dokumente: Liste von Texten; n: Anzahl Treffer.
    Gibt eine absteigend sortierte Liste [[index, score, text], ...] zurueck (Forschungs-Ablage #73)."""
    if not dokumente:
        return []
    docs_tok = [_toks(d) for d in dokumente]
    N = len(dokumente)
    df = Counter()
    for dt in docs_tok:
        for w in set(dt):
            df[w] += 1
    idf = {w: math.log((N + 1) / (df[w] + 1)) + 1.0 for w in df}

    def vec(toks):
        if not toks:
            return {}
        tf = Counter(toks)
        ln = len(toks)
        return {w: (c / ln) * idf[w] for w, c in tf.items() if w in idf}

    def cos(a, b):
        if not a or not b:
            return 0.0
        dot = sum(val * b.get(w, 0.0) for w, val in a.items())
        na = math.sqrt(sum(v * v for v in a.values()))
        nb = math.sqrt(sum(v * v for v in b.values()))
        return dot / (na * nb) if na and nb else 0.0

    qv = vec(_toks(frage))
    scored = [[i, round(cos(qv, vec(dt)), 4), dokumente[i]] for i, dt in enumerate(docs_tok)]
    scored.sort(key=lambda x: -x[1])
    return scored[:n]
