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
# Retries a check for up to $1 seconds (generous: a loaded machine; no time is asserted).
esperar() { local s=$1; shift; for _ in $(seq $((s * 10))); do "$@" && return 0; sleep 0.1; done; return 1; }

# One user's session: temporary XDG folders and a caja.json with a free port.
sesion() {
  local d=$1 puerto=$2
  mkdir -p "$d/home" "$d/datos/mx.norvessa.velantro" "$d/config" "$d/run" "$d/datos/applications"
  chmod 700 "$d/run"
  printf '{"nombre":"Prueba","puerto":%s,"clave_hash":""}\n' "$puerto" >"$d/datos/mx.norvessa.velantro/caja.json"
  # The system's browser: a handler that records its argument, the default for http and https.
  cat >"$d/registrar.sh" <<FIN
#!/bin/sh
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

# ---- the tray watcher first, on the session bus
"$ayudante" vigia >"$T/vigia.txt" 2>&1 &
pids+=("$!")
esperar 10 grep -q 'vigia listo' "$T/vigia.txt" || { echo "el vigía de la bandeja no arrancó" >&2; exit 1; }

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
revisar "título y tamaño 1280x800" bash -c "xwininfo -id $V | grep -q 'Width: 1280' && xwininfo -id $V | grep -q 'Height: 800' && xwininfo -id $V | grep -q '\"Velantro · Caja principal\"'"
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
set +e
esperar 30 bash -c "! kill -0 $primero 2>/dev/null"
wait "$primero"
estado=$?
set -e
revisar "\"salir\" termina con 0" test "$estado" = 0
revisar "y libera el puerto" bash -c "! curl -s --max-time 2 http://127.0.0.1:$P/api/info >/dev/null"

# ---- a start after SIGKILL of the first one wins
correr "$S" --web "$raiz/app/tests/pagina"
esperar 60 escucha "$P" || mal "no arrancó otra vez"
{ kill -9 "$ultimo"; wait "$ultimo"; } 2>/dev/null || true
correr "$S" --web "$raiz/app/tests/pagina"
revisar "tras SIGKILL, el siguiente arranque gana" esperar 60 escucha "$P"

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
