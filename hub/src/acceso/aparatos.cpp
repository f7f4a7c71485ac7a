#include "acceso/aparatos.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "acceso/control_acceso.hpp"
#include "acceso/limitador.hpp"
#include "comun/cripto.hpp"
#include "comun/secreto.hpp"
#include "comun/texto.hpp"
#include "config/config.hpp"
#include "estado/eventos.hpp"
#include "fmt/format.h"

namespace velantro {
namespace {

constexpr std::string_view NOMBRE_PREDETERMINADO = "Aparato";
constexpr std::size_t LARGO_ID_APARATO = 12;

std::string mayusculas_ascii(std::string_view t) {
  std::string s(t);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

std::string nombre_de_enlace(std::string_view nombre) {
  std::string n(primeros_caracteres(recortar(nombre), LARGO_NOMBRE_APARATO));
  return n.empty() ? std::string(NOMBRE_PREDETERMINADO) : n;
}

// Takes the invitation out of the table: usable once, even by two devices at the same moment.
// Its end when it was still valid.
std::optional<std::int64_t> tomar_invitacion(EstadoHub& hub, const std::string& codigo, std::int64_t ahora) {
  return hub.invitaciones.con([&](auto& t) -> std::optional<std::int64_t> {
    auto it = t.find(codigo);
    if (it == t.end()) return std::nullopt;
    const std::int64_t fin = it->second;
    t.erase(it);
    if (ahora >= fin) return std::nullopt;
    return fin;
  });
}

// Makes room for one more device, or gives the refusal. A device waiting for approval never
// pushes out an approved one.
std::optional<std::string_view> hacer_lugar(std::vector<Aparato>& lista, bool aprobado) {
  if (!aprobado && std::ranges::count_if(lista, [](const Aparato& a) { return !a.aprobado; }) >=
                       static_cast<std::ptrdiff_t>(MAX_APARATOS_PENDIENTES))
    return MENSAJE_DEMASIADOS_PENDIENTES;
  if (lista.size() < MAX_APARATOS) return std::nullopt;
  auto it = std::ranges::find_if(lista, [](const Aparato& a) { return !a.aprobado; });
  if (it == lista.end()) {
    if (!aprobado) return MENSAJE_MAXIMO_APARATOS;
    it = lista.begin();
  }
  lista.erase(it);
  return std::nullopt;
}

// Changes the list under the configuration lock, publishes it and saves caja.json.
// A device that lost its approval also loses, once the lock is released, the sessions opened
// through it.
template <class F>
Hecho cambiar_aparatos(EstadoHub& hub, F&& cambio) {
  std::vector<std::string> retirados;
  Hecho r = hub.config.con([&](Config& c) -> Hecho {
    cambio(c.aparatos);
    retirados = publicar_aparatos(hub, c.aparatos);
    return guardar_config(c, hub.carpeta_datos);
  });
  retirar_aparatos(hub, retirados);
  return r;
}

Json item(const Aparato& a, const std::map<std::string, Visto>& vistos) {
  auto v = vistos.find(a.id);
  const bool visto = v != vistos.end();
  return Json{{"aprobado", a.aprobado},
              {"creado", a.creado},
              {"id", a.id},
              {"ip", visto ? v->second.ip : a.ip},
              {"nombre", a.nombre},
              {"visto", visto ? v->second.hora : a.visto}};
}

}  // namespace

Respuesta error_guardar_config(const Error& e) {
  spdlog::error("no se pudo guardar caja.json: {}", e.mensaje);
  return respuesta_error(ClaseError::almacen, fmt::format("No se pudo guardar la configuración: {}", e.mensaje));
}

Respuesta enlazar_aparato(EstadoHub& hub, const Enlazar& e, const std::string& ip) {
  const auto cuentas = cuentas_de(CUBETA_ENLACE, CUBETA_ENLACE_RED, ip, std::nullopt);
  if (auto m = intentos_bloqueados(hub, cuentas)) return respuesta_bloqueo(CUBETA_ENLACE, *m);
  const std::string nombre = nombre_de_enlace(e.nombre);
  bool aprobado = false;
  std::string codigo;
  std::optional<std::int64_t> fin_invitacion;
  std::string guardada;
  if (e.invitacion.empty()) {
    guardada = hub.config.con([](const Config& c) { return c.clave_hash; });
    if (guardada.empty()) return respuesta_error(ClaseError::conflicto, MENSAJE_SIN_CLAVE_LOCAL);
  }
  {
    // One check at a time: the block is read again, the key or invitation checked and only a
    // wrong one counted, so parallel wrong keys never get past the limit and a right one never
    // counts (thirty tablets paired at once with the key are thirty successes).
    std::lock_guard turno(hub.turno_enlace);
    if (auto m = intentos_bloqueados(hub, cuentas)) return respuesta_bloqueo(CUBETA_ENLACE, *m);
    if (!e.invitacion.empty()) {
      codigo = mayusculas_ascii(recortar(e.invitacion));
      fin_invitacion = tomar_invitacion(hub, codigo, hub.ahora());
      if (!fin_invitacion) {
        registrar_intento(hub, cuentas);
        return respuesta_error(ClaseError::sin_credencial, MENSAJE_QR_VENCIDO);
      }
      aprobado = true;
    } else if (e.clave.empty() || !verificar_codigo(guardada, e.clave)) {
      registrar_intento(hub, cuentas);
      return respuesta_error(ClaseError::sin_credencial, MENSAJE_CLAVE_INCORRECTA);
    }
  }
  limpiar_intentos(hub, CUBETA_ENLACE.nombre, ip);

  const std::string token = token_aleatorio();
  const auto ahora = hub.ahora();
  Aparato a{token_aleatorio().substr(0, LARGO_ID_APARATO), nombre, sha256_hex(token), ahora, ahora, aprobado, ip};

  std::optional<std::string_view> negativa;
  std::optional<Error> sin_guardar;
  std::vector<std::string> retirados;
  hub.config.con([&](Config& c) {
    std::vector<Aparato> antes = c.aparatos;
    negativa = hacer_lugar(c.aparatos, aprobado);
    if (negativa) return;
    c.aparatos.push_back(a);
    // Only the device pushed out by hacer_lugar can have lost its approval here.
    retirados = publicar_aparatos(hub, c.aparatos);
    if (auto r = guardar_config(c, hub.carpeta_datos); !r) {
      // A token the device never learns must not stay paired; the file still holds the old list.
      c.aparatos = std::move(antes);
      retirados = publicar_aparatos(hub, c.aparatos);
      sin_guardar = std::move(r.error());
    }
  });
  retirar_aparatos(hub, retirados);
  if (negativa || sin_guardar) {
    // The refusal is the register's, not the device's: its invitation stays usable.
    if (fin_invitacion) hub.invitaciones.con([&](auto& t) { t.emplace(codigo, *fin_invitacion); });
    if (negativa) return respuesta_error(ClaseError::conflicto, *negativa);
    return respuesta_error(ClaseError::almacen, MENSAJE_ENLACE_NO_GUARDADO);
  }

  if (!aprobado)
    emitir_aviso(hub,
                 fmt::format("📱 «{}» quiere enlazarse con la caja: apruébalo en la computadora de la caja", nombre));
  return respuesta_json(200, Json{{"pendiente", !aprobado}, {"token", token}});
}

Respuesta estado_sesion(EstadoHub& hub, const Acceso& acceso) {
  if (acceso.desde_caja) return respuesta_json(200, Json{{"ok", true}});
  if (acceso.aparato) {
    const bool aprobado = hub.config.con([&](const Config& c) {
      return std::ranges::any_of(c.aparatos, [&](const Aparato& a) { return a.id == *acceso.aparato && a.aprobado; });
    });
    if (aprobado) return respuesta_json(200, Json{{"ok", true}});
    return respuesta_error(ClaseError::prohibido, MENSAJE_FALTA_APROBAR, Json{{"pendiente", true}});
  }
  return respuesta_error(ClaseError::sin_credencial, "sin enlace");
}

Json lista_aparatos(EstadoHub& hub) {
  const auto vistos = hub.vistos.copia();
  const auto aparatos = hub.config.con([](const Config& c) { return c.aparatos; });
  Json lista = Json::array();
  for (const auto& a : aparatos) lista.push_back(item(a, vistos));
  return Json{{"aparatos", std::move(lista)}};
}

Hecho aprobar_aparato(EstadoHub& hub, std::string_view id) {
  return cambiar_aparatos(hub, [&](std::vector<Aparato>& l) {
    for (auto& a : l)
      if (a.id == id) a.aprobado = true;
  });
}

Hecho quitar_aparato(EstadoHub& hub, std::string_view id) {
  return cambiar_aparatos(
      hub, [&](std::vector<Aparato>& l) { std::erase_if(l, [&](const Aparato& a) { return a.id == id; }); });
}

Hecho renombrar_aparato(EstadoHub& hub, std::string_view id, std::string_view nombre) {
  const std::string nuevo(primeros_caracteres(nombre, LARGO_NOMBRE_APARATO));
  return cambiar_aparatos(hub, [&](std::vector<Aparato>& l) {
    for (auto& a : l)
      if (a.id == id) a.nombre = nuevo;
  });
}

Hecho olvidar_aparatos(EstadoHub& hub) {
  return cambiar_aparatos(hub, [](std::vector<Aparato>& l) { l.clear(); });
}

Respuesta accion_aparatos(EstadoHub& hub, std::string_view accion, std::string_view id, std::string_view nombre) {
  Hecho r;
  if (accion == "aprobar")
    r = aprobar_aparato(hub, id);
  else if (accion == "rechazar" || accion == "quitar")
    r = quitar_aparato(hub, id);
  else if (accion == "renombrar")
    r = renombrar_aparato(hub, id, nombre);
  else if (accion == "olvidar-todos")
    r = olvidar_aparatos(hub);
  else
    return respuesta_error(ClaseError::general, "acción desconocida");
  if (!r) return error_guardar_config(r.error());
  return respuesta_json(200, lista_aparatos(hub));
}

}  // namespace velantro
