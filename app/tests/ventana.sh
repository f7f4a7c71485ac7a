#!/usr/bin/env bash
# The desktop program in a real session: its own network namespace (a veth pair gives it a LAN
# address), a session bus with a test tray watcher, Xvfb, temporary XDG folders and the
# fixture page of app/tests/pagina. Keeps the window's screenshot in <tree>/ventana/.
#   app/tests/ventana.sh [build tree]      (root, or a user that may unshare)
set -euo pipefail
cd "$(dirname "$0")/../.."
arbol=$(realpath "${1:-build/debug}")
raiz=$(pwd)

case "${VENTANA_ETAPA:-}" in
  "")
    exec unshare -n env VENTANA_ETAPA=red "$0" "$arbol" ;;
  red)
    ip link set lo up
    ip link add caja0 type veth peer name caja1
    ip addr add 10.77.0.2/24 dev caja0
    ip link set caja1 up
    ip link set caja0 up
    # WebKit's own sandbox needs user namespaces this namespace may not give; only here.
    exec env VENTANA_ETAPA=sesion WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 \
      dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$arbol" ;;
esac

programa=$arbol/velantro-caja
ayudante=$arbol/ayudante_escritorio
guardar=$arbol/ventana
mkdir -p "$guardar"
T=$(mktemp -d)
pids=()
terminar() {
  for p in "${pids[@]}"; do
    kill -9 "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  rm -rf "$T"
}
trap terminar EXIT

fallas=0
bien() { echo "ok: $*"; }
mal() { echo "FALLA: $*" >&2; fallas=$((fallas + 1)); }
revisar() { local texto=$1; shift; if "$@"; then bien "$texto"; else mal "$texto"; fi; }
# How much slower than a quiet machine this one runs, as the hub's and the page's tests measure it: the
# load per core of this process's cores (taskset), 1 to 8. A time that is asserted is a quiet machine's
# figure times this, so two cores beside a process that keeps both busy pass what a quiet one does.
factor_carga=$(awk -v n="$(nproc)" '{ f = $1 / n; if (f < 1) f = 1; if (f > 8) f = 8; printf "%.2f", f }' /proc/loadavg)
[[ $factor_carga == 1.00 ]] || echo "carga: límites de tiempo ×$factor_carga"
con_carga() { awk -v ms="$1" -v f="$factor_carga" 'BEGIN { printf "%d", ms * f }'; }
# Retries a check for up to $1 seconds (generous: a loaded machine; no time is asserted).
esperar() { local s=$1; shift; for _ in $(seq $((s * 10))); do "$@" && return 0; sleep 0.1; done; return 1; }

# One user's session: temporary XDG folders and a caja.json with a free port.
sesion() {
  local d=$1 puerto=$2
  mkdir -p "$d/home" "$d/datos/mx.norvessa.velantro" "$d/config" "$d/run" "$d/datos/applications"
  chmod 700 "$d/run"
  printf '{"nombre":"Prueba","puerto":%s,"clave_hash":""}\n' "$puerto" >"$d/datos/mx.norvessa.velantro/caja.json"
  # The system's browser: a handler that records its argument, the default for http and https.
  # It also lists the descriptors it inherited: none may be the hub's.
  cat >"$d/registrar.sh" <<FIN
#!/bin/sh
for f in /proc/\$\$/fd/*; do readlink "\$f"; done >>"$d/heredados.txt"
printf '%s\n' "\$1" >>"$d/externos.txt"
FIN
  chmod +x "$d/registrar.sh"
  cat >"$d/datos/applications/registrador.desktop" <<FIN
[Desktop Entry]
Type=Application
Name=Registrador
Exec=$d/registrar.sh %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;
FIN
  printf '[Default Applications]\nx-scheme-handler/http=registrador.desktop\nx-scheme-handler/https=registrador.desktop\n' \
    >"$d/config/mimeapps.list"
}
correr() {  # correr DIR ARGS...: the program in that session, in the background
  local d=$1; shift
  HOME=$d/home XDG_DATA_HOME=$d/datos XDG_CONFIG_HOME=$d/config XDG_RUNTIME_DIR=$d/run VELANTRO_SIN_ACTUALIZAR= \
    "$programa" "$@" >>"$d/salida.txt" 2>>"$d/errores.txt" &
  ultimo=$!
  pids+=("$ultimo")
}
info() { curl -s --max-time 5 "http://127.0.0.1:$1/api/info"; }
escucha() { info "$1" >/dev/null; }
pinto() { info "$1" | grep -q '"aparatos":1'; }
id_ventana() { xwininfo -root -tree | awk '/"Velantro · Caja principal"/ && / 1280x800/ { print $1; exit }'; }
visible() { xwininfo -id "$1" | grep -q 'Map State: IsViewable'; }
oculta() { xwininfo -id "$1" | grep -q 'Map State: IsUnMapped'; }
# The window's geometry as "x y width height" (no window manager: the frame is the window).
geometria() {
  xwininfo -id "$1" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
    /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }'
}
# The hub's TCP sockets (listeners and accepted connections: the port on their local side) as
# readlink shows them.
sockets_del_puerto() {
  local hex
  hex=$(printf '%04X' "$1")
  awk -v h=":$hex" 'FNR > 1 && substr($2, length($2) - 4) == h { print "socket:[" $10 "]" }' /proc/net/tcp /proc/net/tcp6
}
# The single-instance socket (listening at its path in the runtime folder) as readlink shows it.
socket_de_instancia() { awk -v r="$1/mx.norvessa.velantro.sock" '$8 == r { print "socket:[" $7 "]" }' /proc/net/unix; }
# What of the program's own a list of descriptor targets holds: the hub's sockets, files of its
# data folder (the web view's own storage, vista/, is the web processes' to hold), the instance's
# lock and socket.
del_hub() {  # del_hub LISTA PUERTO CARPETA-DE-DATOS CARPETA-DE-EJECUCION
  local propios
  propios="$(sockets_del_puerto "$2") $(socket_de_instancia "$4")"
  grep -Fx -f <(printf '%s\n' $propios) "$1" || true
  grep -F "$3/" "$1" | grep -vF "$3/vista/" || true
  grep -F "$4/" "$1" || true
}
# Refused, not accepted: a listener kept by a child would accept and never answer.
rechaza() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
# The fixture's emoji box (160x160 at 40,120 of the page) against the same emoji drawn by the
# font: both trimmed to the glyph and brought to 48x48; prints the normalised RMSE.
referencia_emoji() { pango-view --no-display --dpi=96 --font="Noto Color Emoji 96px" --background=white --margin=10 --text="🌮" -o "$1"; }
comparar_emoji() {  # comparar_emoji CAPTURA REFERENCIA
  convert "$1" -trim +repage -resize '48x48!' "$T/emoji-a.png"
  convert "$2" -trim +repage -resize '48x48!' "$T/emoji-b.png"
  # compare's status is 1 whenever the two differ at all: only its figure counts here.
  { compare -metric RMSE "$T/emoji-a.png" "$T/emoji-b.png" null: 2>&1 || true; } | sed -E 's/.*\((.*)\).*/\1/'
}
recortar_emoji() {  # recortar_emoji CAPTURA ID-VENTANA DESTINO
  local x y _w _h
  read -r x y _w _h < <(geometria "$2")
  convert "$1" -crop "160x160+$((x + 40))+$((y + 120))" +repage "$3"
}
parecido() { awk -v d="$1" 'BEGIN { exit !(d < 0.15) }'; }

# ---- the tray watcher first, on the session bus
"$ayudante" vigia >"$T/vigia.txt" 2>&1 &
pids+=("$!")
esperar 10 grep -q 'vigia listo' "$T/vigia.txt" || { echo "el vigía de la bandeja no arrancó" >&2; exit 1; }

# ---- by hand only (VENTANA_ARRANQUES=50): that many starts, each one's tray counted, then stop
if [[ -n ${VENTANA_ARRANQUES:-} ]]; then
  S=$T/arranques
  P=$("$ayudante" puerto)
  sesion "$S" "$P"
  registradas=0 reintentos=0 fallidas=0
  for i in $(seq "$VENTANA_ARRANQUES"); do
    antes=$(grep -c '^item ' "$T/vigia.txt" || true)
    : >"$S/salida.txt"
    : >"$S/errores.txt"
    correr "$S" --web "$raiz/app/tests/pagina"
    esperar 30 bash -c "grep -q '^escuchando en' '$S/salida.txt' || ! kill -0 $ultimo 2>/dev/null" || true
    if grep -q '^escuchando en' "$S/salida.txt" && (($(grep -c '^item ' "$T/vigia.txt") > antes)); then
      registradas=$((registradas + 1))
    else
      fallidas=$((fallidas + 1))
      tail -n 3 "$S/errores.txt" >&2
    fi
    grep -q 'la bandeja no se registró' "$S/errores.txt" && reintentos=$((reintentos + 1))
    kill -TERM "$ultimo" 2>/dev/null || true
    wait "$ultimo" || true
  done
  echo "bandeja: $registradas de $VENTANA_ARRANQUES arranques registrada ($reintentos con un segundo intento, $fallidas sin bandeja)"
  exit $((fallidas > 0))
fi

# ---- no display: ends before the hub, status 1
S=$T/a
P=$("$ayudante" puerto)
sesion "$S" "$P"
set +e
mensaje=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME=$S/home XDG_DATA_HOME=$S/datos XDG_RUNTIME_DIR=$S/run "$programa" 2>&1)
estado=$?
set -e
revisar "sin pantalla: estado 1 y su mensaje" test "$estado" = 1 -a "$mensaje" = "error al iniciar Velantro: no hay pantalla"
revisar "sin pantalla: el hub no arrancó" test ! -e "$S/datos/mx.norvessa.velantro/registro.db"

# ---- DISPLAY names a display nobody serves: the same end, and nothing written to the data folder
for n in $(seq 99 199); do [[ ":$n" != "$DISPLAY" && ! -e /tmp/.X11-unix/X$n ]] && break; done
set +e
mensaje=$(env -u WAYLAND_DISPLAY DISPLAY=":$n" HOME=$S/home XDG_DATA_HOME=$S/datos XDG_RUNTIME_DIR=$S/run timeout 60 "$programa" 2>&1)
estado=$?
set -e
revisar "pantalla inalcanzable (:$n): estado 1 y su mensaje" test "$estado" = 1 -a "$mensaje" = "error al iniciar Velantro: no hay pantalla"
revisar "pantalla inalcanzable: la carpeta de datos intacta" test "$(ls -A "$S/datos/mx.norvessa.velantro")" = caja.json
revisar "pantalla inalcanzable: ni cerrojo ni socket" test -z "$(ls -A "$S/run")"

# ---- a runtime folder that does not exist: the message names it
set +e
mensaje=$(HOME=$S/home XDG_DATA_HOME=$S/datos XDG_CONFIG_HOME=$S/config XDG_RUNTIME_DIR=$S/no-existe timeout 60 "$programa" 2>&1)
estado=$?
set -e
# Its last line: the hub's log may come first (a data folder left open by an earlier case is narrowed).
revisar "carpeta de ejecución ausente: estado 1 y su ruta ($mensaje)" \
  test "$estado" = 1 -a "${mensaje##*$'\n'}" = "error al iniciar Velantro: $S/no-existe: No such file or directory"
revisar "carpeta de ejecución ausente: el hub no arrancó" test ! -e "$S/datos/mx.norvessa.velantro/registro.db"

# ---- start and first paint (the page's double requestAnimationFrame opens /ws)
correr "$S" --web "$raiz/app/tests/pagina"
primero=$ultimo
esperar 60 pinto "$P" || { mal "la página no pintó"; cat "$S/errores.txt" >&2; exit 1; }
bien "la página pintó y abrió su websocket"
esperar 20 test -n "$(id_ventana)" || mal "no hay ventana con el título"
V=$(id_ventana)
sleep 1
import -window root "$guardar/pantalla.png"
color=$(convert "$guardar/pantalla.png" -crop "1x1+800+700" -format '%[hex:p{0,0}]' info:)
revisar "la captura muestra la página (color $color)" test "${color:0:6}" = 1F7A4D
revisar "título y tamaño 1280x800, centrada ($(geometria "$V"))" bash -c "xwininfo -id $V | grep -q '\"Velantro · Caja principal\"'"
revisar "centrada en 1600x1000" test "$(geometria "$V")" = "160 100 1280 800"
referencia_emoji "$T/emoji-ref.png"
recortar_emoji "$guardar/pantalla.png" "$V" "$guardar/emoji.png"
d=$(comparar_emoji "$guardar/emoji.png" "$T/emoji-ref.png")
revisar "el emoji se dibuja con su fuente (diferencia $d)" parecido "$d"
# The comparison itself tells a box from the emoji: the same text drawn without the emoji font.
printf '<?xml version="1.0"?>\n<fontconfig><include>/etc/fonts/fonts.conf</include><selectfont><rejectfont><glob>*Emoji*</glob></rejectfont></selectfont></fontconfig>\n' >"$T/sin-emoji.conf"
FONTCONFIG_FILE=$T/sin-emoji.conf referencia_emoji "$T/emoji-caja.png"
d=$(comparar_emoji "$T/emoji-caja.png" "$T/emoji-ref.png")
revisar "una caja vacía no pasa por el emoji (diferencia $d)" bash -c "! awk -v d=$d 'BEGIN { exit !(d < 0.15) }'"

# ---- descriptors: the web view's processes and a helper the program spawned hold none of the hub's
D=$S/datos/mx.norvessa.velantro
hijos=$(ps -o pid= --ppid "$primero" | tr -d ' ')
revisar "la vista web arrancó sus procesos ($(ps -o comm= --ppid "$primero" | paste -sd,))" test -n "$hijos"
revisar "el hub tiene sus sockets, la instancia el suyo" test -n "$(sockets_del_puerto "$P")" -a -n "$(socket_de_instancia "$S/run")"
for h in $hijos; do
  for f in /proc/$h/fd/*; do readlink "$f" || true; done >"$T/fds-$h.txt" 2>/dev/null
  ajenos=$(del_hub "$T/fds-$h.txt" "$P" "$D" "$S/run")
  revisar "$(cat /proc/$h/comm 2>/dev/null) no hereda nada del hub${ajenos:+: $ajenos}" test -z "$ajenos"
done
revisar "tamaño mínimo 900x600" bash -c "xprop -id $V WM_NORMAL_HINTS | grep -q 'minimum size: 900 by 600'"

# ---- the page's commands (its report lands in exportaciones/ under a cleaned name)
X=$S/datos/mx.norvessa.velantro/exportaciones
esperar 20 test -s "$X/-..-informe.json" || mal "la página no guardó su informe"
inf=$(cat "$X/-..-informe.json" 2>/dev/null || echo '{}')
revisar "guardar_archivo desde la página, sin salir de exportaciones" test -s "$X/-..-informe.json"
revisar "info_caja: el puerto y la dirección LAN" grep -q "\"puerto\":$P,\"qr\":\"http://10.77.0.2:$P/?invita=" <<<"$inf"
revisar "negativas del puente" grep -q '"desconocido":{"error":"comando desconocido"},"sinArgumentos":{"error":"argumentos no válidos"},"tipo":{"error":"Tipo de archivo no permitido"},"cual":{"error":"carpeta no permitida"}' <<<"$inf"
esperar 20 test -s "$S/externos.txt" || true
revisar "un enlace ajeno va al manejador del sistema" grep -qx 'https://externo.example/ayuda?desde=caja' "$S/externos.txt"
ajenos=$(del_hub "$S/heredados.txt" "$P" "$D" "$S/run")
revisar "el manejador lanzado no hereda nada del hub${ajenos:+: $ajenos}" test -s "$S/heredados.txt" -a -z "$ajenos"
revisar "la página sigue en la ventana" pinto "$P"

# ---- start at login
revisar "entrada de inicio con la sesión" grep -qx "Exec=\"$programa\" --silencioso" "$S/config/autostart/mx.norvessa.velantro.desktop"

# ---- the tray: three items exactly, its title
esperar 20 grep -q '^item ' "$T/vigia.txt" || mal "la bandeja no se registró"
read -r _ bus ruta < <(grep '^item ' "$T/vigia.txt" | head -n1)
titulo=$(gdbus call --session --dest "$bus" --object-path "$ruta" --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem Title)
revisar "título de la bandeja" test "$titulo" = "(<'Velantro · caja principal'>,)"
menu=$(gdbus call --session --dest "$bus" --object-path "$ruta" --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem Menu | sed -E "s/.*objectpath '([^']+)'.*/\1/")
disposicion=$(gdbus call --session --dest "$bus" --object-path "$menu" --method com.canonical.dbusmenu.GetLayout -- 0 -1 "['label']")
echo "$disposicion" >"$guardar/menu.txt"
# The root's own label (dbusmenu's "Label Empty") is not an item: only the root's children count.
hijos=$(sed -E "s/^\(uint32 [0-9]+, \(0, \{[^}]*\}, //" <<<"$disposicion")
pares=$(grep -oE "\([0-9]+, \{[^}]*\}" <<<"$hijos" | sed -E "s/^\(([0-9]+), \{.*'label': <'([^']*)'>.*/\1 \2/")
etiquetas=$(cut -d' ' -f2- <<<"$pares" | paste -sd'|')
revisar "tres elementos exactos ($etiquetas)" test "$etiquetas" = "Abrir Velantro|Copiar enlace del local|Salir (detiene la caja principal)"
id_de() { awk -v e="$1" '{ id = $1; $1 = ""; sub(/^ /, ""); if ($0 == e) print id }' <<<"$pares"; }
elegir() { gdbus call --session --dest "$bus" --object-path "$menu" --method com.canonical.dbusmenu.Event -- "$(id_de "$1")" clicked '<0>' 0 >/dev/null; }

# ---- closing hides; the websocket stays; "abrir" shows it
"$ayudante" cerrar "$V"
revisar "WM_DELETE_WINDOW la oculta" esperar 20 oculta "$V"
revisar "su websocket sigue (/api/info)" pinto "$P"
elegir "Abrir Velantro"
revisar "\"abrir\" la muestra" esperar 20 visible "$V"
# The middle click: the indicator's secondary activation stands for the left click of a tray.
"$ayudante" cerrar "$V"
esperar 20 oculta "$V" || mal "no se ocultó"
gdbus call --session --dest "$bus" --object-path "$ruta" --method org.kde.StatusNotifierItem.SecondaryActivate -- 0 0 >/dev/null
revisar "el clic medio la muestra" esperar 20 visible "$V"

# ---- "enlace": the page gets a link that pairs a tablet
elegir "Copiar enlace del local"
esperar 20 test -s "$X/enlace.json" || mal "la página no recibió el enlace"
enlace=$(sed -E 's/.*"enlace":"([^"]*)".*/\1/' "$X/enlace.json" 2>/dev/null || true)
codigo=${enlace##*invita=}
revisar "el enlace es de la LAN ($enlace)" test "${enlace%%\?*}" = "http://10.77.0.2:$P/"
respuesta=$(curl -s --max-time 5 -H 'content-type: application/json' -d "{\"invitacion\":\"$codigo\",\"nombre\":\"Tableta\"}" "http://10.77.0.2:$P/api/enlazar")
revisar "el enlace enlaza una tableta" grep -q '"token"' <<<"$respuesta"

# ---- a second start hands over and exits 0; the hidden window comes back
"$ayudante" cerrar "$V"
esperar 20 oculta "$V" || mal "no se ocultó"
set +e
HOME=$S/home XDG_DATA_HOME=$S/datos XDG_CONFIG_HOME=$S/config XDG_RUNTIME_DIR=$S/run timeout 60 "$programa" >/dev/null 2>&1
estado=$?
set -e
revisar "la segunda instancia sale con 0" test "$estado" = 0
revisar "y trae la ventana oculta" esperar 30 visible "$V"

# ---- a taken port: status 1 and the message
B=$T/b
sesion "$B" "$P"
set +e
HOME=$B/home XDG_DATA_HOME=$B/datos XDG_CONFIG_HOME=$B/config XDG_RUNTIME_DIR=$B/run timeout 60 "$programa" >/dev/null 2>"$B/errores.txt"
estado=$?
set -e
revisar "puerto ocupado: estado 1" test "$estado" = 1
revisar "puerto ocupado: su mensaje" grep -q '^no se pudo iniciar la caja principal (¿puerto ocupado?): ' "$B/errores.txt"

# ---- "salir": exit 0, the port is free
elegir "Salir (detiene la caja principal)"
# wait returns the moment it ends (a poll would add its own delay); the watchdog bounds it.
(sleep 30 && kill -9 "$primero") 2>/dev/null &
perro=$!
set +e
wait "$primero"
estado=$?
set -e
kill "$perro" 2>/dev/null || true
# The first connection right after the exit is refused: a listener kept by a child would
# accept it (and answer nothing) for as long as the child lives.
fin=$(date +%s%N)
rechaza "$P" && libre=si || libre=no
ms=$((($(date +%s%N) - fin) / 1000000))
revisar "\"salir\" termina con 0" test "$estado" = 0
revisar "y la primera conexión, $ms ms después, es rechazada" test "$libre" = si

# ---- a start after SIGKILL of the first one wins
correr "$S" --web "$raiz/app/tests/pagina"
esperar 60 escucha "$P" || mal "no arrancó otra vez"
{ kill -9 "$ultimo"; wait "$ultimo"; } 2>/dev/null || true
arrancados=$(grep -c '^escuchando en' "$S/salida.txt" || true)
correr "$S" --web "$raiz/app/tests/pagina"
revisar "tras SIGKILL, el siguiente arranque gana" esperar 60 escucha "$P"

# ---- SIGTERM (a logout) stops it as "salir" does: status 0, the hub stopped, the socket gone
esperar 60 bash -c "[[ \$(grep -c '^escuchando en' '$S/salida.txt') -gt $arrancados ]]" || mal "el arranque no terminó (bandeja incluida)"
inicio=$(date +%s%N)
kill -TERM "$ultimo"
set +e
wait "$ultimo"
estado=$?
set -e
ms=$((($(date +%s%N) - inicio) / 1000000))
limite=$(con_carga 2000)
revisar "SIGTERM: estado 0 en $ms ms (a lo más $limite)" test "$estado" = 0 -a "$ms" -le "$limite"
revisar "SIGTERM: el puerto rechaza conexiones" rechaza "$P"
revisar "SIGTERM: sin socket de instancia" test ! -e "$S/run/mx.norvessa.velantro.sock"

# ---- the window inside smaller and larger screens; each one's capture, emoji included
for pantalla in 1366x768 1920x1080; do
  for n in $(seq 120 220); do [[ ! -e /tmp/.X11-unix/X$n ]] && break; done
  Xvfb ":$n" -screen 0 "${pantalla}x24" -nolisten tcp >/dev/null 2>&1 &
  pids+=("$!")
  esperar 10 test -e "/tmp/.X11-unix/X$n" || { mal "Xvfb :$n no arrancó"; continue; }
  C=$T/p$pantalla
  PC=$("$ayudante" puerto)
  sesion "$C" "$PC"
  DISPLAY=:$n correr "$C" --web "$raiz/app/tests/pagina"
  esperar 60 pinto "$PC" || { mal "$pantalla: la página no pintó"; continue; }
  VC=$(DISPLAY=:$n xwininfo -root -tree | awk '/"Velantro · Caja principal"/ && /[0-9]+x[0-9]+\+/ { print $1; exit }')
  sleep 1
  DISPLAY=:$n import -window root "$guardar/pantalla-$pantalla.png"
  read -r gx gy gw gh < <(DISPLAY=:$n geometria "$VC")
  ancho=${pantalla%x*}
  alto=${pantalla#*x}
  revisar "$pantalla: la ventana cabe ($gx,$gy ${gw}x$gh)" test "$gx" -ge 0 -a "$gy" -ge 0 -a $((gx + gw)) -le "$ancho" -a $((gy + gh)) -le "$alto"
  [[ $pantalla == 1366x768 ]] && revisar "1366x768: 1280x729, el 95 % del alto" test "${gw}x$gh" = 1280x729
  revisar "$pantalla: centrada" test $((2 * gx + gw - ancho)) -ge -1 -a $((2 * gx + gw - ancho)) -le 1 -a $((2 * gy + gh - alto)) -ge -1 -a $((2 * gy + gh - alto)) -le 1
  DISPLAY=:$n recortar_emoji "$guardar/pantalla-$pantalla.png" "$VC" "$T/emoji-$pantalla.png"
  d=$(comparar_emoji "$T/emoji-$pantalla.png" "$T/emoji-ref.png")
  revisar "$pantalla: el emoji (diferencia $d)" parecido "$d"
  kill -TERM "$ultimo"
  wait "$ultimo" || mal "$pantalla: no terminó con 0"
done

# ---- a tray that never comes: a bus whose watcher does not answer, and one without a watcher
for vigia in mudo ninguno; do
  K=$T/bandeja-$vigia
  PK=$("$ayudante" puerto)
  sesion "$K" "$PK"
  cat >"$T/bus-$vigia.sh" <<FIN
#!/usr/bin/env bash
[[ $vigia == mudo ]] && { "$ayudante" vigia mudo >"$K/vigia.txt" 2>&1 & for _ in \$(seq 100); do grep -q 'vigia listo' "$K/vigia.txt" && break; sleep 0.1; done; }
HOME=$K/home XDG_DATA_HOME=$K/datos XDG_CONFIG_HOME=$K/config XDG_RUNTIME_DIR=$K/run VELANTRO_SIN_ACTUALIZAR= \
  timeout 120 "$programa" --web "$raiz/app/tests/pagina" >"$K/salida.txt" 2>"$K/errores.txt"
echo \$? >"$K/estado"
FIN
  chmod +x "$T/bus-$vigia.sh"
  dbus-run-session -- "$T/bus-$vigia.sh"
  DK=$K/datos/mx.norvessa.velantro
  esperado="error al iniciar Velantro: no se pudo crear el icono de la bandeja"
  [[ $vigia == ninguno ]] && esperado+=" (no hay en el bus de la sesión un vigía de la bandeja, org.kde.StatusNotifierWatcher: en GNOME, la extensión AppIndicator)"
  revisar "vigía $vigia: estado 1" test "$(cat "$K/estado")" = 1
  revisar "vigía $vigia: el mensaje" grep -qxF "$esperado" "$K/errores.txt"
  [[ $vigia == mudo ]] && revisar "vigía mudo: dos intentos" test "$(grep -c 'sin respuesta' "$K/vigia.txt")" = 2
  revisar "vigía $vigia: el hub se detuvo (el puerto rechaza)" rechaza "$PK"
  revisar "vigía $vigia: sin socket de instancia" test ! -e "$K/run/mx.norvessa.velantro.sock"
  revisar "vigía $vigia: el registro íntegro, sin diario suelto" \
    bash -c "[[ ! -e '$DK/registro.db-journal' && \$(sqlite3 '$DK/registro.db' 'pragma integrity_check') == ok ]]"
done

# ---- self-update: the program runs from a temporary copy; the fake harness publishes versions
node "$raiz/hub/tests/fakes/servicios/principal.mjs" >"$T/falsos.txt" &
pids+=("$!")
esperar 20 test -s "$T/falsos.txt" || { mal "los servicios falsos no arrancaron"; exit 1; }
control=$(head -n1 "$T/falsos.txt")
espacio=$(curl -s -X POST "$control/_control/espacios")
eid=$(jq -r .id <<<"$espacio")
base=$(jq -r .urls_tls.actualizacion <<<"$espacio")
ca=$(curl -s "$control/_control/ca" | jq -r .ca)
publicar() {  # publicar MANIFIESTO ARCHIVO-DEL-PAQUETE
  jq -n --arg m "$1" --arg p "$(base64 -w0 "$2")" '{manifiesto: $m, paquetes: {"velantro-caja": $p}}' |
    curl -s -X POST -d @- "$control/_control/espacios/$eid/actualizacion" >/dev/null
}
guion() { curl -s -X POST -d "$1" "$control/_control/espacios/$eid/guion" >/dev/null; }
manifiesto() {  # manifiesto VERSION FIRMA-ARCHIVO
  jq -nc --arg v "$1" --arg u "$base/paquetes/velantro-caja" --arg f "$(base64 -w0 "$2")" \
    '{version: $v, notas: "Prueba", plataformas: {"linux-x86_64": {url: $u, firma: $f}}}'
}
firmar() {  # firmar ARCHIVO COMENTARIO [LLAVE]: ARCHIVO.minisig
  minisign -S -q -s "${3:-$raiz/app/tests/llave_pruebas.key}" -m "$1" -x "$1.minisig" -t "$2" </dev/null
}

U=$T/u
PU=$("$ayudante" puerto)
sesion "$U" "$PU"
mkdir -p "$T/prog"
cp "$programa" "$T/prog/velantro-caja"
copia=$T/prog/velantro-caja
# The stand-in of the new program records its arguments and whether the old one freed its port.
cat >"$T/nuevo" <<FIN
#!/bin/sh
printf '%s\n' "\$@" >"$T/argumentos.txt"
if curl -s --max-time 2 http://127.0.0.1:$PU/api/info >/dev/null; then echo ocupado; else echo libre; fi >"$T/puerto.txt"
FIN
chmod +x "$T/nuevo"
minisign -G -W -q -p "$T/otra.pub" -s "$T/otra.key" </dev/null >/dev/null
firmar "$T/nuevo" "velantro-caja 3.1.0 linux-x86_64"
cp "$T/nuevo" "$T/otra-firma" && firmar "$T/otra-firma" "velantro-caja 3.1.0 linux-x86_64" "$T/otra.key"
cp "$T/nuevo" "$T/otra-version" && firmar "$T/otra-version" "velantro-caja 3.2.0 linux-x86_64"
printf 'x' | cat "$T/nuevo" - >"$T/cambiado"

argumentos=(--web "$raiz/app/tests/pagina" --actualizacion-url "$base/actualizacion.json"
  --actualizacion-llave "$(base64 -w0 "$raiz/app/tests/llave_pruebas.pub")" --ca "$ca")
(
  cd "$T"
  HOME=$U/home XDG_DATA_HOME=$U/datos XDG_CONFIG_HOME=$U/config XDG_RUNTIME_DIR=$U/run exec "$copia" "${argumentos[@]}" \
    >>"$U/salida.txt" 2>>"$U/errores.txt"
) &
actualizado=$!
pids+=("$actualizado")
esperar 60 pinto "$PU" || { mal "la copia no pintó"; tail "$U/errores.txt" >&2; exit 1; }
DU=$U/datos/mx.norvessa.velantro
# A register with its settings: an update backs it up first.
sembrado=$(curl -s -H 'content-type: application/json' \
  -d '{"de":"caja","ops":[{"tabla":"ajustes","tipo":"upsert","filas":[{"id":"unico","datos":{"negocio":{"nombreComercial":"Fonda"}}}]}]}' \
  "http://127.0.0.1:$PU/api/sembrar")
revisar "registro sembrado" test "$sembrado" = '{"ok":true}'

estado_act() { curl -s "http://127.0.0.1:$PU/api/actualizacion" | jq -r "$1"; }
revisar "la tarea empieza en \"sin-revisar\"" test "$(estado_act .actualizacion.estado)" = sin-revisar
ciclo() {  # a check asked for now; waits for the cycle's end and prints its error
  local antes
  antes=$(estado_act .actualizacion.ultimaRevision)
  curl -s -H 'content-type: application/json' -d '{"ahora":true}' "http://127.0.0.1:$PU/api/actualizacion" >/dev/null
  esperar 60 bash -c "[[ \$(curl -s http://127.0.0.1:$PU/api/actualizacion | jq -r '.actualizacion | \"\(.ultimaRevision) \(.estado)\"') =~ ^([0-9]+)\ (error|al-dia|esperando-turno|disponible)$ && \${BASH_REMATCH[1]} != $antes ]]" || true
  estado_act '.actualizacion.error // ""'
}
intacto() {
  cmp -s "$programa" "$copia" && ! ls "$T/prog" | grep -q -e anterior -e nueva && [[ ! -e $DU/actualizacion.descarga ]] &&
    [[ -z "$(ls -A "$DU/respaldos" 2>/dev/null)" ]] && [[ ! -e $DU/exportaciones/aviso.json ]]
}
rechazo="No se pudo instalar: la firma del paquete no es válida"
for caso in "otra-firma:otra llave" "cambiado:un byte añadido" "otra-version:el comentario de otra versión"; do
  archivo=${caso%%:*}
  paquete=$T/$archivo
  firma=$T/$archivo.minisig
  [[ $archivo == cambiado ]] && firma=$T/nuevo.minisig
  publicar "$(manifiesto 3.1.0 "$firma")" "$paquete"
  error=$(ciclo)
  revisar "rechazado ($caso): \"$error\"" test "$error" = "$rechazo"
  revisar "rechazado ($caso): programa intacto, sin respaldo ni aviso" intacto
done
publicar "$(manifiesto 3.1.0 "$T/nuevo.minisig")" "$T/nuevo"
for caso in '404|{"estado":404}|No se pudo descargar: 404 Not Found' '500|{"estado":500}|No se pudo descargar: 500 Internal Server Error' \
  'truncado|{"real":true,"content_length":100000}|No se pudo descargar: La conexión se cortó antes de terminar la respuesta' \
  'redirección|{"redirigir":302}|No se pudo descargar: 302 Found'; do
  IFS='|' read -r nombre respuesta esperado <<<"$caso"
  guion "{\"servicio\":\"actualizacion\",\"ruta\":\"^/paquetes/\",\"veces\":1,\"respuesta\":$respuesta}"
  error=$(ciclo)
  revisar "descarga ($nombre): \"$error\"" test "$error" = "$esperado"
  revisar "descarga ($nombre): programa intacto" intacto
done
revisar "la redirección no se siguió" test "$(curl -s "$control/_control/espacios/$eid/trampa" | jq .cuenta)" = 0
guion '{"servicio":"actualizacion","ruta":"^/actualizacion.json$","veces":1,"respuesta":{"estado":500}}'
error=$(ciclo)
revisar "manifiesto ilegible: \"$error\"" test "$error" = "No se pudo revisar (¿sin internet?): 500 Internal Server Error"

# Signed, served without a length: backed up, announced, installed, exec'd with its arguments.
guion '{"servicio":"actualizacion","ruta":"^/paquetes/","veces":1,"respuesta":{"real":true,"sin_largo":true}}'
curl -s -X POST -H 'content-type: application/json' "http://127.0.0.1:$PU/api/actualizacion" -d '{"ahora":true}' >/dev/null
esperar 60 test -s "$T/argumentos.txt" || mal "el programa nuevo no arrancó: $(estado_act .actualizacion)"
wait "$actualizado" 2>/dev/null || true
revisar "instalado: el programa es el paquete" cmp -s "$T/nuevo" "$copia"
revisar "el anterior se guarda como .anterior" cmp -s "$programa" "$T/prog/velantro-caja.anterior"
revisar "instalado con 0755" test "$(stat -c %a "$copia")" = 755
revisar "ejecutado con sus argumentos" diff <(printf '%s\n' "${argumentos[@]}") "$T/argumentos.txt"
revisar "con el puerto del hub libre" test "$(cat "$T/puerto.txt" 2>/dev/null)" = libre
revisar "respaldado antes" test -n "$(ls -A "$DU/respaldos" 2>/dev/null)"
revisar "anunciado a la página" grep -q 'La caja principal se está actualizando a la versión 3.1.0. Vuelve a conectarse sola en un minuto.' "$DU/exportaciones/aviso.json"

if ((fallas)); then
  echo "$fallas fallas; errores del programa:" >&2
  tail -n 20 "$S/errores.txt" >&2
  exit 1
fi
echo "ventana: todo bien (captura en $guardar/pantalla.png)"
