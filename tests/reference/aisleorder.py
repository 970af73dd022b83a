def aisleorder(items, kategorie_reihenfolge):
    def sort_key(item):
        name, kategorie = item
        try:
            return (kategorie_reihenfolge.index(kategorie), 0)
        except ValueError:
            return (len(kategorie_reihenfolge), 1)

    return [name for name, _ in sorted(items, key=sort_key)]
