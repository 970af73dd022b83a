# Sourced by the gate's scripts: cmake and a generator for the extra builds.
# cmake and ninja come from the machine, else from the virtual environment.
gate_tools() {
  if ! command -v cmake >/dev/null 2>&1; then
    "${GATE_VENV:-.venv}/bin/pip" install --quiet cmake ninja
    PATH="$(cd "${GATE_VENV:-.venv}/bin" && pwd):$PATH"
  fi
  GATE_GENERATOR=()
  if command -v ninja >/dev/null 2>&1; then GATE_GENERATOR=(-G Ninja); fi
}
