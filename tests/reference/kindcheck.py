def kindcheck(a, b, eltern_dict):
    if a == b:
        return True
    current = a
    while current in eltern_dict:
        current = eltern_dict[current]
        if current == b:
            return True
    return False
