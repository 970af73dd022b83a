from datetime import datetime


def agespan(datum1, datum2):
    date_format = "%Y-%m-%d"
    d1 = datetime.strptime(datum1, date_format)
    d2 = datetime.strptime(datum2, date_format)
    years_diff = d2.year - d1.year
    if (d2.month, d2.day) < (d1.month, d1.day):
        years_diff -= 1
    return years_diff
