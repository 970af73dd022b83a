"""A stand-in for the few Pillow calls that picscale makes, for interpreters
that have no Pillow of their own (the debug build of the leak run).  Images
are small text files holding their size."""
