"""pytest plugin for the slow runs of the gate (sanitizers): Hypothesis
examples get no deadline, so that instrumentation does not fail a test."""
try:
    from hypothesis import settings
except ImportError:
    pass
else:
    settings.register_profile("gate-slow", deadline=None)
    settings.load_profile("gate-slow")
