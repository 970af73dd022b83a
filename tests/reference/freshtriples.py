def freshtriples(neue_tripletts, vorhandene_tripletts):
    return [t for t in neue_tripletts if t not in vorhandene_tripletts]
