#!/usr/bin/env bash
# The desktop program's start against the console hub's, and a second start against a bare
# hand-over on its socket; medians of 5 runs each, under Xvfb and a session bus of their own.
# The web process runs in its sandbox, as it does for the user; only where bubblewrap cannot
# make one (a container without user namespaces) it runs without, and the figures say so.
#   bench/escritorio.sh [build tree]       (scripts/bench runs it on build/bench)
set -euo pipefail
cd "$(dirname "$0")/.."
arbol=$(realpath "${1:-build/bench}")
raiz=$(pwd)
if [[ -z "${BENCH_ETAPA:-}" ]]; then
  aislamiento=()
  if ! bwrap --ro-bind / / --dev /dev --proc /proc true 2>/dev/null; then
    aislamiento=(WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1)
    echo "(sin el aislamiento del proceso web: bubblewrap no puede crearlo aquí)"
  fi
  exec env BENCH_ETAPA=sesion "${aislamiento[@]}" \
    dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$arbol" 2> >(grep -v -e dbus-daemon -e SpiRegistry >&2)
fi
caja=$arbol/velantro-caja
hub=$arbol/velantro-hub
ayudante=$arbol/ayudante_escritorio
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
ahora() { date +%s%N; }
mediana() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ms() { awk -v n="$1" 'BEGIN { printf "%.0f ms", n / 1e6 }'; }

sesion() {  # a fresh user: XDG folders and a caja.json on a free port; prints the port
  local d=$1 p
  p=$("$ayudante" puerto)
  mkdir -p "$d/home" "$d/datos/mx.norvessa.velantro" "$d/config" "$d/run"
  chmod 700 "$d/run"
  printf '{"nombre":"Banco","puerto":%s,"clave_hash":""}\n' "$p" >"$d/datos/mx.norvessa.velantro/caja.json"
  echo "$p"
}
entorno() { echo HOME="$1/home" XDG_DATA_HOME="$1/datos" XDG_CONFIG_HOME="$1/config" XDG_RUNTIME_DIR="$1/run" VELANTRO_SIN_ACTUALIZAR=; }

arranque_caja=() arranque_hub=() segunda=() entrega=()
for i in 1 2 3 4 5; do
  # The desktop program: from its start to the fixture page's first paint (its websocket), seen
  # by one polling process started beforehand.
  d=$T/c$i
  p=$(sesion "$d")
  coproc VISTO { exec "$ayudante" pintado "$p"; }
  read -r _ <&"${VISTO[0]}"
  t0=$(ahora)
  env $(entorno "$d") "$caja" --web "$raiz/app/tests/pagina" >/dev/null 2>&1 &
  pid=$!
  read -r visto <&"${VISTO[0]}"
  wait "$VISTO_PID" 2>/dev/null || true
  arranque_caja+=($((visto - t0)))
  # A second start, handing over and exiting, beside a bare connect-and-send to the socket.
  t0=$(ahora)
  env $(entorno "$d") "$caja" >/dev/null 2>&1
  segunda+=($(($(ahora) - t0)))
  entrega+=($(("$("$ayudante" entregar "$d/run/mx.norvessa.velantro.sock")" * 1000)))
  kill "$pid"
  wait "$pid" 2>/dev/null || true

  # The console hub: from its start to its listening line.
  h=$T/h$i
  mkdir -p "$h"
  t0=$(ahora)
  coproc HUB { exec "$hub" --datos "$h" --puerto 0 --web "$raiz/app/tests/pagina" 2>/dev/null; }
  read -r _ <&"${HUB[0]}"
  arranque_hub+=($(($(ahora) - t0)))
  kill "$HUB_PID"
  wait "$HUB_PID" 2>/dev/null || true
done

a=$(printf '%s\n' "${arranque_caja[@]}" | mediana)
b=$(printf '%s\n' "${arranque_hub[@]}" | mediana)
c=$(printf '%s\n' "${segunda[@]}" | mediana)
e=$(printf '%s\n' "${entrega[@]}" | mediana)
echo "arranque de velantro-caja hasta el primer pintado: $(ms "$a")"
echo "arranque de velantro-hub hasta su línea de escucha: $(ms "$b")"
echo "diferencia: $(ms $((a - b))) (meta: 1000 ms como máximo)"
echo "segundo arranque hasta su salida: $(ms "$c"), conexión y envío solos: $(ms "$e"), razón $(awk -v c="$c" -v e="$e" 'BEGIN { printf "%.0f", c / (e > 0 ? e : 1) }') (meta: menos de 1000 ms)"
