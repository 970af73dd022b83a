def linkwalk(fakten, startknoten, relationskette):
    aktuelle_knoten = [startknoten]
    for rel in relationskette:
        nächste_knoten = []
        for knoten in aktuelle_knoten:
            for f in fakten:
                if f[0] == knoten and f[1] == rel:
                    nächste_knoten.append(f[2])
        aktuelle_knoten = nächste_knoten
    return sorted(set(aktuelle_knoten))
